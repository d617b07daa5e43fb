// Textures, quads and the two buffer layouts.
//
// Swizzled layout: the buffer is cut into blocks 16 bytes (four pixels) wide
// and 8 rows high, stored block row by block row, left to right, each block
// as its 8 rows of 16 bytes (128 bytes). The graphics processor reads a
// block in one burst, so a strip of a texture touches few memory pages.
// A buffer narrower than 4 pixels or lower than 8 rows has no whole block;
// the processor reads it as plain rows, so it is written as plain rows.
//
// The processor draws a frame's list while it is recorded: pixels a draw
// already recorded may read are changed or freed only after sceGuSync, so
// that the draw sees them as they were when it was recorded.
#include "engine/graphics/KTexture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/graphics/KRenderer.h"
#include "engine/graphics/image_buffers.h"
#include "engine/files/KResourceWatch.h"
#include "platform/gu.h"
#include "platform/kernel.h"

namespace {

inline std::size_t SwizzledOffset(unsigned byteColumn, unsigned row, unsigned rowBytes) {
  return (byteColumn % 16) + (std::size_t{row / 8} * (rowBytes / 16) + byteColumn / 16) * 128 +
         (row % 8) * 16;
}

}  // namespace

KTexture::~KTexture() {
  KResourceWatch::Remove(this);
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  ReleaseImageBuffer(mBits, mInVideoRam);
}

void KTexture::UpdatePixels(int x, int y, int width, int height, const PixelColor* pixels) {
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  if (HasSwizzleBlocks(mTexWidth, mTexHeight)) {
    const unsigned rowBytes = static_cast<unsigned>(mTexWidth) * 4;
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        SetSwizzledPixel(mBits, *pixels++, (x + c) * 4, y + r, rowBytes);
      }
    }
  } else {
    for (int r = 0; r < height; ++r) {
      std::memcpy(mBits + std::size_t(y + r) * mTexWidth + x, pixels, std::size_t(width) * sizeof(PixelColor));
      pixels += width;
    }
  }
  sceKernelDcacheWritebackAll();
}

KQuad::KQuad(KTexture* texture, float x, float y, float width, float height)
    : mTex(texture),
      mColor{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      mBlend(0),
      mX(x),
      mY(y),
      mWidth(width),
      mHeight(height),
      mHotSpotX(0),
      mHotSpotY(0),
      mHFlipped(false),
      mVFlipped(false) {}

void KQuad::SetTextureRect(float x, float y, float width, float height) {
  mX = x;
  mY = y;
  mWidth = width;
  mHeight = height;
}

void KQuad::GetTextureRect(float* x, float* y, float* width, float* height) const {
  *x = mX;
  *y = mY;
  *width = mWidth;
  *height = mHeight;
}

void KQuad::SetColor(PixelColor color) {
  for (PixelColor& corner : mColor) corner = color;
}

void KQuad::SetHotSpot(float x, float y) {
  mHotSpotX = x;
  mHotSpotY = y;
}

int NextPowerOfTwo(int n) {
  if (n <= 0) return 1;
  if (n > (1 << 30)) return 0;
  unsigned bits = 0;
  for (unsigned v = static_cast<unsigned>(n); v != 0; v >>= 1) ++bits;
  unsigned p = 1u << bits;
  if (p == 2u * static_cast<unsigned>(n)) p >>= 1;
  return static_cast<int>(p);
}

bool HasSwizzleBlocks(int texWidth, int texHeight) { return texWidth >= 4 && texHeight >= 8; }

std::size_t TextureBufferBytes(int texWidth, int texHeight) {
  // The swizzled layout is addressed in whole blocks of 16 bytes x 8 rows,
  // by UpdatePixels and by the processor alike, so a buffer narrower than 4
  // pixels or lower than 8 rows still spans one block row and column.
  const std::size_t rowBytes = std::max<std::size_t>(std::size_t{static_cast<unsigned>(texWidth)} * 4, 16);
  const std::size_t rows = static_cast<std::size_t>(std::max(texHeight, 8));
  return rowBytes * rows;
}

void SwizzleTexture(void* dst, const void* src, unsigned rowBytes, unsigned height) {
  auto* out = static_cast<unsigned char*>(dst);
  const auto* in = static_cast<const unsigned char*>(src);
  const unsigned blocksPerRow = rowBytes / 16;
  for (unsigned band = 0; band < height / 8; ++band) {
    const unsigned char* bandStart = in + std::size_t{band} * 8 * rowBytes;
    for (unsigned block = 0; block < blocksPerRow; ++block) {
      const unsigned char* blockStart = bandStart + block * 16;
      for (unsigned row = 0; row < 8; ++row) {
        std::memcpy(out, blockStart + std::size_t{row} * rowBytes, 16);
        out += 16;
      }
    }
  }
}

void SetSwizzledPixel(void* buffer, PixelColor value, int byteColumn, int row, unsigned rowBytes) {
  auto* at = static_cast<unsigned char*>(buffer) +
             SwizzledOffset(static_cast<unsigned>(byteColumn), static_cast<unsigned>(row), rowBytes);
  std::memcpy(at, &value, sizeof value);
}

KTexture* KRenderer::CreateTexture(int width, int height, int placement) {
  const int texWidth = NextPowerOfTwo(width);
  const int texHeight = NextPowerOfTwo(height);
  if (texWidth == 0 || texHeight == 0) return nullptr;
  const std::size_t size = TextureBufferBytes(texWidth, texHeight);

  KTexture* texture = new (std::nothrow) KTexture();
  if (!texture) return nullptr;
  texture->mWidth = width;
  texture->mHeight = height;
  texture->mTexWidth = texWidth;
  texture->mTexHeight = texHeight;

  texture->mBits = AllocImageBuffer(size, placement, &texture->mInVideoRam);
  if (!texture->mBits) {
    // Neither memory can hold it: no texture, and no id is used up.
    delete texture;
    return nullptr;
  }
  texture->mTexId = mNextTextureId++;
  return texture;
}
