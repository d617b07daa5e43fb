// Display list recording, the call recorder and list overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/ge.h"
#include "platform/gu.h"
#include "platform/gum.h"
#include "platform/common/ge/ge_host.h"
#include "platform/common/ge/ge_trace.h"
#include "tests/ge/ge_fixture.h"

namespace {

using getest::COLOR_VERTEX;
using getest::ColorVertex;
using getest::Pixel;

struct Vertex {
  float u, v;
  uint32_t color;
  float x, y, z;
};
constexpr int VERTEX_TYPE = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;

uint32_t* const gList = getest::List();

TEST(GeTrace, RecordsCallsInOrderWithVertexCopies) {
  sceGuInit();
  GeTraceStart();
  sceGuStart(GU_DIRECT, gList);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  auto* v = static_cast<Vertex*>(sceGuGetMemory(2 * sizeof(Vertex)));
  ASSERT_NE(v, nullptr);
  v[0] = {1, 2, 0xFF0000FFu, 3, 4, 0};
  v[1] = {5, 6, 0xFF00FF00u, 7, 8, 0};
  sceGuDrawArray(GU_SPRITES, VERTEX_TYPE, 2, nullptr, v);
  v[0].x = 99;  // the recorder kept the vertices as they were at the call
  sceGuFinish();
  GeTraceStop();

  const auto& events = GeTraceEvents();
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[0].call, GeCall::Start);
  EXPECT_EQ(events[1].call, GeCall::TexFunc);
  EXPECT_EQ(events[1].args[1], GU_TCC_RGBA);
  const GeTraceEvent* draw = GeTraceFind(GeCall::DrawArray);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->args[0], GU_SPRITES);
  EXPECT_EQ(draw->args[2], 2);
  ASSERT_EQ(draw->data.size(), 2 * sizeof(Vertex));
  EXPECT_EQ(draw->Vertices<Vertex>()[0].x, 3.0f);
  EXPECT_EQ(draw->Vertices<Vertex>()[1].color, 0xFF00FF00u);
  EXPECT_EQ(GeTraceCount(GeCall::Finish), 1u);
}

// Each pixel drawn adds one to red, so a pixel's red counts its draws.
class ListOverflow : public getest::GeTest {
 protected:
  void SetUp() override {
    getest::GeTest::SetUp();
    sceGuFinish();
    GeHostSetListBytes(4096);
    sceGuStart(GU_DIRECT, gList);
    sceGuDisable(GU_TEXTURE_2D);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
    mWrapsBefore = GeHostListWraps();
  }
  void TearDown() override {
    sceGuFinish();
    GeHostSetListBytes(GU_LIST_BYTES);
    getest::GeTest::TearDown();
  }
  // One-pixel sprite at (x, y), in memory from the list.
  ColorVertex* Dot(int x, int y) {
    auto* v = static_cast<ColorVertex*>(sceGuGetMemory(2 * sizeof(ColorVertex)));
    if (!v) return nullptr;
    v[0] = {0x00000001, float(x), float(y), 0};
    v[1] = {0x00000001, float(x + 1), float(y + 1), 0};
    return v;
  }
  void Draw(ColorVertex* v) { sceGuDrawArray(GU_SPRITES, COLOR_VERTEX, 2, nullptr, v); }
  uint64_t mWrapsBefore = 0;
};

TEST_F(ListOverflow, AFullListIsDrawnAndRefilledWithNothingLost) {
  // 2000 draws of 32 bytes of vertices plus commands: many times the list.
  for (int i = 0; i < 2000; ++i) Draw(Dot(i % 400, i / 400));
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  EXPECT_GT(GeHostListWraps() - mWrapsBefore, 10u);
  int wrong = 0;
  for (int i = 0; i < 2000; ++i) wrong += (Pixel(i % 400, i / 400) & 0xFF) != 1;
  EXPECT_EQ(wrong, 0);
  sceGuStart(GU_DIRECT, gList);
}

TEST_F(ListOverflow, BlocksWaitingForTheirDrawSurviveRefills) {
  // Vertices handed out, then many refills, then drawn.
  ColorVertex* early = Dot(300, 100);
  for (int i = 0; i < 500; ++i) Draw(Dot(i % 200, 10 + i / 200));
  Draw(early);

  // Blocks from just before a refill, drawn (again) just after it while their
  // memory is still intact: kept until those draws have run.
  auto untilRefill = [&](int row) {
    const uint64_t wraps = GeHostListWraps();
    for (int i = 0; GeHostListWraps() == wraps; ++i) Draw(Dot(i % 200, row + i / 200));
  };
  untilRefill(30);
  for (int i = 0; i < 20; ++i) Draw(Dot(i, 35));
  ColorVertex* late = Dot(302, 100);
  ColorVertex* twice = Dot(301, 100);
  Draw(twice);
  untilRefill(40);
  Draw(late);
  Draw(twice);
  for (int j = 0; j < 500; ++j) Draw(Dot(j % 200, 60 + j / 200));
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  EXPECT_GT(GeHostListWraps() - mWrapsBefore, 5u);
  EXPECT_EQ(Pixel(300, 100) & 0xFF, 1u);
  EXPECT_EQ(Pixel(301, 100) & 0xFF, 2u);
  EXPECT_EQ(Pixel(302, 100) & 0xFF, 1u);
  sceGuStart(GU_DIRECT, gList);
}

TEST_F(ListOverflow, DrawsFindTheirVerticesWhereverTheyLie) {
  // Just before the draw; behind other commands; behind many other draws;
  // outside the list; in a list drawn from a copy (no list open).
  Draw(Dot(10, 200));
  ColorVertex* behindCommands = Dot(11, 200);
  for (int i = 0; i < 20; ++i) sceGuTexFlush();
  sceGuColor(0xFFFFFFFF);
  Draw(behindCommands);
  ColorVertex* farBack = Dot(12, 200);
  for (int i = 0; i < 60; ++i) Draw(Dot(i, 210));
  Draw(farBack);
  static ColorVertex outside[2] = {{0x00000001, 13, 200, 0}, {0x00000001, 14, 201, 0}};
  Draw(outside);
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  Draw(outside);  // no list open: drawn at once
  EXPECT_EQ(Pixel(10, 200) & 0xFF, 1u);
  EXPECT_EQ(Pixel(11, 200) & 0xFF, 1u);
  EXPECT_EQ(Pixel(12, 200) & 0xFF, 1u);
  EXPECT_EQ(Pixel(13, 200) & 0xFF, 2u);
  EXPECT_EQ(Pixel(59, 210) & 0xFF, 1u);
  sceGuStart(GU_DIRECT, gList);
}

TEST_F(ListOverflow, DrawsThatFollowEachOtherDrawEachPrimitiveOnce) {
  // Row 150: dots drawn one after another (batched), and every way a run of
  // them breaks: a state change, a block asked larger than drawn, a draw of a
  // trailing vertex that pairs with nothing, memory asked for but drawn later,
  // the same block drawn twice, and a draw of another primitive.
  for (int i = 0; i < 10; ++i) Draw(Dot(i, 150));
  sceGuColor(0xFFFFFFFF);
  Draw(Dot(10, 150));
  auto* big = static_cast<ColorVertex*>(sceGuGetMemory(4 * sizeof(ColorVertex)));
  ASSERT_NE(big, nullptr);
  big[0] = {0x00000001, 11, 150, 0};
  big[1] = {0x00000001, 12, 151, 0};
  Draw(big);
  Draw(Dot(12, 150));
  auto* odd = static_cast<ColorVertex*>(sceGuGetMemory(3 * sizeof(ColorVertex)));
  ASSERT_NE(odd, nullptr);
  odd[0] = {0x00000001, 13, 150, 0};
  odd[1] = {0x00000001, 14, 151, 0};
  odd[2] = {0x00000001, 30, 140, 0};  // would pair with the next draw's first vertex
  sceGuDrawArray(GU_SPRITES, COLOR_VERTEX, 3, nullptr, odd);
  Draw(Dot(40, 160));
  ColorVertex* later = Dot(15, 150);
  ColorVertex* now = Dot(16, 150);
  Draw(now);
  Draw(later);
  Draw(later);
  ColorVertex* points = Dot(17, 150);
  sceGuDrawArray(GU_POINTS, COLOR_VERTEX, 1, nullptr, points);
  Draw(Dot(18, 150));
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  const uint32_t expected[19] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 2, 1, 1, 1};
  for (int x = 0; x < 19; ++x) EXPECT_EQ(Pixel(x, 150) & 0xFF, expected[x]) << "x " << x;
  EXPECT_EQ(Pixel(40, 160) & 0xFF, 1u);
  EXPECT_EQ(Pixel(30, 145) & 0xFF, 0u);  // no sprite from the trailing vertex
  sceGuStart(GU_DIRECT, gList);
}

TEST_F(ListOverflow, BlocksCarvedInsideABatchSurviveRefills) {
  // Carved right after the dot before it: one drawn at once and again after
  // a refill, one drawn only after many refills.
  Draw(Dot(200, 120));
  ColorVertex* inside = Dot(201, 120);
  Draw(inside);
  ColorVertex* waiting = Dot(202, 120);
  sceGuTexFlush();
  const uint64_t wraps = GeHostListWraps();
  for (int i = 0; GeHostListWraps() == wraps; ++i) Draw(Dot(i % 100, 130 + i / 100));
  Draw(inside);
  for (int i = 0; i < 600; ++i) Draw(Dot(i % 100, 140 + i / 100));
  Draw(waiting);
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  EXPECT_GT(GeHostListWraps() - wraps, 3u);
  EXPECT_EQ(Pixel(200, 120) & 0xFF, 1u);
  EXPECT_EQ(Pixel(201, 120) & 0xFF, 2u);
  EXPECT_EQ(Pixel(202, 120) & 0xFF, 1u);
  sceGuStart(GU_DIRECT, gList);
}

TEST_F(ListOverflow, RequestsThatCanNeverFitGetNull) {
  EXPECT_EQ(sceGuGetMemory(8192), nullptr);
  EXPECT_EQ(sceGuGetMemory(-4), nullptr);
  void* fits = sceGuGetMemory(4000);
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fits) % 16, 0u);
  EXPECT_GE(static_cast<uint8_t*>(fits), reinterpret_cast<uint8_t*>(gList));
  EXPECT_LE(static_cast<uint8_t*>(fits) + 4000, reinterpret_cast<uint8_t*>(gList) + 4096);
  // The list still works afterwards.
  Draw(Dot(5, 5));
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  EXPECT_EQ(Pixel(5, 5) & 0xFF, 1u);
  sceGuStart(GU_DIRECT, gList);
}

using Buffers = getest::GeTest;

TEST_F(Buffers, SwapExchangesDrawAndDisplayBuffersAndShowsTheDrawnOne) {
  sceGuDisplay(GU_TRUE);
  getest::GeTest::Clear(0xFF0000FF);
  sceGuFinish();
  EXPECT_EQ(sceGuSwapBuffers(), reinterpret_cast<void*>(0x88000));
  void* shown = nullptr;
  int width = 0, format = -1;
  sceDisplayGetFrameBuf(&shown, &width, &format, 0);
  EXPECT_EQ(shown, sceGeEdramGetAddr());
  EXPECT_EQ(width, 512);
  EXPECT_EQ(format, PSP_DISPLAY_PIXEL_FORMAT_8888);

  // The next list draws into the other buffer.
  sceGuStart(GU_DIRECT, gList);
  getest::GeTest::Clear(0xFF00FF00);
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  const auto* vram = static_cast<const uint32_t*>(sceGeEdramGetAddr());
  EXPECT_EQ(vram[0], 0xFF0000FFu);
  EXPECT_EQ(vram[0x88000 / 4], 0xFF00FF00u);
  EXPECT_EQ(sceGuSwapBuffers(), nullptr);
  sceDisplayGetFrameBuf(&shown, &width, &format, 0);
  EXPECT_EQ(shown, static_cast<uint8_t*>(sceGeEdramGetAddr()) + 0x88000);
  sceGuStart(GU_DIRECT, gList);
}

TEST_F(Buffers, ABufferReachingPastVideoMemoryIsCutNotOverrun) {
  // 272 rows of 512 pixels from 0x1F0000 would end far past the 2 MiB: 32
  // rows fit, the last one ending at 0x1FFF80.
  auto* vram = static_cast<uint32_t*>(sceGeEdramGetAddr());
  std::memset(vram + 0x1F0000 / 4, 0, 0x10000);
  sceGuDrawBuffer(GU_PSM_8888, reinterpret_cast<void*>(0x1F0000), 512);
  getest::GeTest::Clear(0xFFFFFFFF);
  FillRect(0, 0, 480, 272, 0xFFFFFFFF);
  sceGuFinish();
  sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
  EXPECT_EQ(vram[0x1FFF7C / 4], 0xFFFFFFFFu) << "the last row that fits is drawn";
  EXPECT_EQ(vram[0x1FFF80 / 4], 0u) << "nothing beyond the drawing region";
  sceGuStart(GU_DIRECT, gList);
}

}  // namespace
