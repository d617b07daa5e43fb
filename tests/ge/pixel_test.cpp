// Pixel pipeline: texture functions, blending, filtering, shading, scissor and
// clears against values worked out by hand (weights w(f) = f + f/128, so 255
// is exactly one; each blend product rounded to nearest).
#include <cmath>
#include <cstring>

#include "platform/common/ge/pixel.h"
#include "tests/ge/ge_fixture.h"

namespace getest {
namespace {

using Pixels = GeTest;

// A texel and a colour with every channel different.
constexpr uint32_t TEXEL = 0x80C04020;  // r 0x20, g 0x40, b 0xC0, a 0x80
constexpr uint32_t COLOR = 0x40FF8000;  // r 0x00, g 0x80, b 0xFF, a 0x40
constexpr uint32_t ENV = 0x00336699;    // r 0x99, g 0x66, b 0x33

TEST(FixedPoint, CoordinatesRoundToTheNearestWholeStepHalvesToEven) {
  const struct {
    double value;
    int64_t expected;
  } cases[] = {
      {0.0, 0},           {0.4999999999, 0},  {0.5, 0},
      {1.5, 2},           {2.5, 2},           {-0.5, 0},
      {-1.5, -2},         {-2.5, -2},         {-2.5000001, -3},
      {65535.5, 65536},   {1e15 + 0.5, 1000000000000000},
      {4503599627370497.0, 4503599627370497},  // past 2^52: already whole
      {-9007199254740994.0, -9007199254740994},
  };
  for (const auto& c : cases) EXPECT_EQ(ge::RoundFixed(c.value), c.expected) << c.value;
}

TEST_F(Pixels, TextureFunctionsWithAndWithoutTextureAlpha) {
  struct Case {
    int function, alpha;
    uint32_t expected;
  };
  const Case cases[] = {
      {GU_TFX_MODULATE, GU_TCC_RGBA, 0x20C02000}, {GU_TFX_MODULATE, GU_TCC_RGB, 0x40C02000},
      {GU_TFX_DECAL, GU_TCC_RGBA, 0x40DF5F10},    {GU_TFX_DECAL, GU_TCC_RGB, 0x40C04020},
      {GU_TFX_BLEND, GU_TCC_RGBA, 0x20657913},    {GU_TFX_BLEND, GU_TCC_RGB, 0x40657913},
      {GU_TFX_REPLACE, GU_TCC_RGBA, 0x80C04020},  {GU_TFX_REPLACE, GU_TCC_RGB, 0x40C04020},
      {GU_TFX_ADD, GU_TCC_RGBA, 0x20FFC020},      {GU_TFX_ADD, GU_TCC_RGB, 0x40FFC020},
  };
  std::vector<uint32_t> texels(8 * 8, TEXEL);
  SetTexture(texels, 8, 8, true);
  sceGuDisable(GU_BLEND);
  sceGuTexEnvColor(ENV);
  for (const Case& c : cases) {
    for (GeSimdLevel level : {GE_SIMD_SCALAR, GeHostBestSimd()}) {
      SCOPED_TRACE(testing::Message() << "function " << c.function << " alpha " << c.alpha << " simd " << level);
      GeHostSetSimd(level);
      sceGuTexFunc(c.function, c.alpha);
      Quad(10, 10, 8, 8, 0, 0, 8, 8, COLOR);  // eight pixels a row: SIMD blocks and tail
      sceGuDisable(GU_TEXTURE_2D);
      FillRect(30, 10, 31, 11, COLOR);
      sceGuEnable(GU_TEXTURE_2D);
      Flush();
      EXPECT_EQ(CountNot(10, 10, 18, 18, c.expected), 0) << std::hex << Pixel(10, 10);
      EXPECT_EQ(Pixel(30, 10), COLOR) << "texturing off draws the colour alone";
    }
  }
}

TEST_F(Pixels, BlendOperationsAndFactors) {
  constexpr uint32_t SRC = 0x80FF4000;  // r 0x00, g 0x40, b 0xFF, a 0x80
  constexpr uint32_t DST = 0xC0104080;  // r 0x80, g 0x40, b 0x10, a 0xC0
  struct Case {
    const char* name;
    int op, src, dst;
    uint32_t srcFix, dstFix;
    uint32_t expected;
  };
  const Case cases[] = {
      {"alpha", GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0, 0xA0884040},
      {"one + one", GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF, 0xFFFF8080},
      {"subtract", GU_SUBTRACT, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF, 0x00EF0000},
      {"reverse subtract", GU_REVERSE_SUBTRACT, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF, 0x40000080},
      {"min", GU_MIN, GU_FIX, GU_FIX, 0, 0, 0x80104000},
      {"max", GU_MAX, GU_FIX, GU_FIX, 0, 0, 0xC0FF4080},
      {"abs", GU_ABS, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF, 0x40EF0080},
      {"src x dst colour", GU_ADD, GU_DST_COLOR, GU_FIX, 0, 0, 0x61101000},
      {"dst x src colour", GU_ADD, GU_FIX, GU_SRC_COLOR, 0, 0, 0x61101000},
      {"dst alpha", GU_ADD, GU_ONE_MINUS_DST_ALPHA, GU_DST_ALPHA, 0, 0, 0xB14B4061},
      {"zero + one keeps", GU_ADD, GU_FIX, GU_FIX, 0, 0xFFFFFF, DST},
  };
  for (const Case& c : cases) {
    for (GeSimdLevel level : {GE_SIMD_SCALAR, GeHostBestSimd()}) {
      SCOPED_TRACE(testing::Message() << c.name << " simd " << level);
      GeHostSetSimd(level);
      Clear(DST);
      sceGuBlendFunc(c.op, c.src, c.dst, c.srcFix, c.dstFix);
      FillRect(0, 0, 7, 2, SRC);
      Flush();
      EXPECT_EQ(CountNot(0, 0, 7, 2, c.expected), 0) << std::hex << Pixel(0, 0);
    }
  }
  sceGuDisable(GU_BLEND);
  Clear(DST);
  FillRect(0, 0, 1, 1, SRC);
  Flush();
  EXPECT_EQ(Pixel(0, 0), SRC) << "without blending the fragment is written as it is";
}

TEST_F(Pixels, OpaqueAndClearTexelsBlendToSourceAndDestinationExactly) {
  std::vector<uint32_t> texels(8 * 8);
  for (int i = 0; i < 64; ++i) texels[i] = i % 3 == 0 ? 0xFF3366CCu : i % 3 == 1 ? 0x00FFFFFFu : 0x7F102030u;
  SetTexture(texels, 8, 8, false);
  for (GeSimdLevel level : {GE_SIMD_SCALAR, GeHostBestSimd()}) {
    GeHostSetSimd(level);
    Clear(0xFF808080);
    Quad(0, 0, 8, 8, 0, 0, 8, 8);
    Flush();
    for (int i = 0; i < 64; ++i) {
      const uint32_t p = Pixel(i % 8, i / 8);
      // 0x7F alpha: weights 127 and 129.
      const uint32_t expected = i % 3 == 0 ? 0xFF3366CCu : i % 3 == 1 ? 0xFF808080u : 0xC0485058u;
      EXPECT_EQ(p, expected) << i;
    }
  }
}

TEST_F(Pixels, LayersOfOneColourDoNotDriftDarker) {
  // Twelve translucent layers of the frame's own colour leave its colour as
  // it was: the alpha blend rounds its sum, not each product down. (Its
  // alpha lane is blended too, so only the colour is held.)
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  for (uint32_t alpha : {0x01u, 0x40u, 0x80u, 0xC0u, 0xFEu}) {
    for (uint32_t grey : {0x01u, 0x10u, 0x80u, 0xEFu, 0xFEu}) {
      for (GeSimdLevel level : {GE_SIMD_SCALAR, GeHostBestSimd()}) {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha << " grey " << grey << " simd " << level);
        GeHostSetSimd(level);
        const uint32_t frame = 0xFF000000u | grey * 0x010101u;
        Clear(frame);
        for (int layer = 0; layer < 12; ++layer) FillRect(0, 0, 9, 2, (alpha << 24) | grey * 0x010101u);
        Flush();
        int drifted = 0;
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 9; ++x) drifted += (Pixel(x, y) & 0xFFFFFF) != (frame & 0xFFFFFF);
        EXPECT_EQ(drifted, 0) << std::hex << Pixel(0, 0);
      }
    }
  }
}

TEST_F(Pixels, BilinearWeighsNeighboursAndWrapsAround) {
  // Two texels, black and white, repeated: halfway between their centres is
  // grey 128; a quarter texel left of the first centre reaches back to the
  // white texel across the wrap.
  std::vector<uint32_t> texels = {0xFF000000, 0xFFFFFFFF};
  SetTexture(texels, 2, 1, false);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuDisable(GU_BLEND);
  // 4 pixels over 1 texel: pixel centres at u = 0.125, 0.375, 0.625, 0.875.
  Quad(0, 0, 8, 1, 0, 0, 2, 1);
  // 1 pixel at u = 1.0 exactly between the centres.
  Quad(20, 0, 1, 1, 0.5f, 0, 1.5f, 1);
  Flush();
  // u - 0.5 = -0.375: texels 1 (white) and 0 (black) at fraction 0.625 (160).
  // Each step rounds to nearest: a filter that rounded down would darken.
  EXPECT_EQ(Pixel(0, 0), 0xFF606060u);  // 255 * 96 / 256 = 95.6
  EXPECT_EQ(Pixel(20, 0), 0xFF808080u);  // 127.5
  EXPECT_EQ(Pixel(2, 0) & 0xFF, 0x20u);  // u = 0.625: 255 * 32 / 256 = 31.9
}

TEST_F(Pixels, SmoothAndFlatShading) {
  sceGuDisable(GU_TEXTURE_2D);
  sceGuDisable(GU_BLEND);
  // Red from 0 on the left to 255 on the right over 256 pixels.
  DrawArray<ColorVertex>(
      GU_TRIANGLE_STRIP, COLOR_VERTEX,
      {{0xFF000000, 0, 0, 0}, {0xFF000000, 0, 4, 0}, {0xFF0000FF, 256, 0, 0}, {0xFF0000FF, 256, 4, 0}});
  sceGuShadeModel(GU_FLAT);
  DrawArray<ColorVertex>(GU_TRIANGLES, COLOR_VERTEX,
                         {{0xFF0000FF, 0, 10, 0}, {0xFF00FF00, 20, 10, 0}, {0xFFFF0000, 0, 30, 0}});
  Flush();
  for (int x = 0; x < 256; x += 15) {
    const int red = static_cast<int>(Pixel(x, 2) & 0xFF);
    EXPECT_NEAR(red, x + 0.5, 1.0) << x;
    EXPECT_EQ(Pixel(x, 2) & 0xFFFFFF00u, 0xFF000000u);
  }
  EXPECT_EQ(Pixel(2, 12), 0xFFFF0000u) << "a flat triangle takes its last vertex's colour";
}

TEST_F(Pixels, ScissorLimitsDrawingAndClears) {
  Clear(0xFF000000);
  sceGuScissor(10, 20, 30, 40);
  FillRect(0, 0, 480, 272, 0xFFFFFFFF);
  sceGuScissor(100, 100, 5, 5);
  Clear(0xFF0000FF);
  Flush();
  EXPECT_EQ(CountNot(10, 20, 40, 60, 0xFFFFFFFF), 0);
  EXPECT_EQ(CountNot(100, 100, 105, 105, 0xFF0000FF), 0);
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0xFF000000), 30 * 40 + 25);
  sceGuDisable(GU_SCISSOR_TEST);
  Clear(0x11223344);
  Flush();
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0x11223344), 0);
}

// A texture is used when each side is a power of two from 1 to 512 and its
// rows, 4096 texels at most, hold its width; otherwise the colour is drawn
// alone. Green texels modulate the red colour to black.
TEST_F(Pixels, UnusableTexturesDrawTheColourAlone) {
  std::vector<uint32_t> texels(8 * 4100, 0xFF00FF00);
  sceGuDisable(GU_BLEND);
  struct Case {
    int width, height, tbw;
    const void* bits;
    bool used;
  };
  const Case cases[] = {
      {8, 8, 8, texels.data(), true},
      {1, 1, 1, texels.data(), true},
      {3, 4, 4, texels.data(), false},        // not a power of two
      {8, 8, 7, texels.data(), false},        // rows shorter than the width
      {8, 8, 4, texels.data(), false},
      {8, 8, 4096, texels.data(), true},      // the longest rows
      {8, 8, 4097, texels.data(), false},
      {512, 1, 512, texels.data(), true},     // the largest sides
      {1, 512, 1, texels.data(), true},
      {1024, 1, 1024, texels.data(), false},  // too large
      {1, 1024, 1, texels.data(), false},
      {8, 8, 8, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tbw " << c.tbw);
    Clear(0);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, c.width, c.height, c.tbw, c.bits);
    Quad(0, 0, 4, 4, 0, 0, 4, 4, 0xFF0000FF);
    Flush();
    EXPECT_EQ(CountNot(0, 0, 4, 4, c.used ? 0xFF000000 : 0xFF0000FF), 0);
  }
}

TEST_F(Pixels, SmallSwizzledTexturesAreReadAsPlainRows) {
  // 2 x 2 holds no whole swizzle block: its 16 bytes are read as rows.
  std::vector<uint32_t> texels = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  sceGuTexMode(GU_PSM_8888, 0, 0, 1);
  sceGuTexImage(0, 2, 2, 2, texels.data());
  Quad(0, 0, 2, 2, 0, 0, 2, 2);
  Flush();
  EXPECT_EQ(Pixel(0, 0), texels[0]);
  EXPECT_EQ(Pixel(1, 0), texels[1]);
  EXPECT_EQ(Pixel(0, 1), texels[2]);
  EXPECT_EQ(Pixel(1, 1), texels[3]);
}

TEST_F(Pixels, EverySimdLevelDrawsTheSameBits) {
  // A scene that runs every kernel: turned bilinear quads with each texture
  // function over a gradient, with both blend kernels and texture layouts.
  std::vector<uint32_t> texels(64 * 32);
  uint32_t seed = 12345;
  for (uint32_t& t : texels) {
    seed = seed * 1664525u + 1013904223u;
    t = seed;
  }
  auto scene = [&]() {
    Clear(0xFF204060);
    sceGuDisable(GU_TEXTURE_2D);
    DrawArray<ColorVertex>(
        GU_TRIANGLE_STRIP, COLOR_VERTEX,
        {{0xFF0000FF, 0, 0, 0}, {0x8000FF00, 0, 272, 0}, {0x40FF0000, 480, 0, 0}, {0xFFFFFFFF, 480, 272, 0}});
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexEnvColor(0x00808080);
    for (int i = 0; i < 40; ++i) {
      const bool swizzled = i % 2 == 0;
      SetTexture(texels, 64, 32, swizzled);
      sceGuTexFilter(i % 3 ? GU_LINEAR : GU_NEAREST, GU_LINEAR);
      sceGuTexFunc(i % 5, i % 4 < 2 ? GU_TCC_RGBA : GU_TCC_RGB);
      if (i % 7 == 3) {
        sceGuBlendFunc(GU_ADD, GU_DST_COLOR, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
      } else {
        sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
      }
      const float a = i * 0.37f, c = std::cos(a), s = std::sin(a);
      const float cx = 30.0f + (i * 53) % 420, cy = 30.0f + (i * 31) % 210, h = 25.0f + i % 9;
      const uint32_t color = i % 3 ? 0xFFFFFFFFu : 0xC080FF40u;
      auto corner = [&](float dx, float dy, float u, float v) {
        return TexVertex{u, v, color, cx + c * dx - s * dy, cy + s * dx + c * dy, 0};
      };
      DrawArray<TexVertex>(
          GU_TRIANGLE_STRIP, TEX_VERTEX,
          {corner(-h, -h, 3.5f, -7), corner(-h, h, 3.5f, 40), corner(h, -h, 70, -7), corner(h, h, 70, 40)});
      Quad(cx, cy, 37, 13, 5, 5, 42, 18, color);
    }
    Flush();
    return std::vector<uint8_t>(reinterpret_cast<uint8_t*>(Frame()), reinterpret_cast<uint8_t*>(Frame()) + 0x88000);
  };
  GeHostSetSimd(GE_SIMD_SCALAR);
  const std::vector<uint8_t> scalar = scene();
  GeHostSetSimd(GeHostBestSimd());
  const std::vector<uint8_t> simd = scene();
  ASSERT_EQ(scalar.size(), simd.size());
  size_t differ = 0;
  for (size_t i = 0; i < scalar.size(); ++i) differ += scalar[i] != simd[i];
  EXPECT_EQ(differ, 0u);
}

}  // namespace
}  // namespace getest
