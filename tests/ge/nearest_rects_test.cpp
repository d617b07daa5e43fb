// Upright rectangles sampled nearest go through the one-pass row loops
// (sample, texture function and blend together, the columns worked out once
// for all rows); the same rectangles sent as two separate triangles are
// drawn span by span through the general pipeline. With coordinates exact
// in binary both see the same texture coordinates, so every level must give
// the general pipeline's bits on the scalar level: texel centres and
// fractions, scaled by whole numbers up and down, mirrored, upside down,
// repeated and clamped past the edges, wider than a span chunk and taller
// than a batch of rows, through every texture function the loops take (and
// one they leave to the general pipeline) and every blend.
#include <string>

#include "tests/ge/ge_fixture.h"

namespace getest {
namespace {

class NearestRects : public GeTest {};

TEST_F(NearestRects, RowsDrawnInOnePassGiveTheirTrianglesPixelsOnEveryLevel) {
  // Runs of opaque and clear texels (the blends' and the clear groups'
  // short cuts) among soft ones.
  std::vector<uint32_t> texels = Noise(64 * 32, 2626);
  for (size_t i = 0; i < texels.size(); ++i) {
    const size_t run = i / 8 % 4;
    if (run == 0) texels[i] |= 0xFF000000u;
    if (run == 1) texels[i] &= 0x00FFFFFFu;
  }
  struct Case {
    const char* name;
    bool swizzled, clamp;
    float x, y, w, h;
    float u0, u1, v0, v1;
  };
  const Case cases[] = {
      {"texel centres, a glyph", true, false, 10, 5, 10, 13, 16, 26, 0, 13},
      {"texel centres, off a block's start", true, false, 30, 5, 13, 9, 5, 18, 3, 12},
      {"plain rows", false, false, 50, 5, 21, 11, 7, 28, 2, 13},
      {"a fraction across and down", true, false, 80.25f, 5.5f, 17, 12, 3, 20, 1, 13},
      {"twice the size", true, false, 110, 5, 24, 20, 8, 20, 4, 14},
      {"four times the size, plain rows", false, false, 140, 5, 32, 32, 1, 9, 20, 28},
      {"half the size", true, false, 180, 5, 20, 10, 0, 40, 0, 20},
      {"mirrored", true, false, 210, 5, 19, 14, 40, 21, 3, 17},
      {"upside down", true, false, 240, 5, 15, 16, 9, 24, 30, 14},
      {"off the edge, repeated", true, false, 260, 5, 40, 40, 50, 90, 20, 60},
      {"clamped past every edge", true, true, 310, 5, 90, 44, -10, 80, -6, 38},
      {"wider than a span chunk", true, false, 10, 60, 300, 6, 3, 303, 0, 6},
      {"taller than a batch of rows", false, false, 320, 60, 9, 90, 0, 9, 0, 90},
      {"one pixel", true, false, 10, 70, 1, 1, 5, 6, 5, 6},
  };
  struct Function {
    const char* name;
    int function, alpha;
    uint32_t color;
  };
  const Function functions[] = {
      {"the texel handed on", GU_TFX_MODULATE, GU_TCC_RGBA, 0xFFFFFFFF},
      {"modulate", GU_TFX_MODULATE, GU_TCC_RGBA, 0xC080FF40},
      {"modulate by an opaque colour", GU_TFX_MODULATE, GU_TCC_RGBA, 0xFF80C0FF},
      {"modulate, the colour's alpha", GU_TFX_MODULATE, GU_TCC_RGB, 0x9040A0FF},
      {"modulate, the opaque colour's alpha", GU_TFX_MODULATE, GU_TCC_RGB, 0xFF40A0FF},
      {"replace", GU_TFX_REPLACE, GU_TCC_RGBA, 0x12345678},
      {"decal, left to the general pipeline", GU_TFX_DECAL, GU_TCC_RGBA, 0xFF336699},
  };
  struct Blend {
    const char* name;
    bool on;
    int src, dst;
    uint32_t dstFix;
  };
  const Blend blends[] = {
      {"written", false, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0},
      {"alpha blend", true, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0},
      {"additive", true, GU_SRC_ALPHA, GU_FIX, 0xFFFFFF},
      {"another blend, left to the general pipeline", true, GU_DST_COLOR, GU_ONE_MINUS_SRC_ALPHA, 0},
  };

  auto draw = [&](bool asTriangles, const Function& f, const Blend& b) {
    sceGuDisable(GU_BLEND);
    sceGuDisable(GU_TEXTURE_2D);
    DrawArray<ColorVertex>(
        GU_TRIANGLE_STRIP, COLOR_VERTEX,
        {{0x80FF00FF, 0, 0, 0}, {0xFF00FF00, 0, 272, 0}, {0x2000FFFF, 480, 0, 0}, {0xFFFFFFFF, 480, 272, 0}});
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexFunc(f.function, f.alpha);
    if (b.on) {
      sceGuEnable(GU_BLEND);
      sceGuBlendFunc(GU_ADD, b.src, b.dst, 0, b.dstFix);
    }
    for (const Case& c : cases) {
      SetTexture(texels, 64, 32, c.swizzled);
      sceGuTexWrap(c.clamp ? GU_CLAMP : GU_REPEAT, c.clamp ? GU_CLAMP : GU_REPEAT);
      const TexVertex tl{c.u0, c.v0, f.color, c.x, c.y, 0}, bl{c.u0, c.v1, f.color, c.x, c.y + c.h, 0};
      const TexVertex tr{c.u1, c.v0, f.color, c.x + c.w, c.y, 0}, br{c.u1, c.v1, f.color, c.x + c.w, c.y + c.h, 0};
      if (asTriangles) {
        DrawArray<TexVertex>(GU_TRIANGLES, TEX_VERTEX, {tl, bl, tr, tr, bl, br});
      } else {
        DrawArray<TexVertex>(GU_SPRITES, TEX_VERTEX, {tl, br});
      }
    }
    Flush();
    return std::vector<uint32_t>(Frame(), Frame() + STRIDE * 272);
  };

  for (const Function& f : functions) {
    for (const Blend& b : blends) {
      GeHostSetSimd(GE_SIMD_SCALAR);
      const std::vector<uint32_t> reference = draw(true, f, b);
      for (int level = GE_SIMD_SCALAR; level <= GeHostBestSimd(); ++level) {
        GeHostSetSimd(static_cast<GeSimdLevel>(level));
        const std::vector<uint32_t> frame = draw(false, f, b);
        size_t first = 0, differ = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
          if (frame[i] != reference[i] && differ++ == 0) first = i;
        }
        EXPECT_EQ(differ, 0u) << GeHostSimdName(static_cast<GeSimdLevel>(level)) << ", " << f.name << ", " << b.name
                              << ": first at (" << first % STRIDE << ", " << first / STRIDE << ")";
      }
    }
  }
}

}  // namespace
}  // namespace getest
