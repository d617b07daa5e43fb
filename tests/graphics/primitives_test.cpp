// Primitives: the exact vertex list and draw frame of every operation, then
// the pixels the shapes cover on screen.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/gu.h"
#include "platform/host/ge/ge_trace.h"

namespace {

constexpr int COLOR_VTYPE = GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;
constexpr PixelColor C = 0xFF336699;

// A rim point at whole degrees, worked out in double precision.
KColorVertex Rim(double cx, double cy, double r, double degrees, PixelColor color = C) {
  const double a = degrees * M_PI / 180.0;
  return {color, float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), 0};
}

struct PrimitiveCase {
  const char* name;
  std::function<void(KRenderer*)> draw;
  int prim;
  int count;
  std::vector<std::pair<int, KColorVertex>> spots;  // vertex index and what it must be
};

class PrimitivesTest : public RendererTest {
 protected:
  void TearDown() override {
    GeTraceStop();
    RendererTest::TearDown();
  }
};

TEST_F(PrimitivesTest, VertexListsAndDrawFrame) {
  static const float xs3[3] = {10, 50, 30}, ys3[3] = {10, 12, 40};
  static const PixelColor corners[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  const PrimitiveCase cases[] = {
      {"PlotPixel", [](KRenderer* r) { r->PlotPixel(3.5f, 4, C); }, GU_POINTS, 1, {{0, {C, 3.5f, 4, 0}}}},
      {"PlotPixels", [](KRenderer* r) { r->PlotPixels(xs3, ys3, 3, C); }, GU_POINTS, 3,
       {{0, {C, 10, 10, 0}}, {1, {C, 50, 12, 0}}, {2, {C, 30, 40, 0}}}},
      {"DrawLine", [](KRenderer* r) { r->DrawLine(1, 2, 3, 4, C); }, GU_LINES, 2,
       {{0, {C, 1, 2, 0}}, {1, {C, 3, 4, 0}}}},
      {"DrawRect", [](KRenderer* r) { r->DrawRect(10, 20, 30, 40, C); }, GU_LINE_STRIP, 5,
       {{0, {C, 10, 20, 0}}, {1, {C, 10, 60, 0}}, {2, {C, 40, 60, 0}}, {3, {C, 40, 20, 0}}, {4, {C, 10, 20, 0}}}},
      {"FillRect", [](KRenderer* r) { r->FillRect(10, 20, 30, 40, C); }, GU_SPRITES, 2,
       {{0, {C, 10, 20, 0}}, {1, {C, 40, 60, 0}}}},
      {"FillGradientRect: corners in quad strip order",
       [](KRenderer* r) { r->FillGradientRect(10, 20, 30, 40, corners); }, GU_TRIANGLE_STRIP, 4,
       {{0, {0xFF000001, 10, 20, 0}}, {1, {0xFF000002, 10, 60, 0}}, {2, {0xFF000004, 40, 20, 0}},
        {3, {0xFF000003, 40, 60, 0}}}},
      {"DrawPolygon closes on its first point", [](KRenderer* r) { r->DrawPolygon(xs3, ys3, 3, C); },
       GU_LINE_STRIP, 4, {{0, {C, 10, 10, 0}}, {2, {C, 30, 40, 0}}, {3, {C, 10, 10, 0}}}},
      {"FillPolygon", [](KRenderer* r) { r->FillPolygon(xs3, ys3, 3, C); }, GU_TRIANGLE_FAN, 3,
       {{0, {C, 10, 10, 0}}, {1, {C, 50, 12, 0}}, {2, {C, 30, 40, 0}}}},
      {"DrawThickLine along x: the band from y - 2 to y + 2",
       [](KRenderer* r) { r->DrawThickLine(0, 0, 10, 0, 2, C); }, GU_TRIANGLE_FAN, 4,
       {{0, {C, 0, -2, 0}}, {1, {C, 0, 2, 0}}, {2, {C, 10, 2, 0}}, {3, {C, 10, -2, 0}}}},
      {"DrawThickLine on a 3-4-5 slope", [](KRenderer* r) { r->DrawThickLine(0, 0, 3, 4, 5, C); },
       GU_TRIANGLE_FAN, 4, {{0, {C, 4, -3, 0}}, {1, {C, -4, 3, 0}}, {2, {C, -1, 7, 0}}, {3, {C, 7, 1, 0}}}},
      {"FillRegularPolygon: a diamond from 0 degrees",
       [](KRenderer* r) { r->FillRegularPolygon(100, 100, 20, 0, 4, C); }, GU_TRIANGLE_FAN, 6,
       {{0, {C, 100, 100, 0}}, {1, {C, 110, 100, 0}}, {2, {C, 100, 90, 0}}, {3, {C, 90, 100, 0}},
        {4, {C, 100, 110, 0}}, {5, {C, 110, 100, 0}}}},
      {"FillRegularPolygon: corners on whole degrees, 28 then 268 then 148",
       [](KRenderer* r) { r->FillRegularPolygon(50, 50, 20, 0.5f, 3, C); }, GU_TRIANGLE_FAN, 5,
       {{1, Rim(50, 50, 10, 28)}, {2, Rim(50, 50, 10, 268)}, {3, Rim(50, 50, 10, 148)}, {4, Rim(50, 50, 10, 28)}}},
      {"DrawRegularPolygon: the same corners without the centre",
       [](KRenderer* r) { r->DrawRegularPolygon(100, 100, 20, 0, 4, C); }, GU_LINE_STRIP, 5,
       {{0, {C, 110, 100, 0}}, {1, {C, 100, 90, 0}}, {3, {C, 100, 110, 0}}, {4, {C, 110, 100, 0}}}},
      {"FillCircle: centre, 359 down to 1, then 359 again", [](KRenderer* r) { r->FillCircle(50, 60, 10, C); },
       GU_TRIANGLE_FAN, 182,
       {{0, {C, 50, 60, 0}}, {1, Rim(50, 60, 10, 359)}, {2, Rim(50, 60, 10, 357)}, {90, Rim(50, 60, 10, 181)},
        {180, Rim(50, 60, 10, 1)}, {181, Rim(50, 60, 10, 359)}}},
      {"FillCircle of radius 0 collapses on its centre", [](KRenderer* r) { r->FillCircle(50, 60, 0, C); },
       GU_TRIANGLE_FAN, 182, {{1, {C, 50, 60, 0}}, {100, {C, 50, 60, 0}}, {181, {C, 50, 60, 0}}}},
      {"DrawCircle: a closed ring", [](KRenderer* r) { r->DrawCircle(50, 60, 10, C); }, GU_LINE_STRIP, 181,
       {{0, Rim(50, 60, 10, 359)}, {179, Rim(50, 60, 10, 1)}, {180, Rim(50, 60, 10, 359)}}},
      {"FillRoundRect: four corner circles outside the box",
       [](KRenderer* r) { r->FillRoundRect(0, 0, 100, 50, 10, C); }, GU_TRIANGLE_FAN, 182,
       {{0, {C, 110, 10, 0}},
        {1, Rim(110, 10, 10, 359)},
        {45, Rim(110, 10, 10, 271)},
        {46, Rim(10, 10, 10, 269)},
        {90, Rim(10, 10, 10, 181)},
        {91, Rim(10, 60, 10, 179)},
        {135, Rim(10, 60, 10, 91)},
        {136, Rim(110, 60, 10, 89)},
        {180, Rim(110, 60, 10, 1)},
        {181, Rim(110, 10, 10, 359)}}},
  };
  for (const PrimitiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    mRenderer->BeginScene();
    GeTraceStart();
    c.draw(mRenderer);
    GeTraceStop();
    mRenderer->EndScene();

    // The frame around the draw: texturing off, smooth, white material; on again after.
    std::vector<GeCall> calls;
    for (const GeTraceEvent& e : GeTraceEvents()) {
      if (e.call != GeCall::GetMemory) calls.push_back(e.call);
    }
    ASSERT_EQ(calls, (std::vector<GeCall>{GeCall::Disable, GeCall::ShadeModel, GeCall::AmbientColor,
                                          GeCall::DrawArray, GeCall::Enable}));
    EXPECT_EQ(GeTraceFind(GeCall::Disable)->args[0], GU_TEXTURE_2D);
    EXPECT_EQ(GeTraceFind(GeCall::ShadeModel)->args[0], GU_SMOOTH);
    EXPECT_EQ(static_cast<unsigned>(GeTraceFind(GeCall::AmbientColor)->args[0]), 0xFFFFFFFFu);
    EXPECT_EQ(GeTraceFind(GeCall::Enable)->args[0], GU_TEXTURE_2D);

    const GeTraceEvent* draw = GeTraceFind(GeCall::DrawArray);
    EXPECT_EQ(draw->args[0], c.prim);
    EXPECT_EQ(draw->args[1], COLOR_VTYPE);
    ASSERT_EQ(draw->args[2], c.count);
    ASSERT_EQ(draw->data.size(), size_t(c.count) * sizeof(KColorVertex));
    const KColorVertex* v = draw->Vertices<KColorVertex>();
    for (const auto& [index, want] : c.spots) {
      SCOPED_TRACE("vertex " + std::to_string(index));
      EXPECT_EQ(v[index].color, want.color);
      EXPECT_NEAR(v[index].x, want.x, 1e-3);
      EXPECT_NEAR(v[index].y, want.y, 1e-3);
      EXPECT_EQ(v[index].z, 0.0f);
    }
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(v[i].z, 0.0f);
  }
}

TEST_F(PrimitivesTest, FillRoundRectSpansTheBoxPlusTwiceTheRadius) {
  mRenderer->BeginScene();
  GeTraceStart();
  mRenderer->FillRoundRect(0, 0, 100, 50, 10, C);
  GeTraceStop();
  mRenderer->EndScene();
  const GeTraceEvent* draw = GeTraceFind(GeCall::DrawArray);
  ASSERT_NE(draw, nullptr);
  const KColorVertex* v = draw->Vertices<KColorVertex>();
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (int i = 1; i < draw->args[2]; ++i) {
    minX = std::min(minX, v[i].x);
    maxX = std::max(maxX, v[i].x);
    minY = std::min(minY, v[i].y);
    maxY = std::max(maxY, v[i].y);
  }
  EXPECT_NEAR(minX, 0, 0.01);
  EXPECT_NEAR(maxX, 120, 0.01);
  EXPECT_NEAR(minY, 0, 0.01);
  EXPECT_NEAR(maxY, 70, 0.01);
}

TEST_F(PrimitivesTest, FillRoundRectLinesDrawsOneInsetLinePerRow) {
  mRenderer->BeginScene();
  GeTraceStart();
  mRenderer->FillRoundRectLines(5, 7, 100, 50, 10, C);
  GeTraceStop();
  mRenderer->EndScene();
  std::vector<const GeTraceEvent*> lines;
  for (const GeTraceEvent& e : GeTraceEvents()) {
    if (e.call == GeCall::DrawArray) lines.push_back(&e);
  }
  ASSERT_EQ(lines.size(), 50u);
  const struct {
    int row;
    double inset;
  } rows[] = {
      {0, 10.0},                            // r - sqrt(r^2 - r^2)
      {1, 10.0 - std::sqrt(100.0 - 81.0)},  // (r - g) = 9
      {9, 10.0 - std::sqrt(99.0)},
      {10, 0.0},
      {25, 0.0},
      {40, 0.0},  // not below height - r yet
      {41, 10.0 - std::sqrt(99.0)},
      {49, 10.0 - std::sqrt(19.0)},  // 9 rows into the bottom corners
  };
  for (const auto& row : rows) {
    SCOPED_TRACE("row " + std::to_string(row.row));
    const GeTraceEvent* line = lines[row.row];
    EXPECT_EQ(line->args[0], GU_LINES);
    const KColorVertex* v = line->Vertices<KColorVertex>();
    EXPECT_NEAR(v[0].x, 5 + row.inset, 1e-4);
    EXPECT_NEAR(v[1].x, 105 - row.inset, 1e-4);
    EXPECT_EQ(v[0].y, 7.0f + row.row);
    EXPECT_EQ(v[1].y, 7.0f + row.row);
  }
}

TEST_F(PrimitivesTest, NothingToDrawSendsNothing) {
  static const float xs[1] = {1}, ys[1] = {2};
  const struct {
    const char* name;
    std::function<void(KRenderer*)> draw;
  } cases[] = {
      {"thick line of zero length", [](KRenderer* r) { r->DrawThickLine(5, 5, 5, 5, 3, C); }},
      {"no points", [](KRenderer* r) { r->PlotPixels(xs, ys, 0, C); }},
      {"polygon outline of no points", [](KRenderer* r) { r->DrawPolygon(xs, ys, 0, C); }},
      {"filled polygon of negative count", [](KRenderer* r) { r->FillPolygon(xs, ys, -4, C); }},
      {"regular polygon of no corners", [](KRenderer* r) { r->FillRegularPolygon(5, 5, 10, 0, 0, C); }},
      {"regular outline of no corners", [](KRenderer* r) { r->DrawRegularPolygon(5, 5, 10, 0, 0, C); }},
      {"more points than any list holds", [](KRenderer* r) { r->PlotPixels(xs, ys, 1 << 28, C); }},
      {"rounded lines of no height", [](KRenderer* r) { r->FillRoundRectLines(5, 5, 10, 0, 3, C); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mRenderer->BeginScene();
    GeTraceStart();
    c.draw(mRenderer);
    GeTraceStop();
    mRenderer->EndScene();
    EXPECT_EQ(GeTraceCount(GeCall::DrawArray), 0u);
    EXPECT_EQ(GeTraceCount(GeCall::Disable), 0u);
  }
}

}  // namespace
