// Every pixel path and every number of drawing threads gives the same frame:
// scalar, SSE2, AVX2 and AVX-512 (those this processor has), with 1, 2 and 7
// threads, over a scene that runs every blend, texture function, filter,
// wrap mode and texture layout, primitives that straddle the edges of the
// bands the threads share, turned quads drawn a row of both triangles at a
// time, scissored clears, and a picture drawn into one buffer and then
// sampled from it, and the frame sampled while it is drawn; and lists drawn
// while the caller records the next.
#include <cmath>
#include <cstring>

#include "tests/ge/ge_fixture.h"

namespace getest {
namespace {

constexpr uint32_t SIDE_BUFFER = 0x110000;  // a 64 x 64 picture drawn and then sampled

class Paths : public GeTest {
 protected:
  void TearDown() override {
    GeHostSetWorkers(mWorkers);
    GeTest::TearDown();
  }

  void Blend(int i) {
    struct Mode {
      int op, src, dst;
      uint32_t srcFix, dstFix;
    };
    static const Mode modes[] = {
        {GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0},
        {GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF},  // additive, as the renderer's particles
        {GU_ADD, GU_DST_COLOR, GU_ONE_MINUS_SRC_ALPHA, 0, 0},
        {GU_ADD, GU_FIX, GU_SRC_COLOR, 0x336699, 0},
        {GU_ADD, GU_ONE_MINUS_DST_COLOR, GU_ONE_MINUS_SRC_COLOR, 0, 0},
        {GU_ADD, GU_DST_ALPHA, GU_ONE_MINUS_DST_ALPHA, 0, 0},
        {GU_ADD, GU_ONE_MINUS_SRC_ALPHA, GU_SRC_ALPHA, 0, 0},
        {GU_SUBTRACT, GU_FIX, GU_FIX, 0xFFFFFF, 0x808080},
        {GU_REVERSE_SUBTRACT, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF},
        {GU_MIN, GU_FIX, GU_FIX, 0, 0},
        {GU_MAX, GU_FIX, GU_FIX, 0, 0},
        {GU_ABS, GU_SRC_ALPHA, GU_DST_ALPHA, 0, 0},
    };
    const Mode& m = modes[i % (sizeof modes / sizeof modes[0])];
    if (i % 13 == 12) {
      sceGuDisable(GU_BLEND);
    } else {
      sceGuEnable(GU_BLEND);
      sceGuBlendFunc(m.op, m.src, m.dst, m.srcFix, m.dstFix);
    }
  }

  void Scene() {
    sceGuDrawBuffer(GU_PSM_8888, nullptr, STRIDE);
    sceGuScissor(0, 0, 480, 272);
    Clear(0xFF204060);
    sceGuDisable(GU_TEXTURE_2D);
    DrawArray<ColorVertex>(
        GU_TRIANGLE_STRIP, COLOR_VERTEX,
        {{0xFF0000FF, 0, 0, 0}, {0x8000FF00, 0, 272, 0}, {0x40FF0000, 480, 0, 0}, {0xFFFFFFFF, 480, 272, 0}});
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexEnvColor(0x00808080);
    for (int i = 0; i < 60; ++i) {
      const bool swizzled = i % 2 == 0;
      SetTexture(mTexels, 64, 32, swizzled);
      sceGuTexFilter(i % 3 ? GU_LINEAR : GU_NEAREST, i % 4 ? GU_LINEAR : GU_NEAREST);
      sceGuTexWrap(i % 5 == 1 ? GU_CLAMP : GU_REPEAT, i % 7 == 2 ? GU_CLAMP : GU_REPEAT);
      sceGuTexFunc(i % 5, i % 4 < 2 ? GU_TCC_RGBA : GU_TCC_RGB);
      Blend(i);
      const float a = i * 0.37f, c = std::cos(a), s = std::sin(a);
      const float cx = 30.0f + (i * 53) % 420, cy = 30.0f + (i * 31) % 210, h = 9.0f + (i * 7) % 31;
      const uint32_t color = i % 3 ? 0xFFFFFFFFu : 0xC080FF40u;
      auto corner = [&](float dx, float dy, float u, float v, uint32_t col) {
        return TexVertex{u, v, col, cx + c * dx - s * dy, cy + s * dx + c * dy, 0};
      };
      DrawArray<TexVertex>(GU_TRIANGLE_STRIP, TEX_VERTEX,
                           {corner(-h, -h, 3.5f, -7, color), corner(-h, h, 3.5f, 40, 0x80FF00FFu),
                            corner(h, -h, 70, -7, color), corner(h, h, 70, 40, color)});
      // Axis-aligned quads from 1 to 37 pixels wide at fractional places,
      // some scaled: every SIMD block size and tail.
      Quad(cx + 0.3f, cy + 0.6f, 1.0f + (i * 11) % 37, 3.0f + i % 17, 5, 5, 5.0f + (i * 11) % 37 * (i % 3 ? 1.0f : 1.7f),
           18, color);
    }
    // Turned quads of one colour, whose two triangles' rows are drawn
    // together: written, alpha blended and additive, across band edges.
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    for (int i = 0; i < 12; ++i) {
      SetTexture(mTexels, 64, 32, i % 2 == 0);
      sceGuTexWrap(i % 3 == 1 ? GU_CLAMP : GU_REPEAT, i % 4 == 2 ? GU_CLAMP : GU_REPEAT);
      Blend(i % 3 == 2 ? 12 : i % 3);
      const float a = 0.3f + i * 0.61f, c = std::cos(a), s = std::sin(a);
      const float cx = 40.0f + i * 37.3f, cy = 35.0f + (i * 71) % 200, w = 14.0f + i * 2.5f, h = 9.0f + i * 1.75f;
      auto corner = [&](float dx, float dy, float u, float v) {
        return TexVertex{u, v, 0xFFFFFFFFu, cx + c * dx - s * dy, cy + s * dx + c * dy, 0};
      };
      DrawArray<TexVertex>(GU_TRIANGLE_STRIP, TEX_VERTEX,
                           {corner(-w, -h, -2.5f, 1), corner(-w, h, -2.5f, 30), corner(w, -h, 60, 1),
                            corner(w, h, 60, 30)});
    }
    // Lines, points and sprites through stripe edges.
    sceGuDisable(GU_TEXTURE_2D);
    Blend(0);
    DrawArray<ColorVertex>(GU_LINES, COLOR_VERTEX, {{0xFF00FFFF, 3, 2, 0}, {0x80FF0000, 470, 260, 0}});
    DrawArray<ColorVertex>(GU_LINE_STRIP, COLOR_VERTEX,
                           {{0xFFFFFFFF, 100, 5, 0}, {0xFF0000FF, 102, 200, 0}, {0xFF00FF00, 300, 199, 0}});
    DrawArray<ColorVertex>(GU_POINTS, COLOR_VERTEX,
                           {{0xFFFFFFFF, 7.5f, 7.5f, 0}, {0xFFFFFFFF, 8.5f, 8.5f, 0}, {0xFFFFFFFF, 15.5f, 16.5f, 0}});
    DrawArray<ColorVertex>(GU_SPRITES, COLOR_VERTEX, {{0x80FFFF00, 200.5f, 6.5f, 0}, {0x80FFFF00, 260.5f, 70.25f, 0}});
    DrawArray<ColorVertex>(GU_TRIANGLE_FAN, COLOR_VERTEX,
                           {{0xC0FFFFFF, 400, 150, 0},
                            {0xC00000FF, 440, 120, 0},
                            {0xC000FF00, 460, 180, 0},
                            {0xC0FF0000, 380, 230, 0}});
    // A scissored clear.
    sceGuScissor(50, 13, 90, 31);
    Clear(0xFF123456);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_TEXTURE_2D);

    // A picture drawn into a side buffer, then sampled from it on the frame.
    sceGuDrawBuffer(GU_PSM_8888, reinterpret_cast<void*>(SIDE_BUFFER), 64);
    sceGuScissor(0, 0, 64, 64);
    Clear(0xFF000000);
    SetTexture(mTexels, 64, 32, false);
    Blend(0);
    for (int i = 0; i < 6; ++i) Quad(i * 9.5f, i * 7.25f, 20, 17, 0, 0, 30, 20, 0xC0FFFFFF);
    sceGuDrawBuffer(GU_PSM_8888, nullptr, STRIDE);
    sceGuScissor(0, 0, 480, 272);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 64, 64, 64, static_cast<uint8_t*>(sceGeEdramGetAddr()) + SIDE_BUFFER);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    Quad(300.5f, 180.5f, 100, 80, 0, 0, 64, 64);
    // The frame sampled while it is drawn: one thread draws that stretch.
    sceGuTexImage(0, 512, 256, STRIDE, sceGeEdramGetAddr());
    Quad(10.5f, 150.5f, 60, 90, 100, 20, 160, 80);
    Flush();
  }

  std::vector<uint8_t> Picture() const {
    const auto* vram = static_cast<const uint8_t*>(sceGeEdramGetAddr());
    std::vector<uint8_t> out(vram, vram + 0x88000);
    out.insert(out.end(), vram + SIDE_BUFFER, vram + SIDE_BUFFER + 64 * 64 * 4);
    return out;
  }

  const int mWorkers = GeHostWorkers();
  const std::vector<uint32_t> mTexels = Noise(64 * 32, 12345);
};

size_t Differ(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST_F(Paths, EveryLevelAndThreadCountDrawsTheSameBits) {
  GeHostSetSimd(GE_SIMD_SCALAR);
  GeHostSetWorkers(1);
  Scene();
  const std::vector<uint8_t> reference = Picture();
  for (int level = GE_SIMD_SCALAR; level <= GeHostBestSimd(); ++level) {
    for (int workers : {1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << GeHostSimdName(static_cast<GeSimdLevel>(level)) << ", " << workers
                                      << " workers");
      GeHostSetSimd(static_cast<GeSimdLevel>(level));
      ASSERT_EQ(GeHostSetWorkers(workers), workers);
      Scene();
      EXPECT_EQ(Differ(reference, Picture()), 0u);
    }
  }
}

// Spans of every short length and a few long ones, at texel offsets inside,
// before and past the texture's edges, stepping one texel a pixel (the
// filtered-row loops), backwards and by fractions, rows at and between
// texel centres, through each blend and texture function: every level must
// give the scalar loops' frame, pixel for pixel.
TEST_F(Paths, SpansOfEveryLengthStepAndEdgeDrawTheSameBitsOnEveryLevel) {
  struct TextureCase {
    const char* name;
    int width, height;
    bool swizzled;
    bool blockyAlpha;  // runs of opaque and clear texels (the blends' short cuts)
  };
  static const TextureCase textures[] = {
      {"64 x 32 swizzled", 64, 32, true, false},
      {"64 x 32 plain", 64, 32, false, false},
      {"8 x 8 swizzled", 8, 8, true, false},
      {"64 x 32 swizzled, opaque and clear runs", 64, 32, true, true},
  };
  struct BlendCase {
    const char* name;
    bool on;
    int op, src, dst;
    uint32_t srcFix, dstFix;
  };
  static const BlendCase blends[] = {
      {"written", false, GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0},
      {"alpha blend", true, GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0},
      {"additive", true, GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF},
      {"add with a grey destination factor", true, GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0x808080},
      {"subtract", true, GU_SUBTRACT, GU_FIX, GU_SRC_ALPHA, 0xFFFFFF, 0},
  };
  static const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 24, 31, 40, 64, 100};
  static const float startU[] = {0.0f, 0.3f, -3.6f, 58.2f};  // texel centres, a fraction, before and past the edge
  static const float steps[] = {1.0f, -1.0f, 1.37f, 0.6f};   // texels per pixel

  auto draw = [&](const TextureCase& tc, const BlendCase& bc) {
    sceGuDrawBuffer(GU_PSM_8888, nullptr, STRIDE);
    sceGuScissor(0, 0, 480, 272);
    Clear(0xFF204060);
    sceGuDisable(GU_TEXTURE_2D);
    sceGuDisable(GU_BLEND);
    DrawArray<ColorVertex>(
        GU_TRIANGLE_STRIP, COLOR_VERTEX,
        {{0x80FF00FF, 0, 0, 0}, {0xFF00FF00, 0, 272, 0}, {0x2000FFFF, 480, 0, 0}, {0xFFFFFFFF, 480, 272, 0}});
    sceGuEnable(GU_TEXTURE_2D);
    std::vector<uint32_t> texels = Noise(tc.width * tc.height, 777u + tc.width);
    if (tc.blockyAlpha) {
      for (int i = 0; i < tc.width * tc.height; ++i) {
        const int run = (i % tc.width) / 8 % 3;  // opaque, clear, or the noise's own alpha
        if (run == 0) texels[i] |= 0xFF000000u;
        if (run == 1) texels[i] &= 0x00FFFFFFu;
      }
    }
    SetTexture(texels, tc.width, tc.height, tc.swizzled);
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    if (bc.on) {
      sceGuEnable(GU_BLEND);
      sceGuBlendFunc(bc.op, bc.src, bc.dst, bc.srcFix, bc.dstFix);
    }
    int n = 0;
    for (int wrap = 0; wrap < 2; ++wrap) {
      sceGuTexWrap(wrap ? GU_CLAMP : GU_REPEAT, wrap ? GU_CLAMP : GU_REPEAT);
      for (int between = 0; between < 2; ++between) {
        for (int o = 0; o < 4; ++o) {
          for (int st = 0; st < 4; ++st) {
            const float y = 2.0f + 4.0f * static_cast<float>(((wrap * 2 + between) * 4 + o) * 4 + st);
            float x = 1.0f;
            for (int w : widths) {
              // Modulate by white with texture alpha hands the texel on
              // (the one-pass loops); the others go through the texture
              // function first.
              const int kind = n++ % 3;
              sceGuTexFunc(kind == 2 ? GU_TFX_REPLACE : GU_TFX_MODULATE, kind == 2 ? GU_TCC_RGB : GU_TCC_RGBA);
              const uint32_t color = kind == 1 ? 0xC080FF40u : 0xFFFFFFFFu;
              // Whole texels on from each start (every texel of a block first) and fractions.
              const float u0 = startU[o] + static_cast<float>(w % 4) + (w % 5) * 0.125f;
              const float v0 = between ? 3.4f + w % 7 : 3.0f + w % 7;
              const float x0 = x + (o == 1 ? 0.25f : 0.0f);
              Quad(x0, y + (between ? 0.4f : 0.0f), static_cast<float>(w), 3, u0, v0, u0 + w * steps[st], v0 + 3,
                   color);
              x += w + 1;
            }
          }
        }
      }
    }
    Flush();
    return std::vector<uint32_t>(Frame(), Frame() + STRIDE * 272);
  };

  for (const TextureCase& tc : textures) {
    for (const BlendCase& bc : blends) {
      GeHostSetSimd(GE_SIMD_SCALAR);
      const std::vector<uint32_t> reference = draw(tc, bc);
      for (int level = GE_SIMD_SSE2; level <= GeHostBestSimd(); ++level) {
        GeHostSetSimd(static_cast<GeSimdLevel>(level));
        const std::vector<uint32_t> frame = draw(tc, bc);
        size_t first = 0, differ = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
          if (frame[i] != reference[i] && differ++ == 0) first = i;
        }
        EXPECT_EQ(differ, 0u) << GeHostSimdName(static_cast<GeSimdLevel>(level)) << ", " << tc.name << ", " << bc.name
                              << ": first at (" << first % STRIDE << ", " << first / STRIDE << ")";
      }
    }
  }
}

TEST_F(Paths, ListAfterListEachThreadDrawsTheCommandsOfTheListAtHand) {
  // Short lists in quick succession: a thread that comes back late from one
  // list must not draw its commands into the next.
  sceGuDisable(GU_BLEND);
  for (int workers : {2, 7}) {
    GeHostSetWorkers(workers);
    int wrong = 0;
    for (uint32_t i = 1; i <= 300; ++i) {
      const uint32_t color = 0xFF000000u | i * 0x010203u;
      FillRect(0, 0, 480, 272, color);
      Flush();
      wrong += CountNot(0, 0, 480, 272, color) != 0;
    }
    EXPECT_EQ(wrong, 0) << workers << " workers";
  }
}

TEST_F(Paths, ListsDrawnWhileTheCallerGoesOnGiveTheFramesOfListsDrawnAtOnce) {
  // Each list is finished without waiting: the next is recorded while the
  // threads still draw (into the same memory or other), and the state one
  // list leaves
  // (blend, texture, scissor) is where the next one starts. Direct commands
  // and the frame's read come after a sync, as on the handheld.
  alignas(64) static uint32_t second[GU_LIST_BYTES / 4];
  // Textures stay put while a list that samples them may be drawing.
  const std::vector<uint32_t> textures[2] = {Swizzle(mTexels, 64, 32), mTexels};
  auto lists = [&] {
    sceGuDisable(GU_BLEND);
    FillRect(0, 0, 480, 272, 0xFF102030);
    sceGuEnable(GU_BLEND);
    uint32_t* memory[2] = {List(), second};
    for (int i = 0; i < 24; ++i) {
      sceGuTexMode(GU_PSM_8888, 0, 0, i % 2 == 0 ? 1 : 0);
      sceGuTexImage(0, 64, 32, 64, textures[i % 2].data());
      Blend(i);
      // A slow draw first, so the list is still being read when the next is
      // recorded.
      for (int k = 0; k < 3; ++k) Quad(0.5f, 0.25f, 480, 272, 0, 0, 61.5f, 29.25f, 0x30FFFFFFu - i * 0x010101u);
      sceGuScissor(i * 3, i * 2, 480 - i * 5, 272 - i * 4);
      Quad(10.5f + i * 17, 4.25f + i * 10, 40 + i, 30 + i % 7, 3, 1, 60, 29, 0xE0FFFFFFu - i * 0x040302u);
      FillRect(i * 19.0f, 0, i * 19.0f + 7, 272, 0x40FFFFFFu);
      sceGuFinish();
      // Two lists in turn in each memory: the second waits for the first.
      sceGuStart(GU_DIRECT, memory[(i + 1) / 2 % 2]);
    }
    sceGuScissor(0, 0, 480, 272);
    Quad(100, 100, 64, 32, 0, 0, 64, 32);
    Flush();
    sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
    const std::vector<uint32_t> frame(Frame(), Frame() + 272 * STRIDE);
    sceGuFinish();
    sceGuStart(GU_DIRECT, List());
    return frame;
  };
  GeHostSetWorkers(1);
  const std::vector<uint32_t> reference = lists();
  for (int workers : {2, 7}) {
    GeHostSetWorkers(workers);
    EXPECT_TRUE(lists() == reference) << workers << " workers";
  }
}

// From 1 to 16 workers.
TEST_F(Paths, WorkerCountIsHeldToItsRange) {
  struct Case {
    int asked, got;
  };
  for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{16, 16}, Case{17, 16}, Case{1000, 16}}) {
    EXPECT_EQ(GeHostSetWorkers(c.asked), c.got) << c.asked;
  }
  EXPECT_EQ(GeHostSetWorkers(3), 3);
  EXPECT_EQ(GeHostWorkers(), 3);
}

TEST_F(Paths, LevelsAreNamedAndOneTheProcessorLacksFallsBack) {
  EXPECT_STREQ(GeHostSimdName(GE_SIMD_SCALAR), "scalar");
  EXPECT_STREQ(GeHostSimdName(GE_SIMD_AVX512), "avx512");
  EXPECT_EQ(GeHostSetSimd(GE_SIMD_AVX512), GeHostBestSimd()) << "a level the processor lacks falls back";
}

}  // namespace
}  // namespace getest
