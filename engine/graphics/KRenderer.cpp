// Renderer core: set-up, frames, state caches and textured quads.
//
// Video memory layout after set-up (offsets from the start of video memory):
//   0x000000  first frame buffer, 512 x 272 x 32 bits (the first draw buffer)
//   0x088000  second frame buffer (the first display buffer)
//   0x110000  depth buffer, 512 x 272 x 16 bits, with the 3D option only
//   the rest  textures placed in video memory
// Each buffer is also reserved from the video memory allocator in that order.
// The allocator hands out its first blocks in order, so its addresses and
// these offsets coincide.
//
// Everything drawn in a frame goes into one static display list: commands and
// vertex records alike (sceGuGetMemory carves vertices out of the list), so
// drawing never touches the heap. The processor draws the list while the main
// thread records it; EndScene waits for it once.
#include "engine/graphics/KRenderer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

#include "engine/graphics/vram.h"
#include "platform/display.h"
#include "platform/ge.h"
#include "platform/gu.h"
#include "platform/kernel.h"

namespace {

constexpr int SCREEN_WIDTH = 480;
constexpr int SCREEN_HEIGHT = 272;
constexpr int FRAME_STRIDE = 512;  // pixels per frame buffer row
constexpr int FRAME_BUFFER_BYTES = FRAME_STRIDE * SCREEN_HEIGHT * 4;  // 0x88000
constexpr int DEPTH_BUFFER_BYTES = FRAME_STRIDE * SCREEN_HEIGHT * 2;  // 0x44000
// The processor's drawing space is 4096 x 4096 with the screen in its middle.
constexpr int VIRTUAL_CENTRE = 2048;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Quads are drawn as strips at most this many texels wide, so that each draw
// samples a narrow band of the texture.
constexpr float STRIP_TEXELS = 64.0f;

constexpr int QUAD_VERTEX_TYPE = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;

alignas(64) uint32_t gDisplayList[262144];  // 1 MiB

void* VideoOffset(int bytes) { return reinterpret_cast<void*>(static_cast<uintptr_t>(bytes)); }

// Whether the strip's corners (top-left, bottom-left, top-right, bottom-right)
// make an upright rectangle of one colour whose texture follows its sides.
// The processor draws such a strip exactly as the sprite of its first and
// last corner, which is half the vertices to write and to read. A NaN
// anywhere fails a comparison and keeps the strip.
bool IsUprightRectangle(const KQuadVertex v[4]) {
  return v[0].color == v[1].color && v[1].color == v[2].color && v[2].color == v[3].color && v[0].x == v[1].x &&
         v[2].x == v[3].x && v[0].y == v[2].y && v[1].y == v[3].y && v[0].u == v[1].u && v[2].u == v[3].u &&
         v[0].v == v[2].v && v[1].v == v[3].v;
}

}  // namespace

bool KRenderer::sEnable3D = false;
KRenderer* KRenderer::sInstance = nullptr;

KRenderer::KRenderer() = default;
KRenderer::~KRenderer() = default;

KRenderer* KRenderer::GetInstance() {
  if (!sInstance) {
    sInstance = new (std::nothrow) KRenderer();
    if (sInstance) sInstance->SetUp();
  }
  return sInstance;
}

void KRenderer::Destroy() {
  if (!sInstance) return;
  sceGuTerm();
  for (void*& block : sInstance->mReservedVideoMemory) {
    VramFree(block);
    block = nullptr;
  }
  delete sInstance;
  sInstance = nullptr;
}

void KRenderer::Set3D(bool enable) { sEnable3D = enable; }

void* KRenderer::ReserveBuffer(int slot, int bytes) {
  void* block = VramAlloc(static_cast<unsigned>(bytes));
  mReservedVideoMemory[slot] = block;
  // With no room left the buffer takes its place in the fixed layout, as on
  // a first set-up.
  const int offset = block ? static_cast<int>(static_cast<uint8_t*>(block) - static_cast<uint8_t*>(sceGeEdramGetAddr()))
                           : mVideoMemoryOffset;
  mVideoMemoryOffset += bytes;
  return VideoOffset(offset);
}

void KRenderer::SetUp() {
  if (sEnable3D) mRenderMode = 1;
  for (int i = 0; i < 360; ++i) {
    mSinTable[i] = std::sin(static_cast<float>(i) * DEGREES_TO_RADIANS);
    mCosTable[i] = std::cos(static_cast<float>(i) * DEGREES_TO_RADIANS);
  }
  mTextureFilter = 1;
  mSwizzle = 1;
  mFieldOfView = 75.0f;
  mCurrentTexFunc = -1;
  mCurrentTextureId = -1;
  mVSync = false;
  mNextTextureId = 0;
  mImageFilter = nullptr;

  sceGuInit();
  sceGuStart(GU_DIRECT, gDisplayList);

  // Each buffer lies where the allocator reserved it. On the first set-up
  // that is the start of video memory, in order; a renderer made again while
  // textures still live in video memory gets whatever room is free, and
  // drawing there keeps it off those textures.
  mVideoMemoryOffset = 0;
  sceGuDrawBuffer(GU_PSM_8888, ReserveBuffer(0, FRAME_BUFFER_BYTES), FRAME_STRIDE);
  sceGuDispBuffer(SCREEN_WIDTH, SCREEN_HEIGHT, ReserveBuffer(1, FRAME_BUFFER_BYTES), FRAME_STRIDE);
  if (sEnable3D) sceGuDepthBuffer(ReserveBuffer(2, DEPTH_BUFFER_BYTES), FRAME_STRIDE);

  sceGuOffset(VIRTUAL_CENTRE - SCREEN_WIDTH / 2, VIRTUAL_CENTRE - SCREEN_HEIGHT / 2);
  sceGuViewport(VIRTUAL_CENTRE, VIRTUAL_CENTRE, SCREEN_WIDTH, SCREEN_HEIGHT);
  sceGuScissor(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
  sceGuEnable(GU_SCISSOR_TEST);

  sceGuFrontFace(GU_CW);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuShadeModel(GU_SMOOTH);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);

  if (sEnable3D) {
    sceGuDepthRange(65535, 0);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuDepthFunc(GU_GEQUAL);
    sceGuEnable(GU_CULL_FACE);
    sceGuEnable(GU_CLIP_PLANES);
    sceGuClearColor(0x00FF0000);
    sceGuClearDepth(0);
    sceGuTexEnvColor(0xFFFFFF);
    sceGuTexScale(1.0f, 1.0f);
    sceGuTexOffset(0.0f, 0.0f);
    sceGuAmbientColor(0xFFFFFFFF);
    SetFieldOfView(mFieldOfView);
  }

  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  sceDisplayWaitVblankStart();
  sceGuDisplay(GU_TRUE);
}

void KRenderer::EnableVSync(bool enable) { mVSync = enable; }

void KRenderer::EnableTextureFilter(bool enable) { mTextureFilter = enable ? 1 : 2; }

void KRenderer::SetImageFilter(KImageFilter* filter) { mImageFilter = filter; }

void KRenderer::BeginScene() {
  mInScene = true;
  sceGuStart(GU_DIRECT, gDisplayList);
  if (sEnable3D) sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
  sceGuTexMode(GU_PSM_8888, 0, 0, mSwizzle != 0 ? 1 : 0);
  if (mTextureFilter == 2) {
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  } else {
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  }
}

void KRenderer::EndScene() {
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  if (mVSync) sceDisplayWaitVblankStart();
  sceGuSwapBuffers();
  mCurrentTexFunc = -1;
  mCurrentTextureId = -1;
  mInScene = false;
}

bool KRenderer::DrawingAllowed() {
  if (mInScene) return true;
  if (!mToldOutsideScene) {
    mToldOutsideScene = true;
    std::fprintf(stderr,
                 "KRenderer: drawing outside the frame is dropped: draw in the application's "
                 "Render, not in Create or Update\n");
  }
  return false;
}

void KRenderer::ClearScreen(PixelColor color) {
  if (!DrawingAllowed()) return;
  sceGuClearColor(color);
  sceGuClear(GU_COLOR_BUFFER_BIT);
}

void KRenderer::SetClip(int x, int y, int width, int height) { sceGuScissor(x, y, width, height); }

void KRenderer::SetTexBlend(int src, int dest) {
  if (src == mBlendSrc && dest == mBlendDest) return;
  mBlendSrc = src;
  mBlendDest = dest;
  // BLEND_ZERO and BLEND_ONE have no factor number of their own: they become
  // the fixed factor with an all-zero or all-one colour.
  auto map = [](int factor, unsigned* fixed) {
    *fixed = 0;
    if (factor == BLEND_ZERO) return int{GU_FIX};
    if (factor == BLEND_ONE) {
      *fixed = 0xFFFFFF;
      return int{GU_FIX};
    }
    return factor;
  };
  unsigned srcFix = 0;
  unsigned destFix = 0;
  const int srcFactor = map(src, &srcFix);
  const int destFactor = map(dest, &destFix);
  sceGuBlendFunc(GU_ADD, srcFactor, destFactor, srcFix, destFix);
}

bool KRenderer::UseTexture(const KTexture* texture) {
  if (mCurrentTextureId == texture->mTexId) return false;
  sceGuTexImage(0, texture->mTexWidth, texture->mTexHeight, texture->mTexWidth, texture->mBits);
  mCurrentTextureId = texture->mTexId;
  return true;
}

void KRenderer::BindTexture(KTexture* texture) {
  if (!UseTexture(texture)) return;
  if (sEnable3D && mRenderMode == 2) {
    sceKernelDcacheWritebackAll();
    sceGuTexFunc(GU_TFX_ADD, GU_TCC_RGB);
    // The function just set is not one a quad asks for (its alpha comes from
    // the colour only), so the next quad must send its own.
    mCurrentTexFunc = -1;
  }
}

inline void KRenderer::UseQuadState(const KQuad* quad) {
  // Most quads share both with the one before.
  if (quad->mTex->mTexId != mCurrentTextureId || quad->mBlend != mCurrentTexFunc) SendQuadState(quad);
}

void KRenderer::SendQuadState(const KQuad* quad) {
  // Unlike BindTexture, no cache write-back and no texture function of its own.
  UseTexture(quad->mTex);
  if (quad->mBlend != mCurrentTexFunc) {
    sceGuTexFunc(quad->mBlend, GU_TCC_RGBA);
    mCurrentTexFunc = quad->mBlend;
  }
}

bool KRenderer::DrawQuadStrip(const KQuadVertex vertices[4]) {
  if (IsUprightRectangle(vertices)) return DrawQuadSprite(vertices[0], vertices[3]);
  auto* memory = static_cast<KQuadVertex*>(sceGuGetMemory(4 * static_cast<int>(sizeof(KQuadVertex))));
  if (!memory) return false;
  for (int i = 0; i < 4; ++i) memory[i] = vertices[i];
  sceGuDrawArray(GU_TRIANGLE_STRIP, QUAD_VERTEX_TYPE, 4, nullptr, memory);
  return true;
}

inline bool KRenderer::DrawQuadSprite(const KQuadVertex& topLeft, const KQuadVertex& bottomRight) {
  auto* memory = static_cast<KQuadVertex*>(sceGuGetMemory(2 * static_cast<int>(sizeof(KQuadVertex))));
  if (!memory) return false;
  memory[0] = topLeft;
  memory[1] = bottomRight;
  sceGuDrawArray(GU_SPRITES, QUAD_VERTEX_TYPE, 2, nullptr, memory);
  return true;
}

void KRenderer::RenderQuad(KQuad* quad, float x, float y, float angle, float xScale, float yScale) {
  if (!DrawingAllowed()) return;
  UseQuadState(quad);

  // The usual glyph or sprite, unturned, of one colour and one strip, goes
  // out as the sprite RenderStrips would send, with the same arithmetic.
  const bool mirrored = quad->mHFlipped;
  const float u0 = quad->mX;
  const float u1 = quad->mX + quad->mWidth;
  const PixelColor color = quad->mColor[0];
  if (angle == 0.0f && quad->mColor[1] == color && quad->mColor[2] == color && quad->mColor[3] == color &&
      u0 < u1 && !(mirrored ? u1 - STRIP_TEXELS > u0 : u0 + STRIP_TEXELS < u1)) {
    const float left = x - xScale * quad->mHotSpotX;
    const float top = y - yScale * quad->mHotSpotY;
    const float bottom = top + yScale * quad->mHeight;
    const float right = left + xScale * (u1 - u0);
    const float vTop = quad->mVFlipped ? quad->mY + quad->mHeight : quad->mY;
    const float vBottom = quad->mVFlipped ? quad->mY : quad->mY + quad->mHeight;
    if (left == left && right == right && top == top && bottom == bottom && vTop == vTop && vBottom == vBottom) {
      DrawQuadSprite({mirrored ? u1 : u0, vTop, color, left, top, 0.0f},
                     {mirrored ? u0 : u1, vBottom, color, right, bottom, 0.0f});
      return;
    }
  }
  RenderStrips(quad, x, y, angle, xScale, yScale);
}

void KRenderer::RenderStrips(const KQuad* quad, float x, float y, float angle, float xScale, float yScale) {
  const float left = x - xScale * quad->mHotSpotX;
  const float top = y - yScale * quad->mHotSpotY;
  const float bottom = top + yScale * quad->mHeight;
  const float u0 = quad->mX;
  const float u1 = quad->mX + quad->mWidth;
  if (!(u0 < u1)) return;

  const bool rotated = angle != 0.0f;
  const float c = rotated ? std::cos(angle) : 1.0f;
  const float s = rotated ? std::sin(angle) : 0.0f;
  const float vTop = quad->mVFlipped ? quad->mY + quad->mHeight : quad->mY;
  const float vBottom = quad->mVFlipped ? quad->mY : quad->mY + quad->mHeight;
  // An unturned quad of one colour makes strips that are upright rectangles:
  // each is sent as the sprite DrawQuadStrip would find in it, without the
  // strip being made first. NaN fails the same comparisons here as there,
  // and keeps the strip.
  const PixelColor color = quad->mColor[0];
  const bool upright = !rotated && quad->mColor[1] == color && quad->mColor[2] == color &&
                       quad->mColor[3] == color && top == top && bottom == bottom && vTop == vTop &&
                       vBottom == vBottom;

  // Any other strip: texel column uLeft at screen column sx, uRight at
  // right, turned about (x, y).
  auto strip = [&](float uLeft, float uRight, float sx, float right) {
    KQuadVertex v[4] = {
        {uLeft, vTop, quad->mColor[0], sx, top, 0.0f},
        {uLeft, vBottom, quad->mColor[1], sx, bottom, 0.0f},
        {uRight, vTop, quad->mColor[2], right, top, 0.0f},
        {uRight, vBottom, quad->mColor[3], right, bottom, 0.0f},
    };
    if (rotated) {
      // Positive angles turn clockwise on the screen (y grows downward).
      for (KQuadVertex& p : v) {
        const float dx = p.x - x;
        const float dy = p.y - y;
        p.x = x + c * dx - s * dy;
        p.y = y + s * dx + c * dy;
      }
    }
    return DrawQuadStrip(v);
  };

  // Strips of at most STRIP_TEXELS texel columns, laid from left to right on
  // the screen. A mirrored quad takes its texels from the right end, each
  // strip mirrored.
  const bool mirrored = quad->mHFlipped;
  const float step = mirrored ? -STRIP_TEXELS : STRIP_TEXELS;
  const float last = mirrored ? u0 : u1;
  float sx = left;
  for (float from = mirrored ? u1 : u0;;) {
    const float next = from + step;
    const bool full = mirrored ? next > last : next < last;
    const float to = full ? next : last;
    const float w = xScale * (full ? STRIP_TEXELS : mirrored ? from - last : last - from);
    const float right = sx + w;
    const bool sent = upright && sx == sx && right == right && from == from && to == to
                          ? DrawQuadSprite({from, vTop, color, sx, top, 0.0f}, {to, vBottom, color, right, bottom, 0.0f})
                          : strip(from, to, sx, right);
    if (!sent || !full) break;
    from = to;
    sx = right;
  }
}

void KRenderer::RenderQuadPoints(KQuad* quad, const KPoint points[4]) {
  if (!DrawingAllowed()) return;
  UseQuadState(quad);
  const float uLeft = quad->mX;
  const float uRight = quad->mX + quad->mWidth;
  const float vTop = quad->mY;
  const float vBottom = quad->mY + quad->mHeight;
  // points: bottom-left, bottom-right, top-right, top-left.
  const KQuadVertex v[4] = {
      {uLeft, vTop, points[3].color, points[3].x, points[3].y, points[3].z},
      {uLeft, vBottom, points[0].color, points[0].x, points[0].y, points[0].z},
      {uRight, vTop, points[2].color, points[2].x, points[2].y, points[2].z},
      {uRight, vBottom, points[1].color, points[1].x, points[1].y, points[1].z},
  };
  DrawQuadStrip(v);
}
