// What the renderer sends to the graphics library: its set-up, the frame
// bracket, the state caches and the exact vertex lists of quads.
#include <cmath>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/ge.h"
#include "platform/gu.h"
#include "platform/gum.h"
#include "platform/common/ge/ge_trace.h"

namespace {

// Every quad draw is expected to carry this vertex format: float texture coordinates, 8888 colour
// and float positions that are already in screen space. The strip and shape tests compare each
// draw's second argument against it, and the sprite test uses it to draw strips by hand.
constexpr int QUAD_VTYPE = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;

// The calls of the log with their integer arguments, for comparing against a
// table. GetMemory is left out: it is how vertices get into the list, not a
// state the renderer sets.
struct Call {
  // The logged call kind. Together with args, it is compared as one unit against the expected
  // tables.
  GeCall call;
  // Only the first ArgCount(call) integer arguments of the event, so the zeros that pad the rest
  // of the event's array never enter a comparison.
  std::vector<int> args;
  // Two calls are equal only when both the kind and every kept argument match, in order. EXPECT_EQ
  // on whole vectors of Call relies on this.
  bool operator==(const Call& o) const { return call == o.call && args == o.args; }
};

// Lets gtest print a mismatched Call. The kind is printed as its integer enum value, followed by
// the kept arguments separated by commas.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << "call " << static_cast<int>(c.call) << "(";
  for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

// Arguments that matter per call; the rest of args[] is zero.
size_t ArgCount(GeCall call) {
  // The counts must match how many arguments the expected tables give each call. Calls that return
  // 0 compare as empty braces. The default of 1 covers single-argument calls such as Enable,
  // FrontFace, ShadeModel, ClearColor, Clear and Display.
  switch (call) {
    case GeCall::DrawArray:
    case GeCall::GumDrawArray:
      return 3;
    case GeCall::TexImage:
    case GeCall::TexMode:
    case GeCall::Scissor:
    case GeCall::Viewport:
      return 4;
    case GeCall::BlendFunc:
      return 5;
    case GeCall::TexFunc:
    case GeCall::TexFilter:
    case GeCall::TexWrap:
    case GeCall::Offset:
    case GeCall::DepthRange:
    case GeCall::Sync:
      return 2;
    // Format and buffer width only. The buffer's address is checked separately, through the
    // event's pointer.
    case GeCall::DrawBuffer:
      return 2;
    case GeCall::DispBuffer:
      return 3;
    case GeCall::Init:
    case GeCall::Term:
    case GeCall::Start:
    case GeCall::Finish:
    case GeCall::SwapBuffers:
    case GeCall::LoadIdentity:
    case GeCall::Perspective:
    case GeCall::PushMatrix:
    case GeCall::PopMatrix:
    case GeCall::TexScale:
    case GeCall::TexOffset:
    case GeCall::TexFlush:
    case GeCall::RotateX:
    case GeCall::RotateY:
    case GeCall::RotateZ:
    case GeCall::Translate:
      return 0;
    default:
      return 1;
  }
}

// Rebuilds the log in recorded order as comparable Calls, dropping every GetMemory event and
// trimming each argument list to its count.
std::vector<Call> Calls() {
  std::vector<Call> out;
  for (const GeTraceEvent& e : GeTraceEvents()) {
    if (e.call == GeCall::GetMemory) continue;
    out.push_back({e.call, std::vector<int>(e.args, e.args + ArgCount(e.call))});
  }
  return out;
}

// Collects only the DrawArray events, in order, as pointers into the events GeTraceEvents returns.
// GumDrawArray events are not included.
std::vector<const GeTraceEvent*> Draws() {
  std::vector<const GeTraceEvent*> out;
  for (const GeTraceEvent& e : GeTraceEvents()) {
    if (e.call == GeCall::DrawArray) out.push_back(&e);
  }
  return out;
}

class RendererTraceTest : public RendererTest {
 protected:
  // Each trace test gets two video-memory textures of different sizes, so that a test can switch
  // between textures and watch TexImage go out.
  void SetUp() override {
    RendererTest::SetUp();
    mTexture = mRenderer->CreateTexture(256, 64, TEXTURE_VIDEO_MEMORY);
    mOther = mRenderer->CreateTexture(32, 32, TEXTURE_VIDEO_MEMORY);
    ASSERT_NE(mTexture, nullptr);
    ASSERT_NE(mOther, nullptr);
  }
  // Stops any trace an assertion left running before the textures go, then hands over to the base
  // teardown.
  void TearDown() override {
    GeTraceStop();
    delete mTexture;
    delete mOther;
    RendererTest::TearDown();
  }
  KTexture* mTexture = nullptr;
  KTexture* mOther = nullptr;
};

// Unlike RendererTest, this fixture leaves creating the renderer to each test. The teardown
// destroys the singleton, turns the 3D option back off and empties the video-memory allocator, so
// every test starts from nothing.
class SetUpTraceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GeTraceStop();
    KRenderer::Destroy();
    KRenderer::Set3D(false);
    VramResetForTests();
  }
};

TEST_F(SetUpTraceTest, TwoDimensionalSetUp) {
  // Destroying and resetting first makes GetInstance below run the whole set-up while the trace
  // records it.
  KRenderer::Destroy();
  VramResetForTests();
  GeTraceStart();
  KRenderer* r = KRenderer::GetInstance();
  GeTraceStop();
  ASSERT_NE(r, nullptr);
  // The offset centres the 480 x 272 screen on the 2048, 2048 viewport centre: 2048 - 480/2 = 1808
  // and 2048 - 272/2 = 1912. Finish, Sync and Display close the set-up.
  const std::vector<Call> expected = {
      {GeCall::Init, {}},
      {GeCall::Start, {}},
      {GeCall::DrawBuffer, {GU_PSM_8888, 512}},
      {GeCall::DispBuffer, {480, 272, 512}},
      {GeCall::Offset, {1808, 1912}},
      {GeCall::Viewport, {2048, 2048, 480, 272}},
      {GeCall::Scissor, {0, 0, 480, 272}},
      {GeCall::Enable, {GU_SCISSOR_TEST}},
      {GeCall::FrontFace, {GU_CW}},
      {GeCall::Enable, {GU_TEXTURE_2D}},
      {GeCall::ShadeModel, {GU_SMOOTH}},
      {GeCall::TexWrap, {GU_REPEAT, GU_REPEAT}},
      {GeCall::Enable, {GU_BLEND}},
      {GeCall::BlendFunc, {GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0}},
      {GeCall::TexFilter, {GU_LINEAR, GU_LINEAR}},
      {GeCall::Finish, {}},
      {GeCall::Sync, {0, 0}},
      {GeCall::Display, {GU_TRUE}},
  };
  EXPECT_EQ(Calls(), expected);
  // Buffer offsets count from the start of video memory.
  ASSERT_NE(GeTraceFind(GeCall::DrawBuffer), nullptr);
  ASSERT_NE(GeTraceFind(GeCall::DispBuffer), nullptr);
  // Each colour buffer takes 512 x 272 x 4 = 0x88000 bytes. The draw buffer therefore starts at 0
  // and the display buffer right after it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GeTraceFind(GeCall::DrawBuffer)->pointer), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GeTraceFind(GeCall::DispBuffer)->pointer), 0x88000u);
  // Two colour buffers: 2 x 0x88000 = 0x110000, the first offset left for other use.
  EXPECT_EQ(r->mVideoMemoryOffset, 0x110000);
  EXPECT_EQ(r->mRenderMode, 0);
  // Out of the 0x200000 bytes of video memory, everything after the two buffers is still free.
  EXPECT_EQ(VramFreeBytes(), 0x200000u - 0x110000u);
}

TEST_F(SetUpTraceTest, ThreeDimensionalOptionAddsDepthBufferAndProjection) {
  KRenderer::Destroy();
  VramResetForTests();
  KRenderer::Set3D(true);
  GeTraceStart();
  KRenderer* r = KRenderer::GetInstance();
  GeTraceStop();
  ASSERT_NE(r, nullptr);
  // The 16-bit depth buffer takes 512 x 272 x 2 = 0x44000 bytes more, so 0x110000 + 0x44000 =
  // 0x154000.
  EXPECT_EQ(r->mVideoMemoryOffset, 0x154000);
  EXPECT_EQ(r->mRenderMode, 1);
  EXPECT_EQ(VramFreeBytes(), 0x200000u - 0x154000u);
  const GeTraceEvent* depth = GeTraceFind(GeCall::DepthBuffer);
  ASSERT_NE(depth, nullptr);
  // The depth buffer sits directly after the two colour buffers.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(depth->pointer), 0x110000u);
  const GeTraceEvent* perspective = GeTraceFind(GeCall::Perspective);
  ASSERT_NE(perspective, nullptr);
  // The projection arguments are field of view, aspect, near plane and far plane, in that order.
  EXPECT_FLOAT_EQ(perspective->fargs[0], 75.0f);
  EXPECT_FLOAT_EQ(perspective->fargs[1], 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(perspective->fargs[2], 0.5f);
  EXPECT_FLOAT_EQ(perspective->fargs[3], 1000.0f);
  const GeTraceEvent* clearColor = GeTraceFind(GeCall::ClearColor);
  ASSERT_NE(clearColor, nullptr);
  EXPECT_EQ(static_cast<unsigned>(clearColor->args[0]), 0x00FF0000u);
  EXPECT_EQ(GeTraceFind(GeCall::DepthFunc)->args[0], GU_GEQUAL);
  EXPECT_EQ(GeTraceFind(GeCall::TexEnvColor)->args[0], 0xFFFFFF);
  EXPECT_EQ(GeTraceFind(GeCall::MatrixMode)->args[0], GU_PROJECTION);

  // And each frame clears colour and depth first.
  GeTraceStart();
  r->BeginScene();
  r->EndScene();
  ASSERT_NE(GeTraceFind(GeCall::Clear), nullptr);
  EXPECT_EQ(GeTraceFind(GeCall::Clear)->args[0], GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
}

TEST_F(SetUpTraceTest, DestroyGivesTheFrameBuffersBackSoARemadeRendererGetsThemAgain) {
  KRenderer::Destroy();
  VramResetForTests();
  KRenderer::GetInstance();
  GeTraceStart();
  KRenderer::Destroy();
  // Destroy sends Term once and returns all of video memory to the allocator.
  EXPECT_EQ(GeTraceCount(GeCall::Term), 1u);
  EXPECT_EQ(VramFreeBytes(), 0x200000u);
  // A second Destroy finds no renderer, so no second Term is counted.
  KRenderer::Destroy();  // nothing left to destroy
  EXPECT_EQ(GeTraceCount(GeCall::Term), 1u);
  KRenderer::GetInstance();
  // The remade renderer takes the same 0x110000 bytes again.
  EXPECT_EQ(VramFreeBytes(), 0x200000u - 0x110000u);
  void* next = VramAlloc(1);
  // A one-byte allocation lands exactly at 0x110000, so the frame buffers again took the lowest
  // range.
  EXPECT_EQ(static_cast<uint8_t*>(next) - static_cast<uint8_t*>(sceGeEdramGetAddr()), 0x110000);
}

// A texture that outlives its renderer keeps its video memory: the next
// renderer's buffers go where the allocator finds room, and it draws there,
// never over the texture.
TEST_F(SetUpTraceTest, ARemadeRendererDrawsWhereItsBuffersAreReserved) {
  // In 2D the first renderer's buffers end at 0x110000. The texture follows them and takes 256 x
  // 256 x 4 = 0x40000 bytes, up to 0x150000.
  KRenderer::Destroy();
  VramResetForTests();
  KRenderer* first = KRenderer::GetInstance();  // 2D: frame buffers only
  KTexture* texture = first->CreateTexture(256, 256, TEXTURE_VIDEO_MEMORY);  // right after them
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->mInVideoRam);
  const uintptr_t base = reinterpret_cast<uintptr_t>(sceGeEdramGetAddr());
  const uintptr_t textureStart = reinterpret_cast<uintptr_t>(texture->mBits) - base;
  const uintptr_t textureEnd = textureStart + 256 * 256 * 4;
  // A known pattern, so that any write by the second renderer into the texture shows.
  for (int i = 0; i < 256 * 256; ++i) texture->mBits[i] = 0x12345678u;
  KRenderer::Destroy();
  // A 3D renderer needs 0x154000 bytes, which can no longer lie contiguously from the start
  // without overlapping the texture.
  KRenderer::Set3D(true);  // now with a depth buffer, which used to go where the texture is

  GeTraceStart();
  KRenderer* second = KRenderer::GetInstance();
  GeTraceStop();
  struct Buffer {
    GeCall call;
    uintptr_t bytes;
  };
  // Each buffer's byte range must lie wholly before the texture or wholly after it. The event
  // pointers are offsets from the start of video memory, as in the set-up test, so they compare
  // directly with textureStart.
  for (const Buffer buffer : {Buffer{GeCall::DrawBuffer, 0x88000}, Buffer{GeCall::DispBuffer, 0x88000},
                              Buffer{GeCall::DepthBuffer, 0x44000}}) {
    const GeTraceEvent* event = GeTraceFind(buffer.call);
    ASSERT_NE(event, nullptr);
    const uintptr_t start = reinterpret_cast<uintptr_t>(event->pointer);
    EXPECT_TRUE(start + buffer.bytes <= textureStart || start >= textureEnd) << std::hex << start;
  }
  // Three cleared frames, so that both colour buffers are drawn into and swapped at least once.
  for (int frame = 0; frame < 3; ++frame) {
    second->BeginScene();
    second->ClearScreen(0xFF00FF00);
    second->EndScene();
  }
  int changed = 0;
  for (int i = 0; i < 256 * 256; ++i) changed += texture->mBits[i] != 0x12345678u;
  EXPECT_EQ(changed, 0) << "texels overwritten by the renderer's frames";
  delete texture;
}

TEST_F(RendererTraceTest, FrameBracketAndTextureFilter) {
  // The trace starts before the first BeginScene so that every frame's opening calls are recorded.
  // Each BeginScene sends Start, TexMode and TexFilter, and each EndScene sends Finish, Sync and
  // SwapBuffers.
  GeTraceStart();
  mRenderer->BeginScene();
  // The first frame still shows GU_LINEAR. The filter is read at BeginScene, so the NEAREST choice
  // shows only in the second frame, and the third frame goes back to LINEAR.
  mRenderer->EnableTextureFilter(false);  // not before the next frame
  mRenderer->ClearScreen(0xFF0000FF);
  // SetClip goes out at once as a Scissor with the same four numbers.
  mRenderer->SetClip(10, 20, 30, 40);
  mRenderer->EndScene();
  mRenderer->BeginScene();
  mRenderer->EndScene();
  mRenderer->EnableTextureFilter(true);
  mRenderer->BeginScene();
  mRenderer->EndScene();
  const std::vector<Call> expected = {
      {GeCall::Start, {}},
      {GeCall::TexMode, {GU_PSM_8888, 0, 0, 1}},
      {GeCall::TexFilter, {GU_LINEAR, GU_LINEAR}},
      {GeCall::ClearColor, {static_cast<int>(0xFF0000FFu)}},
      {GeCall::Clear, {GU_COLOR_BUFFER_BIT}},
      {GeCall::Scissor, {10, 20, 30, 40}},
      {GeCall::Finish, {}},
      {GeCall::Sync, {0, 0}},
      {GeCall::SwapBuffers, {}},
      {GeCall::Start, {}},
      {GeCall::TexMode, {GU_PSM_8888, 0, 0, 1}},
      {GeCall::TexFilter, {GU_NEAREST, GU_NEAREST}},
      {GeCall::Finish, {}},
      {GeCall::Sync, {0, 0}},
      {GeCall::SwapBuffers, {}},
      {GeCall::Start, {}},
      {GeCall::TexMode, {GU_PSM_8888, 0, 0, 1}},
      {GeCall::TexFilter, {GU_LINEAR, GU_LINEAR}},
      {GeCall::Finish, {}},
      {GeCall::Sync, {0, 0}},
      {GeCall::SwapBuffers, {}},
  };
  EXPECT_EQ(Calls(), expected);
}

// One strip as the test expects it: texel columns and screen columns of its
// left and right edges.
struct Strip {
  // With a horizontal flip, uLeft is greater than uRight: the strip's left screen edge shows the
  // higher texel column.
  float uLeft, uRight, xLeft, xRight;
};

// mX and mWidth pick the source columns; x, hotSpotX and xScale place them on screen. The strips
// are listed from left to right on screen.
struct StripCase {
  const char* name;
  float mX, mWidth;
  bool hFlip, vFlip;
  float x, hotSpotX, xScale;
  std::vector<Strip> strips;
};

TEST_F(RendererTraceTest, QuadsAreCutIntoStripsOfAtMostSixtyFourTexels) {
  // Worked example for "offset source, scaled twice": texels 30..94 make a 64-texel strip at
  // 100..100+128 = 228, and the last 6 texels go to 228..240. In the hot-spot case, 100 - 4 x 2 =
  // 92 and 92 + 10 x 2 = 112. A flipped quad takes its first 64 texels from the right end of the
  // source: 100 down to 36.
  const StripCase cases[] = {
      {"64 texels: one strip", 0, 64, false, false, 10, 0, 1, {{0, 64, 10, 74}}},
      {"65 texels: 64 and 1", 0, 65, false, false, 10, 0, 1, {{0, 64, 10, 74}, {64, 65, 74, 75}}},
      {"128 texels: two of 64", 0, 128, false, false, 0, 0, 1, {{0, 64, 0, 64}, {64, 128, 64, 128}}},
      {"offset source, scaled twice", 30, 70, false, false, 100, 0, 2, {{30, 94, 100, 228}, {94, 100, 228, 240}}},
      {"hot spot pulls the quad left", 0, 10, false, false, 100, 4, 2, {{0, 10, 92, 112}}},
      {"flipped 100 texels: 100 to 36, then 36 to 0",
       0, 100, true, false, 0, 0, 1, {{100, 36, 0, 64}, {36, 0, 64, 100}}},
      {"flipped, scaled by a half", 0, 100, true, false, 8, 0, 0.5f, {{100, 36, 8, 40}, {36, 0, 40, 58}}},
      {"flipped 64 texels: one mirrored strip", 16, 64, true, false, 0, 0, 1, {{80, 16, 0, 64}}},
      {"flipped vertically only", 0, 65, false, true, 0, 0, 1, {{0, 64, 0, 64}, {64, 65, 64, 65}}},
      {"zero width draws nothing", 5, 0, false, false, 0, 0, 1, {}},
      {"negative width draws nothing", 5, -3, true, false, 0, 0, 1, {}},
  };
  // Four corner colours make strips; one colour makes, for each strip, the
  // sprite between its top-left and bottom-right corners.
  for (const bool oneColour : {false, true}) {
    for (const StripCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (oneColour ? ", one colour" : ", four colours"));
      // Source rows 8 to 28, 20 rows tall, the same in every case. Only the columns vary.
      KQuad quad(mTexture, c.mX, 8, c.mWidth, 20);
      quad.mHFlipped = c.hFlip;
      quad.mVFlipped = c.vFlip;
      const PixelColor colors[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
      // Four distinct corner colours lead to strips. One shared colour lets the renderer send
      // sprites.
      for (int k = 0; k < 4; ++k) quad.mColor[k] = oneColour ? colors[0] : colors[k];
      // The vertical hot spot of 5 with a y scale of 3 lifts the quad 15 pixels above y = 50.
      quad.SetHotSpot(c.hotSpotX, 5);
      mRenderer->BeginScene();
      GeTraceStart();
      mRenderer->RenderQuad(&quad, c.x, 50, 0.0f, c.xScale, 3.0f);
      GeTraceStop();
      mRenderer->EndScene();

      // Texture and function go out even when nothing is drawn.
      EXPECT_EQ(GeTraceCount(GeCall::TexImage), 1u);
      EXPECT_EQ(GeTraceCount(GeCall::TexFunc), 1u);
      const auto draws = Draws();
      ASSERT_EQ(draws.size(), c.strips.size());
      // For example, top = 50 - 15 = 35 and bottom = 35 + 60 = 95.
      const float top = 50 - 3 * 5.0f, bottom = top + 3 * 20.0f;
      // A vertical flip only swaps the v values. The strips and screen columns stay as in the
      // unflipped 65-texel case.
      const float vTop = c.vFlip ? 28.0f : 8.0f, vBottom = c.vFlip ? 8.0f : 28.0f;
      for (size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE("strip " + std::to_string(i));
        const Strip& s = c.strips[i];
        // top-left, bottom-left, top-right, bottom-right
        const KQuadVertex corners[4] = {
            {s.uLeft, vTop, quad.mColor[0], s.xLeft, top, 0},
            {s.uLeft, vBottom, quad.mColor[1], s.xLeft, bottom, 0},
            {s.uRight, vTop, quad.mColor[2], s.xRight, top, 0},
            {s.uRight, vBottom, quad.mColor[3], s.xRight, bottom, 0},
        };
        std::vector<KQuadVertex> expected(corners, corners + 4);
        // A sprite keeps only the top-left and bottom-right corners of its strip.
        if (oneColour) expected = {corners[0], corners[3]};
        EXPECT_EQ(draws[i]->args[0], oneColour ? GU_SPRITES : GU_TRIANGLE_STRIP);
        EXPECT_EQ(draws[i]->args[1], QUAD_VTYPE);
        ASSERT_EQ(draws[i]->args[2], static_cast<int>(expected.size()));
        const KQuadVertex* v = draws[i]->Vertices<KQuadVertex>();
        for (size_t k = 0; k < expected.size(); ++k) {
          SCOPED_TRACE("vertex " + std::to_string(k));
          EXPECT_EQ(v[k].u, expected[k].u);
          EXPECT_EQ(v[k].v, expected[k].v);
          EXPECT_EQ(v[k].color, expected[k].color);
          EXPECT_EQ(v[k].x, expected[k].x);
          EXPECT_EQ(v[k].y, expected[k].y);
          EXPECT_EQ(v[k].z, 0.0f);
        }
      }
    }
  }
}

struct ShapeCase {
  const char* name;
  PixelColor colors[4];
  float angle, x, y;
  int prim, count;
};

TEST_F(RendererTraceTest, UprightQuadsOfOneColourGoOutAsSpritesAndTheRestAsStrips) {
  // A NaN in the column, the row or the angle must still yield a four-vertex strip, never a
  // sprite.
  const float nan = std::nanf("");
  const ShapeCase cases[] = {
      {"upright, one colour: a sprite", {7, 7, 7, 7}, 0, 20, 40, GU_SPRITES, 2},
      {"one corner's colour differs: a strip", {7, 7, 7, 8}, 0, 20, 40, GU_TRIANGLE_STRIP, 4},
      {"turned: a strip", {7, 7, 7, 7}, 0.3f, 20, 40, GU_TRIANGLE_STRIP, 4},
      {"a NaN column: a strip, as before", {7, 7, 7, 7}, 0, nan, 40, GU_TRIANGLE_STRIP, 4},
      {"a NaN row: a strip, as before", {7, 7, 7, 7}, 0, 20, nan, GU_TRIANGLE_STRIP, 4},
      {"a NaN angle: a strip", {7, 7, 7, 7}, nan, 20, 40, GU_TRIANGLE_STRIP, 4},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    KQuad quad(mTexture, 4, 8, 30, 20);
    for (int k = 0; k < 4; ++k) quad.mColor[k] = c.colors[k];
    mRenderer->BeginScene();
    GeTraceStart();
    mRenderer->RenderQuad(&quad, c.x, c.y, c.angle, 1, 1);
    GeTraceStop();
    mRenderer->EndScene();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0]->args[0], c.prim);
    ASSERT_EQ(Draws()[0]->args[2], c.count);
    // Only sprite cases get their vertices checked here.
    if (c.prim != GU_SPRITES) continue;
    // The strip's first and last corners: top-left, then bottom-right.
    const KQuadVertex* v = Draws()[0]->Vertices<KQuadVertex>();
    // u runs from 4 to 4 + 30 = 34 and v from 8 to 28. On screen the sprite spans 20..50 by 40..60
    // at scale 1, with no hot spot.
    const KQuadVertex expected[2] = {{4, 8, 7, 20, 40, 0}, {34, 28, 7, 50, 60, 0}};
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(v[k].u, expected[k].u);
      EXPECT_EQ(v[k].v, expected[k].v);
      EXPECT_EQ(v[k].color, expected[k].color);
      EXPECT_EQ(v[k].x, expected[k].x);
      EXPECT_EQ(v[k].y, expected[k].y);
    }
  }
}

// The sprite stands for the strip only because the processor draws the two
// alike, to the bit: drawn both ways over a texture of noise, they must agree.
TEST_F(RendererTraceTest, ASpriteDrawsExactlyThePixelsOfItsStrip) {
  std::vector<PixelColor> noise(256 * 64);
  uint32_t seed = 12345;
  // A fixed-seed linear congruential sequence gives every texel, alpha included, a reproducible
  // pseudo-random value.
  for (PixelColor& p : noise) p = seed = seed * 1664525u + 1013904223u;
  mTexture->UpdatePixels(0, 0, 256, 64, noise.data());
  struct Case {
    const char* name;
    float x, y, xScale, yScale;
    bool hFlip, vFlip, filtered, additive;
  };
  const Case cases[] = {
      {"whole pixels", 10, 20, 1, 1, false, false, true, false},
      {"fractional place, scaled", 10.37f, 20.81f, 1.7f, 0.6f, false, false, true, false},
      {"mirrored both ways", 31.5f, 7.25f, 2.3f, 1.1f, true, true, true, false},
      {"nearest texels, additive", 3.9f, 50.1f, 0.8f, 2.5f, true, false, false, true},
      {"wider than a strip, partly off the screen", -20.6f, 250.4f, 1.2f, 1.0f, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mRenderer->EnableTextureFilter(c.filtered);
    // Both branches are converted to int. The additive case sets the destination factor to one.
    mRenderer->SetTexBlend(GU_SRC_ALPHA, c.additive ? int{BLEND_ONE} : int{GU_ONE_MINUS_SRC_ALPHA});
    // A fractional source column and a width of 150 give several sprites, each no more than 64
    // texels wide.
    KQuad quad(mTexture, 3.5f, 6, 150, 40);
    quad.mHFlipped = c.hFlip;
    quad.mVFlipped = c.vFlip;
    // One colour on all four corners makes every piece go out as a sprite, which the assertion in
    // the loop below requires.
    for (PixelColor& color : quad.mColor) color = 0xC080FFA0;

    mRenderer->BeginScene();
    mRenderer->ClearScreen(0xFF203040);
    GeTraceStart();
    mRenderer->RenderQuad(&quad, c.x, c.y, 0, c.xScale, c.yScale);
    GeTraceStop();
    mRenderer->EndScene();
    const ShownFrame shown = ShownFrame::Get();
    // The first frame is copied pixel by pixel before the second frame is drawn and shown.
    std::vector<uint32_t> asSprites(480 * 272);
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) asSprites[y * 480 + x] = shown.At(x, y);
    std::vector<std::vector<KQuadVertex>> sprites;
    for (const GeTraceEvent* d : Draws()) {
      ASSERT_EQ(d->args[0], GU_SPRITES);
      const KQuadVertex* v = d->Vertices<KQuadVertex>();
      sprites.push_back({v[0], v[1]});
    }
    ASSERT_FALSE(sprites.empty());

    // The same frame with each sprite drawn as the strip the renderer would
    // have sent: top-left, bottom-left, top-right, bottom-right.
    mRenderer->BeginScene();
    mRenderer->ClearScreen(0xFF203040);
    // As the zero-width strip cases showed, an empty quad binds the texture and sends its function
    // without drawing, so the hand-made strips sample the same texture state.
    KQuad empty(mTexture, 0, 0, 0, 0);  // sends the texture and its function, draws nothing
    mRenderer->RenderQuad(&empty, 0, 0, 0, 1, 1);
    for (const std::vector<KQuadVertex>& s : sprites) {
      const KQuadVertex &a = s[0], &b = s[1];
      // The vertices live in list memory from sceGuGetMemory, the same way the renderer supplies
      // its own vertices.
      auto* strip = static_cast<KQuadVertex*>(sceGuGetMemory(4 * sizeof(KQuadVertex)));
      ASSERT_NE(strip, nullptr);
      strip[0] = a;
      // Bottom-left takes a's u and b's v, and top-right takes b's u and a's v. The colour is b's,
      // which equals a's here.
      strip[1] = {a.u, b.v, b.color, a.x, b.y, 0};
      strip[2] = {b.u, a.v, b.color, b.x, a.y, 0};
      strip[3] = b;
      sceGuDrawArray(GU_TRIANGLE_STRIP, QUAD_VTYPE, 4, nullptr, strip);
    }
    mRenderer->EndScene();
    const ShownFrame again = ShownFrame::Get();
    int differing = 0, drawn = 0;
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        differing += again.At(x, y) != asSprites[y * 480 + x];
        // Pixels that differ from the clear colour. More than 1000 of them show that the
        // comparison covered real drawing.
        drawn += asSprites[y * 480 + x] != 0xFF203040;
      }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(drawn, 1000);
  }
}

// With the hot spot at the top-left corner, that corner stays on (100, 100).
TEST_F(RendererTraceTest, RotationTurnsEveryVertexClockwiseAboutThePosition) {
  // A 10 x 20 quad with its hot spot at its top-left corner, a quarter turn
  // about (100, 100): right goes down, down goes left.
  KQuad quad(mTexture, 0, 0, 10, 20);
  mRenderer->BeginScene();
  GeTraceStart();
  mRenderer->RenderQuad(&quad, 100, 100, 1.5707963267948966f, 1, 1);
  GeTraceStop();
  mRenderer->EndScene();
  ASSERT_EQ(Draws().size(), 1u);
  const KQuadVertex* v = Draws()[0]->Vertices<KQuadVertex>();
  // The order is top-left, bottom-left, top-right, bottom-right. Bottom-left (0, 20) turns to (100
  // - 20, 100) = (80, 100), and top-right (10, 0) turns to (100, 100 + 10).
  const float expected[4][2] = {{100, 100}, {80, 100}, {100, 110}, {80, 110}};
  for (int k = 0; k < 4; ++k) {
    // The tolerance absorbs the float cosine of the quarter turn, which is not exactly zero.
    EXPECT_NEAR(v[k].x, expected[k][0], 1e-4) << k;
    EXPECT_NEAR(v[k].y, expected[k][1], 1e-4) << k;
  }
  // Texels do not turn with the vertices.
  EXPECT_EQ(v[3].u, 10.0f);
  EXPECT_EQ(v[3].v, 20.0f);
}

TEST_F(RendererTraceTest, TextureAndFunctionAreSentOncePerFrame) {
  KQuad a(mTexture, 0, 0, 16, 16);
  KQuad b(mTexture, 16, 0, 16, 16);
  KQuad other(mOther, 0, 0, 16, 16);
  KQuad added(mTexture, 0, 0, 16, 16);
  added.mBlend = GU_TFX_ADD;

  GeTraceStart();
  mRenderer->BeginScene();
  mRenderer->RenderQuad(&a, 0, 0, 0, 1, 1);
  // The renderer caches the bound texture and the function, so a second quad that matches both
  // adds no calls.
  mRenderer->RenderQuad(&b, 20, 0, 0, 1, 1);  // same texture, same function: nothing sent
  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 1u);
  EXPECT_EQ(GeTraceCount(GeCall::TexFunc), 1u);
  mRenderer->RenderQuad(&added, 40, 0, 0, 1, 1);  // function only
  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 1u);
  EXPECT_EQ(GeTraceCount(GeCall::TexFunc), 2u);
  mRenderer->RenderQuad(&other, 60, 0, 0, 1, 1);  // texture and function
  // Binding the texture that is already current sends nothing, so TexImage stays at 2.
  mRenderer->BindTexture(mOther);                 // already current
  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 2u);
  EXPECT_EQ(GeTraceCount(GeCall::TexFunc), 3u);
  mRenderer->EndScene();

  mRenderer->BeginScene();
  // The cache does not survive EndScene: the first quad of a new frame sends both calls again.
  mRenderer->RenderQuad(&other, 0, 0, 0, 1, 1);  // a new frame sends both afresh
  mRenderer->EndScene();
  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 3u);
  EXPECT_EQ(GeTraceCount(GeCall::TexFunc), 4u);

  // The first TexImage: mipmap level 0, width 256, height 64, buffer width 256, and the texture's
  // own pixel buffer as the address.
  const GeTraceEvent* image = GeTraceFind(GeCall::TexImage);
  EXPECT_EQ(image->args[0], 0);
  EXPECT_EQ(image->args[1], 256);
  EXPECT_EQ(image->args[2], 64);
  EXPECT_EQ(image->args[3], 256);
  EXPECT_EQ(image->pointer, mTexture->mBits);
  // The second TexFunc is the one for the added quad: GU_TFX_ADD with RGBA components.
  const GeTraceEvent* func = GeTraceFind(GeCall::TexFunc, 1);
  EXPECT_EQ(func->args[0], GU_TFX_ADD);
  EXPECT_EQ(func->args[1], GU_TCC_RGBA);
}

TEST_F(RendererTraceTest, BindTextureInThreeDimensionalModeForcesTheNextQuadFunction) {
  // BindTexture in 3D mode sets "add, colour only", which no quad uses: the
  // next quad must send its own function even if it matches the last one.
  KRenderer::sEnable3D = true;
  // The 3D flag and render mode are set directly on the singleton, without recreating the
  // renderer.
  mRenderer->mRenderMode = 2;
  KQuad quad(mTexture, 0, 0, 16, 16);
  GeTraceStart();
  mRenderer->BeginScene();
  mRenderer->RenderQuad(&quad, 0, 0, 0, 1, 1);
  mRenderer->BindTexture(mOther);
  mRenderer->RenderQuad(&quad, 0, 0, 0, 1, 1);
  mRenderer->EndScene();
  KRenderer::sEnable3D = false;
  // Each TexFunc is packed as function x 10 + component, so the whole sequence compares as one
  // vector.
  const std::vector<int> funcs = [] {
    std::vector<int> out;
    for (const GeTraceEvent& e : GeTraceEvents()) {
      if (e.call == GeCall::TexFunc) out.push_back(e.args[0] * 10 + e.args[1]);
    }
    return out;
  }();
  EXPECT_EQ(funcs, (std::vector<int>{GU_TFX_MODULATE * 10 + GU_TCC_RGBA, GU_TFX_ADD * 10 + GU_TCC_RGB,
                                     GU_TFX_MODULATE * 10 + GU_TCC_RGBA}));
  // Three texture sends: the first quad, BindTexture of mOther, and the second quad binding
  // mTexture again.
  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 3u);
}

TEST_F(RendererTraceTest, SetTexBlendProgramsOnlyChangedPairs) {
  // A blend pair is sent only when it differs from the last pair sent. Fixed factors become
  // GU_FIX, with 0xFFFFFF standing for one and 0 for zero.
  const struct {
    int src, dest;
    bool newFrame;
    std::vector<int> expected;  // op, src, dest, srcfix, destfix; empty: nothing sent
  } steps[] = {
      {GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, false, {GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0}},
      {GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, false, {}},
      {BLEND_ZERO, BLEND_ONE, false, {GU_ADD, GU_FIX, GU_FIX, 0, 0xFFFFFF}},
      {BLEND_ZERO, BLEND_ONE, true, {}},  // the pair outlives the frame
      {BLEND_ONE, BLEND_ZERO, false, {GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0}},
      {GU_SRC_ALPHA, BLEND_ONE, false, {GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF}},
      {GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, true, {GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0}},
  };
  mRenderer->BeginScene();
  int index = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    // Ending one frame and beginning the next does not reset the cached pair: step 3 sends
    // nothing, while step 6 still sends its changed pair.
    if (step.newFrame) {
      mRenderer->EndScene();
      mRenderer->BeginScene();
    }
    GeTraceStart();
    mRenderer->SetTexBlend(step.src, step.dest);
    GeTraceStop();
    if (step.expected.empty()) {
      // An empty trace means SetTexBlend sent no call at all.
      EXPECT_TRUE(GeTraceEvents().empty());
    } else {
      ASSERT_EQ(GeTraceEvents().size(), 1u);
      const GeTraceEvent& e = GeTraceEvents()[0];
      EXPECT_EQ(e.call, GeCall::BlendFunc);
      EXPECT_EQ(std::vector<int>(e.args, e.args + 5), step.expected);
    }
  }
  mRenderer->EndScene();
}

TEST_F(RendererTraceTest, RenderQuadPointsMapsTheRectangleOntoFourCorners) {
  KQuad quad(mTexture, 4, 6, 30, 10);
  // The flip, the hot spot and any scale play no part: the four points alone place the corners.
  quad.mHFlipped = true;  // ignored here, as are hot spot and scale
  quad.SetHotSpot(3, 3);
  // bottom-left, bottom-right, top-right, top-left
  const KPoint points[4] = {
      {0xFF000001, 10, 90, 0}, {0xFF000002, 80, 95, 0.5f}, {0xFF000003, 70, 15, 0}, {0xFF000004, 5, 20, 0}};
  mRenderer->BeginScene();
  GeTraceStart();
  mRenderer->RenderQuadPoints(&quad, points);
  GeTraceStop();
  mRenderer->EndScene();
  ASSERT_EQ(Draws().size(), 1u);
  EXPECT_EQ(Draws()[0]->args[0], GU_TRIANGLE_STRIP);
  EXPECT_EQ(Draws()[0]->args[2], 4);
  const KQuadVertex* v = Draws()[0]->Vertices<KQuadVertex>();
  // The points are reordered into strip order, and each point's colour goes with it. u spans 4 to
  // 4 + 30 and v spans 6 to 6 + 10.
  const KQuadVertex expected[4] = {
      {4, 6, 0xFF000004, 5, 20, 0},          // top-left
      {4, 16, 0xFF000001, 10, 90, 0},        // bottom-left
      {34, 6, 0xFF000003, 70, 15, 0},        // top-right
      {34, 16, 0xFF000002, 80, 95, 0.5f},    // bottom-right
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(v[k].u, expected[k].u);
    EXPECT_EQ(v[k].v, expected[k].v);
    EXPECT_EQ(v[k].color, expected[k].color);
    EXPECT_EQ(v[k].x, expected[k].x);
    EXPECT_EQ(v[k].y, expected[k].y);
    EXPECT_EQ(v[k].z, expected[k].z);
  }
  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 1u);
  EXPECT_EQ(GeTraceCount(GeCall::TexFunc), 1u);
}

}  // namespace

// Drawing between frames reaches nothing: it is dropped whole (no list
// memory, no state sent) and the program is told once.
TEST_F(RendererTest, DrawingOutsideTheFrameIsDroppedAndSaidOnce) {
  KTexture* texture = mRenderer->CreateTexture(8, 8, TEXTURE_MAIN_MEMORY);
  KQuad quad(texture, 0, 0, 8, 8);
  // Zeroed corners are enough, since nothing should be drawn.
  const KPoint corners[4] = {};
  testing::internal::CaptureStderr();
  // Four different drawing calls made before any BeginScene.
  mRenderer->RenderQuad(&quad, 10, 10, 0, 1, 1);
  mRenderer->RenderQuadPoints(&quad, corners);
  mRenderer->FillRect(0, 0, 4, 4, 0xFFFFFFFF);
  mRenderer->ClearScreen(0xFF000000);
  const std::string told = testing::internal::GetCapturedStderr();
  // No texture was ever bound, so the renderer still holds its "none" id of -1.
  EXPECT_EQ(mRenderer->mCurrentTextureId, -1);  // nothing was sent
  EXPECT_NE(told.find("drawing outside the frame"), std::string::npos) << told;
  // The message appears exactly once across all four calls: its first and last positions in the
  // captured text are the same.
  EXPECT_EQ(told.find("drawing outside the frame"), told.rfind("drawing outside the frame")) << told;

  testing::internal::CaptureStderr();
  // The same quad drawn inside a frame writes nothing to stderr.
  mRenderer->BeginScene();
  mRenderer->RenderQuad(&quad, 10, 10, 0, 1, 1);
  mRenderer->EndScene();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  delete texture;
}
