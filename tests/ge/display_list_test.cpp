// Display list recording, the call recorder and list overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ge.h"
#include "platform/gu.h"
#include "platform/gum.h"
#include "platform/host/ge/ge_host.h"
#include "platform/host/ge/ge_trace.h"

namespace {

struct Vertex {
  float u, v;
  uint32_t color;
  float x, y, z;
};
constexpr int VERTEX_TYPE = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;

alignas(16) uint32_t gList[GU_LIST_BYTES / 4];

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

}  // namespace
