// Rasterisation rules: which pixels each primitive covers, that shared edges
// are drawn once, and that unscaled texels land on pixels one to one.
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/common/ge/processor.h"
#include "tests/ge/ge_fixture.h"

namespace getest {
namespace {

constexpr uint32_t ONE_COUNT = 0x01010101;

class Raster : public GeTest {
 protected:
  // Every pixel drawn adds one to each channel, so a pixel's red value
  // counts how many times it was covered.
  void CountCoverage() {
    Clear(0);
    sceGuDisable(GU_TEXTURE_2D);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
  }

  struct Coverage {
    int once = 0, more = 0;
  };
  Coverage Count() {
    Coverage c;
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        const uint32_t r = Pixel(x, y) & 0xFF;
        c.once += r == 1;
        c.more += r > 1;
      }
    return c;
  }

  // A quad cut into strips at most 64 texels wide, turned about (x, y),
  // exactly as the renderer sends it.
  void StripQuad(float x, float y, float texels, float height, float scale, float angle, uint32_t color) {
    const float c = std::cos(angle), s = std::sin(angle);
    auto turn = [&](float px, float py, float* ox, float* oy) {
      if (angle == 0.0f) {
        *ox = px;
        *oy = py;
        return;
      }
      *ox = x + c * (px - x) - s * (py - y);
      *oy = y + s * (px - x) + c * (py - y);
    };
    float sx = x;
    for (float ua = 0;;) {
      const bool full = ua + 64 < texels;
      const float ub = full ? ua + 64 : texels;
      const float w = scale * (ub - ua);
      float xs[4], ys[4];
      turn(sx, y, &xs[0], &ys[0]);
      turn(sx, y + height * scale, &xs[1], &ys[1]);
      turn(sx + w, y, &xs[2], &ys[2]);
      turn(sx + w, y + height * scale, &xs[3], &ys[3]);
      DrawArray<TexVertex>(GU_TRIANGLE_STRIP, TEX_VERTEX,
                           {{ua, 0, color, xs[0], ys[0], 0},
                            {ua, height, color, xs[1], ys[1], 0},
                            {ub, 0, color, xs[2], ys[2], 0},
                            {ub, height, color, xs[3], ys[3], 0}});
      if (!full) break;
      ua = ub;
      sx += w;
    }
  }
};

TEST_F(Raster, UnscaledQuadReproducesTexelsForEveryLayoutAndFilter) {
  std::vector<uint32_t> texels(32 * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) texels[y * 32 + x] = 0xFF000000u | (x * 8) | (y * 16) << 8 | ((x ^ y) * 7) << 16;
  struct Case {
    bool swizzled;
    int filter;
    float u0, v0;  // source rectangle corner in texels
  };
  const Case cases[] = {
      {false, GU_NEAREST, 0, 0}, {true, GU_NEAREST, 0, 0}, {false, GU_LINEAR, 0, 0},
      {true, GU_LINEAR, 0, 0},   {true, GU_LINEAR, 5, 3},  {true, GU_NEAREST, 7, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "swizzled " << c.swizzled << " filter " << c.filter << " from " << c.u0 << ","
                                    << c.v0);
    Clear(0xFF123456);
    SetTexture(texels, 32, 16, c.swizzled);
    sceGuTexFilter(c.filter, c.filter);
    Quad(100, 50, 20, 6, c.u0, c.v0, c.u0 + 20, c.v0 + 6);
    Flush();
    int wrong = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 20; ++x)
        wrong += Pixel(100 + x, 50 + y) != texels[(y + static_cast<int>(c.v0)) * 32 + x + static_cast<int>(c.u0)];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(CountNot(99, 49, 121, 57, 0xFF123456), 20 * 6) << "nothing drawn around the quad";
  }
}

TEST_F(Raster, HalfTransparentQuadInStripsBlendsEveryPixelExactlyOnce) {
  // 200 texels wide: strips of 64, 64, 64 and 8 texels. Half-transparent
  // white over opaque black gives 0xBF808080 once, other values twice.
  std::vector<uint32_t> texels(256 * 16, 0x80FFFFFFu);
  SetTexture(texels, 256, 16, true);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  struct Case {
    float x, y, scale;
  };
  for (const Case& c : {Case{20, 30, 1.0f}, Case{20.3f, 30.7f, 1.0f}, Case{11.6f, 40.2f, 1.37f}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.scale);
    Clear(0xFF000000);
    StripQuad(c.x, c.y, 200, 16, c.scale, 0, 0xFFFFFFFF);
    Flush();
    int rows = 0, badRows = 0;
    for (int y = 0; y < 272; ++y) {
      int first = -1, last = -1, count = 0, other = 0;
      for (int x = 0; x < 480; ++x) {
        const uint32_t p = Pixel(x, y);
        if (p == 0xBF808080u) {
          if (first < 0) first = x;
          last = x;
          ++count;
        } else if (p != 0xFF000000u) {
          ++other;
        }
      }
      if (count == 0 && other == 0) continue;
      ++rows;
      // One unbroken run per row, nothing blended twice.
      badRows += other != 0 || count != last - first + 1;
      EXPECT_NEAR(count, 200 * c.scale, 1.0) << "row " << y;
    }
    EXPECT_EQ(badRows, 0);
    EXPECT_NEAR(rows, 16 * c.scale, 1.0);
  }
}

TEST_F(Raster, RectangleRowsDrawnTogetherGiveTheirTrianglesPixels) {
  // A quad stepping one texel a pixel both ways goes to the rectangle path,
  // which draws its rows together; the same quad sent as two separate
  // triangles is drawn span by span. With coordinates exact in binary both
  // see the same texture coordinates, so the frames must match: rows taller
  // than a batch, fractions across and down, rows running off the
  // texture's edge (repeated and clamped) and upside down, on every level
  // and through each one-pass blend.
  std::vector<uint32_t> texels = Noise(64 * 32, 4242);
  for (size_t i = 0; i < texels.size(); i += 3) texels[i] |= 0xFF000000u;  // some opaque texels
  struct Case {
    const char* name;
    bool swizzled, clamp;
    float x, y, w, h;
    float u0, v0, v1;  // u runs from u0 over w texels; v from v0 to v1
  };
  const Case cases[] = {
      {"texel centres, 70 rows", true, false, 10, 5, 36, 70, 0, 0, 70},
      {"a fraction across", true, false, 60.25f, 3, 29, 40, 5, 2, 42},
      {"a fraction down", true, false, 100, 7.375f, 31, 45, 2, 9, 54},
      {"both fractions, off the right edge", true, false, 150.5f, 2.625f, 50, 66, 40, 3, 69},
      {"clamped past every edge", true, true, 220, 4, 90, 80, -10, -12, 68},
      {"upside down", true, false, 320, 6.5f, 33, 50, 7, 50, 0},
      {"plain rows", false, false, 370, 9.25f, 70, 60, 30.5f, 1, 61},
  };
  auto background = [&] {
    sceGuDisable(GU_BLEND);
    sceGuDisable(GU_TEXTURE_2D);
    DrawArray<ColorVertex>(
        GU_TRIANGLE_STRIP, COLOR_VERTEX,
        {{0x80FF00FF, 0, 0, 0}, {0xFF00FF00, 0, 272, 0}, {0x2000FFFF, 480, 0, 0}, {0xFFFFFFFF, 480, 272, 0}});
    sceGuEnable(GU_TEXTURE_2D);
  };
  auto draw = [&](bool asTriangles, int blend) {
    background();
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    if (blend == 0) {
      sceGuDisable(GU_BLEND);
    } else {
      sceGuEnable(GU_BLEND);
      sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, blend == 1 ? GU_ONE_MINUS_SRC_ALPHA : GU_FIX, 0, 0xFFFFFF);
    }
    for (const Case& c : cases) {
      SetTexture(texels, 64, 32, c.swizzled);
      sceGuTexWrap(c.clamp ? GU_CLAMP : GU_REPEAT, c.clamp ? GU_CLAMP : GU_REPEAT);
      const float u1 = c.u0 + c.w;
      const TexVertex tl{c.u0, c.v0, 0xFFFFFFFF, c.x, c.y, 0}, bl{c.u0, c.v1, 0xFFFFFFFF, c.x, c.y + c.h, 0};
      const TexVertex tr{u1, c.v0, 0xFFFFFFFF, c.x + c.w, c.y, 0}, br{u1, c.v1, 0xFFFFFFFF, c.x + c.w, c.y + c.h, 0};
      if (asTriangles) {
        DrawArray<TexVertex>(GU_TRIANGLES, TEX_VERTEX, {tl, bl, tr, tr, bl, br});
      } else {
        DrawArray<TexVertex>(GU_TRIANGLE_STRIP, TEX_VERTEX, {tl, bl, tr, br});
      }
      Flush();  // each texture is read before the next is set
    }
    return std::vector<uint32_t>(Frame(), Frame() + STRIDE * 272);
  };
  for (int level = GE_SIMD_SCALAR; level <= GeHostBestSimd(); ++level) {
    GeHostSetSimd(static_cast<GeSimdLevel>(level));
    for (int blend : {0, 1, 2}) {
      const std::vector<uint32_t> triangles = draw(true, blend);
      const std::vector<uint32_t> rectangles = draw(false, blend);
      size_t first = 0, differ = 0;
      for (size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i] != rectangles[i] && differ++ == 0) first = i;
      }
      EXPECT_EQ(differ, 0u) << GeHostSimdName(static_cast<GeSimdLevel>(level)) << ", blend " << blend
                            << ": first at (" << first % STRIDE << ", " << first / STRIDE << ")";
    }
  }
}

TEST_F(Raster, SharedEdgesOfTurnedStripsAndFansAreCoveredOnce) {
  CountCoverage();
  StripQuad(150, 60, 200, 30, 1.0f, 0.7f, ONE_COUNT);
  Flush();
  Coverage strips = Count();
  EXPECT_EQ(strips.more, 0);
  EXPECT_NEAR(strips.once, 200 * 30, 200 + 30);

  // A disc as the renderer's FillCircle sends it: a fan of 180 thin triangles.
  CountCoverage();
  std::vector<ColorVertex> fan;
  fan.push_back({ONE_COUNT, 240.3f, 136.6f, 0});
  for (int a = 359; a >= 1; a -= 2) {
    const float r = a * 0.017453292f;
    fan.push_back({ONE_COUNT, 240.3f + 60 * std::cos(r), 136.6f + 60 * std::sin(r), 0});
  }
  fan.push_back(fan[1]);
  auto* memory = static_cast<ColorVertex*>(sceGuGetMemory(static_cast<int>(fan.size() * sizeof(ColorVertex))));
  std::copy(fan.begin(), fan.end(), memory);
  sceGuDrawArray(GU_TRIANGLE_FAN, COLOR_VERTEX, static_cast<int>(fan.size()), nullptr, memory);
  Flush();
  Coverage disc = Count();
  EXPECT_EQ(disc.more, 0);
  EXPECT_NEAR(disc.once, 3.14159 * 60 * 60, 2 * 3.14159 * 60);
}

TEST_F(Raster, RectanglesCoverPixelsWhoseCentresLieInside) {
  struct Case {
    float x0, y0, x1, y1;
    int left, top, right, bottom;  // expected [left, right) x [top, bottom)
  };
  const Case cases[] = {
      {10, 20, 74, 36, 10, 20, 74, 36},
      {74, 36, 10, 20, 10, 20, 74, 36},              // corners either way round
      {10.5f, 20.5f, 12.5f, 22.5f, 10, 20, 12, 22},  // centres on the left/top edges belong
      {10.6f, 20.6f, 12.4f, 22.4f, 11, 21, 12, 22},
      {-10, -10, 5, 5, 0, 0, 5, 5},  // cut by the screen
      {470, 260, 900, 900, 470, 260, 480, 272},
      {10, 10, 10.4f, 30, 0, 0, 0, 0},  // no centre inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1);
    Clear(0);
    FillRect(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
    Flush();
    const int area = (c.right - c.left) * (c.bottom - c.top);
    EXPECT_EQ(CountNot(0, 0, 480, 272, 0), area);
    if (area) {
      EXPECT_EQ(CountNot(c.left, c.top, c.right, c.bottom, 0xFFFFFFFF), 0);
    }
  }
}

// Which pixels a triangle covers, against a reference that decides each pixel
// centre on its own with exact integer arithmetic: inside when every edge
// function is positive, or zero on a left edge or a horizontal top edge.
// Vertices lie on the 1/16-pixel grid the rasterizer snaps to, in a small
// box so that centres on edges, vertices on centres and horizontal edges
// come often; an edge walked a row at a time that passes a centre by the
// smallest step still has to land on the right pixel.
TEST_F(Raster, TrianglesWithSubPixelVerticesCoverExactlyTheCentresInside) {
  constexpr int BOX_X = 100, BOX_Y = 60, BOX = 20;  // the vertices' box, pixels
  constexpr int64_t SUB = 16;
  struct P {
    int64_t x, y;  // 1/16 pixel
  };
  // Whether the centre c is covered by the triangle a, b, c (any winding).
  auto inside = [](const P v[3], P c) {
    const int64_t area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (area == 0) return false;
    const int64_t sign = area > 0 ? 1 : -1;
    for (int i = 0; i < 3; ++i) {
      const P a = v[i], b = v[(i + 1) % 3];
      const int64_t e = sign * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
      if (e > 0) continue;
      if (e < 0) return false;
      // On the edge: how the edge function grows with x and with y says
      // which side the inside is. Inside to the right: a left edge. A
      // horizontal edge with the inside below: a top edge.
      const int64_t growX = -sign * (b.y - a.y), growY = sign * (b.x - a.x);
      if (!(growX > 0 || (growX == 0 && growY > 0))) return false;
    }
    return true;
  };

  CountCoverage();
  Flush();
  const ge::State state = ge::Processor();
  uint32_t seed = 2718281u;
  auto next = [&seed](int64_t range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int64_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
  int drawn = 0, wrongTriangles = 0;
  for (int t = 0; t < 20000 && wrongTriangles < 5; ++t) {
    P v[3];
    ColorVertex vertices[3];
    for (int i = 0; i < 3; ++i) {
      v[i] = {BOX_X * SUB + next(BOX * SUB), BOX_Y * SUB + next(BOX * SUB)};
      vertices[i] = {ONE_COUNT, static_cast<float>(v[i].x) / SUB, static_cast<float>(v[i].y) / SUB, 0};
    }
    ge::Draw(state, GU_TRIANGLES, COLOR_VERTEX, 3, vertices);
    int wrong = 0, covered = 0;
    for (int y = BOX_Y - 1; y <= BOX_Y + BOX; ++y)
      for (int x = BOX_X - 1; x <= BOX_X + BOX; ++x) {
        const uint32_t want = inside(v, P{x * SUB + SUB / 2, y * SUB + SUB / 2}) ? 1 : 0;
        const uint32_t got = Pixel(x, y) & 0xFF;
        covered += want;
        if (got != want && wrong++ == 0) {
          ADD_FAILURE() << "triangle (" << vertices[0].x << ", " << vertices[0].y << "), (" << vertices[1].x << ", "
                        << vertices[1].y << "), (" << vertices[2].x << ", " << vertices[2].y << "): pixel (" << x
                        << ", " << y << ") drawn " << got << " times, want " << want;
        }
        Frame()[y * STRIDE + x] = 0;
      }
    wrongTriangles += wrong != 0;
    drawn += covered > 0;
  }
  EXPECT_EQ(wrongTriangles, 0);
  EXPECT_GT(drawn, 15000) << "most triangles cover some centre";
}

TEST_F(Raster, LinesLeaveOutTheirEndPixelSoOutlinesCloseWithoutOverlap) {
  CountCoverage();
  // An outline as the renderer's DrawRect sends it.
  DrawArray<ColorVertex>(GU_LINE_STRIP, COLOR_VERTEX,
                         {{ONE_COUNT, 10, 10, 0},
                          {ONE_COUNT, 10, 30, 0},
                          {ONE_COUNT, 50, 30, 0},
                          {ONE_COUNT, 50, 10, 0},
                          {ONE_COUNT, 10, 10, 0}});
  Flush();
  Coverage outline = Count();
  EXPECT_EQ(outline.more, 0);
  EXPECT_EQ(outline.once, 2 * 40 + 2 * 20);
  for (int x = 10; x <= 50; ++x) {
    EXPECT_EQ(Pixel(x, 10) & 0xFF, 1u) << x;
    EXPECT_EQ(Pixel(x, 30) & 0xFF, 1u) << x;
  }
  for (int y = 10; y <= 30; ++y) {
    EXPECT_EQ(Pixel(10, y) & 0xFF, 1u) << y;
    EXPECT_EQ(Pixel(50, y) & 0xFF, 1u) << y;
  }

  // A ring of 180 segments, closed on its first point.
  CountCoverage();
  std::vector<ColorVertex> ring;
  for (int a = 359; a >= 1; a -= 2) {
    const float r = a * 0.017453292f;
    ring.push_back({ONE_COUNT, 200 + 50 * std::cos(r), 100 + 50 * std::sin(r), 0});
  }
  ring.push_back(ring[0]);
  auto* memory = static_cast<ColorVertex*>(sceGuGetMemory(static_cast<int>(ring.size() * sizeof(ColorVertex))));
  std::copy(ring.begin(), ring.end(), memory);
  sceGuDrawArray(GU_LINE_STRIP, COLOR_VERTEX, static_cast<int>(ring.size()), nullptr, memory);
  Flush();
  Coverage circle = Count();
  EXPECT_EQ(circle.more, 0);
  EXPECT_GT(circle.once, 250);
}

TEST_F(Raster, RowLinesAndPointsLightThePixelsThatContainThem) {
  Clear(0);
  sceGuDisable(GU_TEXTURE_2D);
  DrawArray<ColorVertex>(GU_LINES, COLOR_VERTEX, {{0xFFFFFFFF, 0, 5, 0}, {0xFFFFFFFF, 100, 5, 0}});
  DrawArray<ColorVertex>(GU_POINTS, COLOR_VERTEX, {{0xFF0000FF, 3.7f, 40.2f, 0}, {0xFF00FF00, -1, 3, 0}});
  Flush();
  EXPECT_EQ(CountNot(0, 5, 100, 6, 0xFFFFFFFF), 0);
  EXPECT_EQ(Pixel(100, 5), 0u);
  EXPECT_EQ(Pixel(3, 40), 0xFF0000FFu);
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0), 101);
}

TEST_F(Raster, AbsurdCoordinatesDrawSafely) {
  Clear(0);
  sceGuDisable(GU_TEXTURE_2D);
  const float big = 1e30f, nan = std::nanf("");
  DrawArray<ColorVertex>(GU_TRIANGLES, COLOR_VERTEX,
                         {{0xFFFFFFFF, -big, -big, 0}, {0xFFFFFFFF, big, -big, 0}, {0xFFFFFFFF, 0, big, 0}});
  DrawArray<ColorVertex>(GU_TRIANGLES, COLOR_VERTEX,
                         {{0xFFFFFFFF, nan, 0, 0}, {0xFFFFFFFF, 10, nan, 0}, {0xFFFFFFFF, 0, 10, 0}});
  DrawArray<ColorVertex>(GU_LINES, COLOR_VERTEX, {{0xFFFFFFFF, -big, 3, 0}, {0xFFFFFFFF, big, 3, 0}});
  DrawArray<ColorVertex>(GU_SPRITES, COLOR_VERTEX, {{0xFFFFFFFF, -big, -big, 0}, {0xFFFFFFFF, big, big, 0}});
  Flush();
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0xFFFFFFFF), 0) << "the huge shapes cover the screen";
}

// A band draws exactly its own rows of every primitive, however near its
// edges the primitive's vertices lie: each kind, with vertices just above, on
// and just below an edge, drawn as three bands (the middle one three rows
// high) gives the frame drawn whole. (A band refuses a primitive from its
// vertices' rows alone; one refused wrongly leaves a hole here.)
TEST_F(Raster, EveryPrimitiveNearABandEdgeIsDrawnInItsBandsAsWhole) {
  constexpr int EDGE = 100;
  struct Shape {
    const char* name;
    int prim;
    std::vector<ColorVertex> (*at)(float e);  // vertices about the row e
  };
  static const Shape shapes[] = {
      {"points", GU_POINTS, [](float e) { return std::vector<ColorVertex>{{0xFF0000FF, 10.5f, e, 0}}; }},
      {"lines up and down from it", GU_LINES,
       [](float e) {
         return std::vector<ColorVertex>{
             {0xFF00FF00, 20, e, 0}, {0xFF00FF00, 35, e - 6, 0}, {0xFF00FFFF, 40, e, 0}, {0xFF00FFFF, 55, e + 6, 0}};
       }},
      {"line strip through it", GU_LINE_STRIP,
       [](float e) {
         return std::vector<ColorVertex>{{0xFFFF0000, 60, e - 3, 0}, {0xFFFF00FF, 70, e, 0}, {0xFFFFFF00, 80, e + 3, 0}};
       }},
      {"triangles ending and starting on it", GU_TRIANGLES,
       [](float e) {
         return std::vector<ColorVertex>{{0xFF0000FF, 90, e - 8, 0},  {0xFF00FF00, 100, e - 8, 0},
                                         {0xFFFF0000, 95, e, 0},      {0xFF0000FF, 105, e, 0},
                                         {0xFF00FF00, 115, e + 8, 0}, {0xFFFF0000, 100, e + 8, 0}};
       }},
      {"a rectangle strip ending on it", GU_TRIANGLE_STRIP,
       [](float e) {
         return std::vector<ColorVertex>{
             {0xFF808080, 120, e - 5, 0}, {0xFF808080, 120, e, 0}, {0xFF808080, 130, e - 5, 0}, {0xFF808080, 130, e, 0}};
       }},
      {"a turned strip of one colour across it", GU_TRIANGLE_STRIP,
       [](float e) {
         return std::vector<ColorVertex>{
             {0xFF40C0FF, 140, e - 4, 0}, {0xFF40C0FF, 142, e, 0}, {0xFF40C0FF, 152, e - 5, 0}, {0xFF40C0FF, 150, e, 0}};
       }},
      {"a fan hanging from it", GU_TRIANGLE_FAN,
       [](float e) {
         return std::vector<ColorVertex>{{0xFFFFFFFF, 170, e, 0}, {0xFF0000FF, 160, e + 6, 0}, {0xFF00FF00, 180, e + 6, 0}};
       }},
      {"a tall triangle across it", GU_TRIANGLES,
       [](float e) {
         return std::vector<ColorVertex>{{0xFF204080, 235, e - 20, 0}, {0xFF204080, 245, e + 20, 0},
                                         {0xFF204080, 228, e + 20, 0}};
       }},
      {"sprites above, below and far from it, in one draw", GU_SPRITES,
       [](float e) {
         return std::vector<ColorVertex>{{0xFF112233, 190, e - 5, 0}, {0xFF112233, 197, e, 0},
                                         {0xFF445566, 200, e, 0},     {0xFF445566, 207, e + 5, 0},
                                         {0xFF778899, 210, 10, 0},    {0xFF778899, 215, 15, 0},
                                         {0xFFAABBCC, 220, 200, 0},   {0xFFAABBCC, 225, 205, 0}};
       }},
  };
  const float offsets[] = {-1.0f, -0.51f, -0.5f, -0.49f, -0.01f, 0.0f, 0.01f, 0.49f, 0.5f, 0.51f, 1.0f};

  const ge::State whole = ge::Processor();
  auto draw = [&](int top, int bottom, float e) {
    ge::State band = whole;
    band.bandTop = top;
    band.bandBottom = bottom;
    for (const Shape& shape : shapes) {
      const std::vector<ColorVertex> v = shape.at(e);
      ge::Draw(band, shape.prim, COLOR_VERTEX, static_cast<int>(v.size()), v.data());
    }
  };
  auto picture = [] { return std::vector<uint32_t>(Frame(), Frame() + 272 * STRIDE); };
  for (const float offset : offsets) {
    SCOPED_TRACE(testing::Message() << "vertices at the edge " << offset);
    const float e = EDGE + offset;
    std::memset(Frame(), 0, 272 * STRIDE * 4);
    draw(0, INT_MAX, e);
    const std::vector<uint32_t> expected = picture();
    // Every offset lights rows on both sides of the edge.
    EXPECT_GT(CountNot(0, EDGE - 1, 480, EDGE, 0), 0);
    EXPECT_GT(CountNot(0, EDGE, 480, EDGE + 1, 0), 0);

    std::memset(Frame(), 0, 272 * STRIDE * 4);
    draw(0, EDGE, e);
    draw(EDGE, EDGE + 3, e);
    draw(EDGE + 3, INT_MAX, e);
    const std::vector<uint32_t> banded = picture();
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        const size_t i = static_cast<size_t>(y) * STRIDE + x;
        ASSERT_EQ(banded[i], expected[i]) << "pixel (" << x << ", " << y << ")";
      }
  }
}

}  // namespace
}  // namespace getest
