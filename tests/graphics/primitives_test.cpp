// Primitives: the exact vertex list and draw frame of every operation, then
// the pixels the shapes cover on screen.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/gu.h"
#include "platform/common/ge/ge_trace.h"

namespace {

// The vertex type every shape here must send: 8888 colour plus float x, y, z, marked with
// GU_TRANSFORM_2D so the positions are screen pixels and no matrix applies. The vertex-list test
// checks it against the DrawArray call's second argument.
constexpr int COLOR_VTYPE = GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;
// The colour used for most shapes. It differs from CLEAR, so the coverage tests can tell a lit
// pixel from an unlit one by comparing against CLEAR alone.
constexpr PixelColor C = 0xFF336699;

// A rim point at whole degrees, worked out in double precision.
KColorVertex Rim(double cx, double cy, double r, double degrees, PixelColor color = C) {
  // Degrees are turned into radians in double and rounded to float only on return, so the expected
  // value stays within the 1e-3 tolerance. For example, Rim(50, 50, 10, 28) gives about (58.83,
  // 54.69), with z = 0.
  const double a = degrees * M_PI / 180.0;
  return {color, float(cx + r * std::cos(a)), float(cy + r * std::sin(a)), 0};
}

// One case of the vertex-list test: the primitive and vertex count the draw must send, plus a few
// vertices checked in full. The other vertices only have their z checked.
struct PrimitiveCase {
  const char* name;
  std::function<void(KRenderer*)> draw;
  int prim;
  int count;
  std::vector<std::pair<int, KColorVertex>> spots;  // vertex index and what it must be
};

class PrimitivesTest : public RendererTest {
 protected:
  // Recording is stopped before the base tear-down destroys the renderer, whatever state the test
  // left the recorder in.
  void TearDown() override {
    GeTraceStop();
    RendererTest::TearDown();
  }

  // Runs draw inside one frame, with the call recorder on around draw alone.
  void RecordDraw(const std::function<void(KRenderer*)>& draw) {
    // BeginScene runs before recording starts and EndScene after it stops, so GeTraceEvents holds
    // only the draw's own calls. This is what lets the vertex-list test demand an exact call
    // sequence.
    mRenderer->BeginScene();
    GeTraceStart();
    draw(mRenderer);
    GeTraceStop();
    mRenderer->EndScene();
  }
};

TEST_F(PrimitivesTest, VertexListsAndDrawFrame) {
  // The arrays are static so the capture-less lambdas in the case tables can use them.
  static const float xs3[3] = {10, 50, 30}, ys3[3] = {10, 12, 40};
  // The low bytes 1 to 4 make the corner order visible. The spots expect 1, 2, 4, 3: the
  // gradient's corners rearranged into strip order.
  static const PixelColor corners[4] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};
  // Worked cases. DrawRect(10, 20, 30, 40) closes a 5-point strip (10,20) (10,60) (40,60) (40,20)
  // (10,20). On the 3-4-5 slope, thickness 5 offsets each end by (4, -3) on either side, so the
  // band is twice the thickness across. A regular polygon of size 20 has its corners at radius 10,
  // with angles stepping downward. The circle's vertex i sits at 361 - 2i degrees: 182 vertices
  // are the centre, 180 rim points and the closing repeat of 359. FillRoundRect runs the same
  // angles over four arcs of 45 points, centred at (110,10), (10,10), (10,60) and (110,60),
  // starting from (110,10).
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
    RecordDraw(c.draw);

    // The frame around the draw: texturing off, smooth, white material; on again after.
    std::vector<GeCall> calls;
    // Memory requests are left out; only state changes and the draw are compared.
    for (const GeTraceEvent& e : GeTraceEvents()) {
      if (e.call != GeCall::GetMemory) calls.push_back(e.call);
    }
    // An ASSERT, because the GeTraceFind results below are dereferenced. With each call appearing
    // once, each find is unambiguous.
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
    // The recorded data must be exactly count vertices long before Vertices is read by index.
    ASSERT_EQ(draw->data.size(), size_t(c.count) * sizeof(KColorVertex));
    const KColorVertex* v = draw->Vertices<KColorVertex>();
    for (const auto& [index, want] : c.spots) {
      SCOPED_TRACE("vertex " + std::to_string(index));
      EXPECT_EQ(v[index].color, want.color);
      EXPECT_NEAR(v[index].x, want.x, 1e-3);
      EXPECT_NEAR(v[index].y, want.y, 1e-3);
      EXPECT_EQ(v[index].z, 0.0f);
    }
    // Every vertex must have z = 0, not only the spots.
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(v[i].z, 0.0f);
  }
}

// The corner circles sit r inside the outer bounds, so FillRoundRect(0, 0, 100, 50, 10) reaches
// 0..120 by 0..70.
TEST_F(PrimitivesTest, FillRoundRectSpansTheBoxPlusTwiceTheRadius) {
  RecordDraw([](KRenderer* r) { r->FillRoundRect(0, 0, 100, 50, 10, C); });
  const GeTraceEvent* draw = GeTraceFind(GeCall::DrawArray);
  ASSERT_NE(draw, nullptr);
  const KColorVertex* v = draw->Vertices<KColorVertex>();
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  // The loop starts at 1 to skip the fan centre and measure rim points only.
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

// A 50-row box must give one GU_LINES draw per row, in row order. Row g < r is inset by r -
// sqrt(r² - (r - g)²); row g > 40 by r - sqrt(r² - (g - 40)²). Row 1 is inset 10 - sqrt(19), about
// 5.64, so it spans x 10.64 to 99.36.
TEST_F(PrimitivesTest, FillRoundRectLinesDrawsOneInsetLinePerRow) {
  RecordDraw([](KRenderer* r) { r->FillRoundRectLines(5, 7, 100, 50, 10, C); });
  std::vector<const GeTraceEvent*> lines;
  for (const GeTraceEvent& e : GeTraceEvents()) {
    if (e.call == GeCall::DrawArray) lines.push_back(&e);
  }
  // An ASSERT, so indexing lines up to row 49 stays in range.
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
    // Both ends of each line sit on y = 7 + row.
    EXPECT_EQ(v[0].y, 7.0f + row.row);
    EXPECT_EQ(v[1].y, 7.0f + row.row);
  }
}

// Each degenerate input must send neither a DrawArray nor the Disable that opens the draw frame,
// so the whole frame is skipped. The 1 << 28 case passes one-element arrays, so nothing may be
// read or sent for it.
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
    RecordDraw(c.draw);
    EXPECT_EQ(GeTraceCount(GeCall::DrawArray), 0u);
    EXPECT_EQ(GeTraceCount(GeCall::Disable), 0u);
  }
}

// Coverage of the shapes on screen. A pixel belongs to a filled shape when
// its centre (x + 0.5, y + 0.5) lies inside; a centre right on an edge may
// fall either way, so the tables mark a thin band along every edge "either".
enum Cover { UNLIT, LIT, EITHER };

// expect maps a pixel centre to LIT, UNLIT or EITHER.
struct CoverCase {
  const char* name;
  std::function<void(KRenderer*)> draw;
  std::function<Cover(double cx, double cy)> expect;  // by pixel centre
};

// For example, a circle pixel whose centre lies 9.97 from the centre of radius 10 has inside =
// 0.03. That is below the 0.05 margin, so it may go either way.
Cover Band(double inside, double margin) {  // inside > 0 within the shape
  if (inside > margin) return LIT;
  if (inside < -margin) return UNLIT;
  return EITHER;
}

// Signed distance into a rounded rectangle (positive inside).
double IntoRoundRect(double cx, double cy, double x0, double y0, double x1, double y1, double r) {
  // q is how far the point lies beyond the box shrunk by r on each side. The hypot term covers
  // corner regions, and the min term gives a negative distance when the point is within the shrunk
  // box.
  const double qx = std::abs(cx - (x0 + x1) / 2) - ((x1 - x0) / 2 - r);
  const double qy = std::abs(cy - (y0 + y1) / 2) - ((y1 - y0) / 2 - r);
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
  // Example, for the box 10..130 x 10..80 with r = 10. The centre (70,45) has qx = -50 and qy =
  // -25, so outside = -25 and the result is 35, its distance to the top and bottom edges. The
  // point (10,10) gives -4.14, outside the rounded corner.
  return r - outside;
}

constexpr PixelColor CLEAR = 0xFF000000;

TEST_F(PrimitivesTest, ShapesCoverTheirPixels) {
  const CoverCase cases[] = {
      {"FillRect: columns 10..73, rows 20..35", [](KRenderer* r) { r->FillRect(10, 20, 64, 16, C); },
       [](double cx, double cy) { return cx > 10 && cx < 74 && cy > 20 && cy < 36 ? LIT : UNLIT; }},
      {"diamond of FillRegularPolygon (4 corners, size 20)",
       [](KRenderer* r) { r->FillRegularPolygon(100, 100, 20, 0, 4, C); },
       [](double cx, double cy) { return Band(10 - (std::abs(cx - 100) + std::abs(cy - 100)), 0.01); }},
      {"thick line band along x: rows 97..102", [](KRenderer* r) { r->DrawThickLine(100, 100, 140, 100, 3, C); },
       [](double cx, double cy) { return cx > 100 && cx < 140 && cy > 97 && cy < 103 ? LIT : UNLIT; }},
      {"thick diagonal line band, 8 across", [](KRenderer* r) { r->DrawThickLine(100, 100, 160, 160, 4, C); },
       [](double cx, double cy) {
         // The coordinates are rotated onto the diagonal. The band is lit where across is under 4
         // (thickness 4 on each side, so 8 wide) and along lies in 0..60·sqrt(2), the line's
         // length.
         const double along = ((cx - 100) + (cy - 100)) / std::sqrt(2.0);
         const double across = std::abs((cx - 100) - (cy - 100)) / std::sqrt(2.0);
         return Band(std::min({4 - across, along, 60 * std::sqrt(2.0) - along}), 0.01);
       }},
      {"FillCircle of radius 10", [](KRenderer* r) { r->FillCircle(200, 136, 10, C); },
       [](double cx, double cy) { return Band(10 - std::hypot(cx - 200, cy - 136), 0.05); }},
      {"FillRoundRect spans 10..130 x 10..80", [](KRenderer* r) { r->FillRoundRect(10, 10, 100, 50, 10, C); },
       [](double cx, double cy) { return Band(IntoRoundRect(cx, cy, 10, 10, 130, 80, 10), 0.05); }},
      {"FillRoundRectLines fills 10..110 x rows 10..59",
       [](KRenderer* r) { r->FillRoundRectLines(10, 10, 100, 50, 10, C); },
       [](double cx, double cy) {
         // Rows 10..59 are the only ones drawn.
         if (cy < 10 || cy > 60) return UNLIT;
         // Each row is a line from the pixel of its start up to, not
         // including, the pixel of its end.
         const double g = std::floor(cy) - 10, r = 10;
         double inset = 0;
         if (g < r) inset = r - std::sqrt(r * r - (r - g) * (r - g));
         // This mirrors the inset of the rows in the bottom corners, as checked in the line-list
         // test.
         if (g > 50 - r) inset = r - std::sqrt(r * r - (g - 40) * (g - 40));
         // For example, row g = 1 (cy 11.5) has inset 5.64, so first = 15 and end = 104: columns
         // 15..103 are lit.
         const double first = std::floor(10 + inset), end = std::floor(110 - inset);
         return std::floor(cx) >= first && std::floor(cx) < end ? LIT : UNLIT;
       }},
      {"PlotPixel lights the pixel holding the point", [](KRenderer* r) { r->PlotPixel(50.7f, 60.2f, C); },
       [](double cx, double cy) { return cx == 50.5 && cy == 60.5 ? LIT : UNLIT; }},
      {"DrawLine leaves its end pixel out", [](KRenderer* r) { r->DrawLine(10, 20, 30, 20, C); },
       [](double cx, double cy) { return cy == 20.5 && cx > 10 && cx < 30 ? LIT : UNLIT; }},
      {"DrawRect draws the whole closed outline", [](KRenderer* r) { r->DrawRect(200, 200, 20, 10, C); },
       [](double cx, double cy) {
         // The box 200..220 by 200..210 is inclusive, so both end columns and end rows of the
         // outline are lit.
         const int x = int(cx), y = int(cy);
         const bool inBox = x >= 200 && x <= 220 && y >= 200 && y <= 210;
         return inBox && (x == 200 || x == 220 || y == 200 || y == 210) ? LIT : UNLIT;
       }},
  };
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    mRenderer->BeginScene();
    mRenderer->ClearScreen(CLEAR);
    c.draw(mRenderer);
    mRenderer->EndScene();
    const ShownFrame frame = ShownFrame::Get();
    ASSERT_NE(frame.pixels, nullptr);
    int wrong = 0, lit = 0;
    for (int y = 0; y < 272; ++y) {
      for (int x = 0; x < 480; ++x) {
        const PixelColor p = frame.At(x, y);
        // Any pixel not CLEAR counts as lit, and each lit pixel must be exactly C, so no blended
        // or shaded edge pixels are accepted.
        const bool isLit = p != CLEAR;
        lit += isLit;
        if (isLit) {
          EXPECT_EQ(p, C) << x << ", " << y;
        }
        const Cover want = c.expect(x + 0.5, y + 0.5);
        // EITHER pixels are never judged. wrong counts every mismatch, but only the first five are
        // reported individually.
        if (want != EITHER && isLit != (want == LIT) && wrong++ < 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (isLit ? "lit" : "unlit");
        }
      }
    }
    EXPECT_EQ(wrong, 0);
    // This also fails a shape that lights nothing at all.
    EXPECT_GT(lit, 0);
  }
}

// The radius-20 ring is checked two ways: each lit pixel lies within 1 of the radius, and each of
// 72 five-degree sectors holds a lit pixel, so any gap in the ring fails.
TEST_F(PrimitivesTest, DrawCircleIsAClosedRing) {
  mRenderer->BeginScene();
  mRenderer->ClearScreen(CLEAR);
  mRenderer->DrawCircle(240, 136, 20, C);
  mRenderer->EndScene();
  const ShownFrame frame = ShownFrame::Get();
  ASSERT_NE(frame.pixels, nullptr);
  std::vector<bool> sector(72, false);  // every 5 degrees has a lit pixel
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) {
      if (frame.At(x, y) == CLEAR) continue;
      const double dx = x + 0.5 - 240, dy = y + 0.5 - 136;
      const double d = std::hypot(dx, dy);
      EXPECT_NEAR(d, 20, 1.0) << x << ", " << y;
      double a = std::atan2(dy, dx) * 180 / M_PI;
      // atan2 gives -180..180; shifting into 0..360 lets a/5 index 0..71. For example, 357.3
      // degrees falls in sector 71.
      if (a < 0) a += 360;
      sector[int(a / 5) % 72] = true;
    }
  }
  for (int i = 0; i < 72; ++i) EXPECT_TRUE(sector[i]) << "no ring near " << i * 5 << " degrees";
}

TEST_F(PrimitivesTest, GradientCornersTakeTheirColours) {
  // colours: top-left, bottom-left, bottom-right, top-right
  const PixelColor colors[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  mRenderer->BeginScene();
  mRenderer->ClearScreen(CLEAR);
  mRenderer->FillGradientRect(100, 100, 64, 64, colors);
  mRenderer->EndScene();
  const ShownFrame frame = ShownFrame::Get();
  ASSERT_NE(frame.pixels, nullptr);
  const struct {
    int x, y;
    PixelColor want;
  } corners[] = {{100, 100, colors[0]}, {100, 163, colors[1]}, {163, 163, colors[2]}, {163, 100, colors[3]}};
  for (const auto& c : corners) {
    const PixelColor got = frame.At(c.x, c.y);
    // Only the three colour bytes are compared; the top byte is not.
    for (int shift : {0, 8, 16}) {
      EXPECT_NEAR(int(got >> shift & 0xFF), int(c.want >> shift & 0xFF), 8) << c.x << ", " << c.y;
    }
  }
  // Along the top edge red fades to white: green rises steadily.
  int last = -1;
  // Green is 0 in colors[0] and 0xFF in colors[3], so sampling every 7 columns must show a strict
  // rise.
  for (int x = 100; x < 164; x += 7) {
    const int green = frame.At(x, 100) >> 8 & 0xFF;
    EXPECT_GT(green, last);
    last = green;
  }
}

// FillCircle disables texturing in between. The second quad only shows its texels if texturing is
// enabled again after the circle.
TEST_F(PrimitivesTest, TheNextQuadDrawsTexturedAgain) {
  KTexture* texture = mRenderer->CreateTexture(8, 8, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(texture, nullptr);
  std::vector<PixelColor> pixels(64, 0xFF030201);
  texture->UpdatePixels(0, 0, 8, 8, pixels.data());
  KQuad quad(texture, 0, 0, 8, 8);
  mRenderer->BeginScene();
  mRenderer->ClearScreen(CLEAR);
  mRenderer->RenderQuad(&quad, 10, 10, 0, 1, 1);  // sends texture and function first
  mRenderer->FillCircle(100, 100, 5, C);
  mRenderer->RenderQuad(&quad, 20, 10, 0, 1, 1);  // cached: nothing re-sent
  mRenderer->EndScene();
  const ShownFrame frame = ShownFrame::Get();
  ASSERT_NE(frame.pixels, nullptr);
  // (23,13) lies inside the second quad (20..27 by 10..17) and outside the first, so it tests the
  // second quad alone.
  EXPECT_EQ(frame.At(23, 13), 0xFF030201u);
  delete texture;
}

}  // namespace
