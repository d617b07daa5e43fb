// The span loops that every level shares the rules of, held against the rule
// they stand in for: a span stepping one texel a pixel, filtered column by
// column and read as rows (or straight from swizzled blocks), must give the
// per-pixel bilinear filter's texels, and written or blended into the frame
// in one pass, what sampling first and blending after gives, as must spans
// at any step sampled straight into the frame, alone or two pieces side by
// side; the four-channel
// forms of lerp and the additive blend must give their per-channel rules.
// Every level this processor has is checked, the scalar one first.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <vector>

#include "platform/common/ge/kernels.h"
#include "platform/common/ge/pixel_math.h"
#include "tests/ge/ge_fixture.h"

namespace {

using ge::Kernels;
using ge::Texture;
using getest::Noise;

// The first `count` pixels of `frame` after `texels` are written over them
// (mode 0), alpha-blended onto them (1) or added to them (2).
std::vector<uint32_t> Written(int mode, const std::vector<uint32_t>& texels, const std::vector<uint32_t>& frame,
                              int count) {
  std::vector<uint32_t> out(frame.begin(), frame.begin() + count);
  for (int i = 0; i < count; ++i) {
    out[i] = mode == 0 ? texels[i] : mode == 1 ? ge::BlendAlpha(texels[i], out[i]) : ge::BlendAdd(texels[i], out[i]);
  }
  return out;
}

std::vector<const Kernels*> Levels() {
  std::vector<const Kernels*> out;
  for (const Kernels* k : {ge::ScalarKernels(), ge::Sse2Kernels(), ge::Avx2Kernels(), ge::Avx512Kernels()}) {
    if (k) out.push_back(k);
  }
  return out;
}

const char* const LEVEL_NAMES[] = {"scalar", "sse2", "avx2", "avx512"};

struct TextureCase {
  int width, height;
  bool swizzled;
  // A sprite's alpha: runs of opaque and clear texels between soft ones,
  // so that whole groups of pixels take the blends' short cuts.
  bool sprite;
};

const TextureCase TEXTURES[] = {
    {64, 32, true, false},   // the renderer's layout
    {64, 32, false, false},  // plain rows, read in place
    {8, 8, true, false},     // narrower than most spans: wraps inside one
    {16, 8, false, false},
    {64, 32, true, true},
    {16, 8, false, true},
    // Narrower than a swizzled block (rows of one block's width): a texel's
    // right neighbour wraps or clamps inside the block.
    {2, 8, true, false},
    {4, 8, true, true},
};

// Words a row of the texture's buffer holds: a swizzled one's rows are
// whole blocks wide.
int BufferWidth(const TextureCase& tc) { return tc.swizzled ? std::max(tc.width, 4) : tc.width; }

std::vector<uint32_t> TextureBits(const TextureCase& tc) {
  std::vector<uint32_t> bits = Noise(static_cast<size_t>(BufferWidth(tc)) * tc.height, 99u + tc.width);
  if (tc.sprite) {
    for (size_t i = 0; i < bits.size(); ++i) {
      const int run = static_cast<int>(i / 8 % 3);
      if (run < 2) bits[i] = (bits[i] & 0x00FFFFFFu) | (run == 0 ? 0xFF000000u : 0u);
    }
  }
  return bits;
}

// Coordinates in texels: at and between texel centres (centres at each
// column of a swizzled block of four, where unfiltered rows start), before
// the texture, near and past its right and bottom edges, and at the far ends
// of what 32-bit 16.16 lanes hold (clamped; repeat folds them back).
const double STARTS[] = {0.5, 1.5, 6.5, 11.5, 0.0, 3.25, 5.6, -4.3, -0.7, 0.9375, 32766.2, -32767.4};
const double FROM_END[] = {1.2, 0.5, -2.6};
const int COUNTS[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 23, 31, 40, 64, 300};

struct Span {
  int64_t u, v;
  int count;
};

// Every span of the table for one texture and wrap.
std::vector<Span> Spans(const TextureCase& tc, bool clampU, bool clampV) {
  std::vector<double> us(std::begin(STARTS), std::end(STARTS)), vs = us;
  for (double e : FROM_END) {
    us.push_back(tc.width - e);
    vs.push_back(tc.height - e);
  }
  std::vector<Span> out;
  for (double u : us)
    for (double v : vs)
      for (int count : COUNTS) {
        out.push_back({ge::TexelFixed(u, tc.width, clampU), ge::TexelFixed(v, tc.height, clampV), count});
      }
  return out;
}

class SpanKernels : public ::testing::Test {
 protected:
  // Runs body(texture, clampU, clampV, span, description) over every case.
  template <class Body>
  void ForEachSpan(Body body) {
    for (const TextureCase& tc : TEXTURES) {
      const std::vector<uint32_t> bits = TextureBits(tc);
      Texture t;
      t.bits = bits.data();
      t.width = tc.width;
      t.height = tc.height;
      t.tbw = BufferWidth(tc);
      t.swizzled = tc.swizzled;
      t.usable = true;
      for (int wrap = 0; wrap < 4; ++wrap) {
        const bool clampU = wrap & 1, clampV = wrap & 2;
        for (const Span& s : Spans(tc, clampU, clampV)) {
          char what[160];
          std::snprintf(what, sizeof what, "%dx%d %s%s, clamp u %d v %d, u %.4f v %.4f, %d pixels", tc.width,
                        tc.height, tc.swizzled ? "swizzled" : "plain", tc.sprite ? " sprite" : "", clampU, clampV,
                        s.u / 65536.0, s.v / 65536.0, s.count);
          body(t, clampU, clampV, s, what);
        }
      }
    }
  }
};

TEST_F(SpanKernels, UnitStepSpansGiveTheBilinearFiltersTexels) {
  const Kernels& scalar = *ge::ScalarKernels();
  const std::vector<const Kernels*> levels = Levels();
  int wrong = 0;
  ForEachSpan([&](const Texture& t, bool clampU, bool clampV, const Span& s, const char* what) {
    // And one pixel past the span, which must stay as it was.
    std::vector<uint32_t> expected(s.count + 1, 0xDEADBEEFu), got(s.count + 1);
    scalar.bilinear[t.swizzled][clampU][clampV](t, s.u, s.v, 0x10000, 0, s.count, expected.data());
    for (size_t l = 0; l < levels.size(); ++l) {
      const Kernels& k = *levels[l];
      std::fill(got.begin(), got.end(), 0xDEADBEEFu);
      ge::SampleUnitStep(t, clampU, clampV, s.u, s.v, s.count, k.unitStep[0],
                         got.data());
      if (got != expected && wrong++ < 5) ADD_FAILURE() << LEVEL_NAMES[l] << ", " << what;
    }
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(SpanKernels, OnePassSpansBlendAsSamplingThenBlendingDoes) {
  const Kernels& scalar = *ge::ScalarKernels();
  const std::vector<const Kernels*> levels = Levels();
  // The longest span and the pixel after it.
  const std::vector<uint32_t> frame = Noise(*std::max_element(std::begin(COUNTS), std::end(COUNTS)) + 1, 4242u);
  int wrong = 0;
  ForEachSpan([&](const Texture& t, bool clampU, bool clampV, const Span& s, const char* what) {
    std::vector<uint32_t> texels(s.count);
    scalar.bilinear[t.swizzled][clampU][clampV](t, s.u, s.v, 0x10000, 0, s.count, texels.data());
    for (int mode = 1; mode <= 2; ++mode) {
      const std::vector<uint32_t> expected = Written(mode, texels, frame, s.count);
      for (size_t l = 0; l < levels.size(); ++l) {
        const Kernels& k = *levels[l];
        // One pixel past the span must stay as it was.
        std::vector<uint32_t> got(frame.begin(), frame.begin() + s.count + 1);
        ge::SampleUnitStep(t, clampU, clampV, s.u, s.v, s.count, k.unitStep[mode], got.data());
        const bool same = std::equal(expected.begin(), expected.end(), got.begin()) && got[s.count] == frame[s.count];
        if (!same && wrong++ < 5) ADD_FAILURE() << LEVEL_NAMES[l] << (mode == 1 ? ", alpha blend, " : ", additive, ") << what;
      }
    }
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(SpanKernels, SpansAtAnyStepSampledIntoTheFrameGiveSamplingThenBlending) {
  const Kernels& scalar = *ge::ScalarKernels();
  const std::vector<const Kernels*> levels = Levels();
  // Turned, scaled and mirrored steps (texels a pixel, u and v), and steps
  // that carry the coordinates past 32 bits, where the loops hand over.
  // Small steps keep most groups of four pixels inside one swizzled block,
  // where each pixel's two texels of a row lie side by side.
  const double STEPS[][2] = {{0.819, 0.574}, {-0.574, 0.819}, {1.7, -0.3},  {0.25, 0.0},
                             {0.0, -1.0},    {3.0, 2.5},      {0.3, 0.1}, {-0.2, 0.45}};
  // A whole number of turns of any repeated texture, past 32 bits.
  const int64_t FAR = int64_t{1} << 32;
  const std::vector<uint32_t> frame = Noise(*std::max_element(std::begin(COUNTS), std::end(COUNTS)) + 1, 777u);
  int wrong = 0;
  ForEachSpan([&](const Texture& t, bool clampU, bool clampV, const Span& s, const char* what) {
    for (const auto& step : STEPS) {
      for (const bool far : {false, true}) {
        const int64_t du = ge::TexelStepFixed(step[0], t.width, clampU);
        const int64_t dv = ge::TexelStepFixed(step[1], t.height, clampV);
        if (far && clampU) continue;
        const int64_t u = far ? s.u + FAR : s.u;
        std::vector<uint32_t> texels(s.count);
        scalar.bilinear[t.swizzled][clampU][clampV](t, u, s.v, du, dv, s.count, texels.data());
        for (int mode = 0; mode <= 2; ++mode) {
          const std::vector<uint32_t> expected = Written(mode, texels, frame, s.count);
          for (size_t l = 0; l < levels.size(); ++l) {
            const ge::SampleFn into = levels[l]->bilinearInto[mode][t.swizzled][clampU][clampV];
            if (!into) continue;
            // One pixel past the span must stay as it was.
            std::vector<uint32_t> got(frame.begin(), frame.begin() + s.count + 1);
            into(t, u, s.v, du, dv, s.count, got.data());
            const bool same =
                std::equal(expected.begin(), expected.end(), got.begin()) && got[s.count] == frame[s.count];
            if (!same && wrong++ < 5) {
              ADD_FAILURE() << LEVEL_NAMES[l] << ", mode " << mode << ", step " << step[0] << ", " << step[1]
                            << (far ? ", far" : "") << ", " << what;
            }
          }
        }
      }
    }
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(SpanKernels, TwoPiecesSideBySideGiveEachPieceSampledInTurn) {
  const Kernels& scalar = *ge::ScalarKernels();
  const std::vector<const Kernels*> levels = Levels();
  // The two triangles of a turned quad: steps a little apart, and the right
  // piece starting anywhere (here, the left piece's start moved on).
  const double STEPS[][4] = {{0.819, 0.574, 0.8192, 0.5739}, {-0.574, 0.819, -0.57, 0.83}, {2.0, -1.5, 0.25, 0.0}};
  const int RIGHT[] = {1, 5, 8, 9, 16, 17, 40};
  const std::vector<uint32_t> frame = Noise(400, 31337u);
  int wrong = 0;
  ForEachSpan([&](const Texture& t, bool clampU, bool clampV, const Span& s, const char* what) {
    if (s.count > 64) return;
    for (const auto& step : STEPS) {
      for (const int rightCount : RIGHT) {
        const ge::Piece left{s.u, s.v, ge::TexelStepFixed(step[0], t.width, clampU),
                             ge::TexelStepFixed(step[1], t.height, clampV), s.count};
        // Seventeen pixels moved a whole number of turns past 32 bits, where
        // the loops hand over.
        const int64_t far = rightCount == 17 && !clampU ? int64_t{1} << 32 : 0;
        const ge::Piece right{far + ge::TexelFixed(s.v / 65536.0 + 1.3, t.width, clampU),
                              ge::TexelFixed(s.u / 65536.0 - 2.1, t.height, clampV),
                              ge::TexelStepFixed(step[2], t.width, clampU), ge::TexelStepFixed(step[3], t.height, clampV),
                              rightCount};
        const int count = left.count + right.count;
        std::vector<uint32_t> texels(count);
        for (const ge::Piece* p : {&left, &right}) {
          scalar.bilinear[t.swizzled][clampU][clampV](t, p->u, p->v, p->du, p->dv, p->count,
                                                      texels.data() + (p == &right ? left.count : 0));
        }
        for (int mode = 0; mode <= 2; ++mode) {
          const std::vector<uint32_t> expected = Written(mode, texels, frame, count);
          for (size_t l = 0; l < levels.size(); ++l) {
            const ge::SampleTwoFn two = levels[l]->bilinearTwoInto[mode][t.swizzled][clampU][clampV];
            if (!two) continue;
            std::vector<uint32_t> got(frame.begin(), frame.begin() + count + 1);
            two(t, left, right, got.data());
            const bool same = std::equal(expected.begin(), expected.end(), got.begin()) && got[count] == frame[count];
            if (!same && wrong++ < 5) {
              ADD_FAILURE() << LEVEL_NAMES[l] << ", mode " << mode << ", right piece " << rightCount << " from "
                            << right.u / 65536.0 << ", " << right.v / 65536.0 << ", " << what;
            }
          }
        }
      }
    }
  });
  EXPECT_EQ(wrong, 0);
}

TEST_F(SpanKernels, FourChannelFormsGiveTheirPerChannelRules) {
  // Random pixels and the extremes of every channel, against every weight.
  std::vector<uint32_t> pixels = Noise(400, 7u);
  for (uint32_t c : {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0x00FFFFFFu, 0x80808080u, 0x7F7F7F7Fu, 0x01FF00FEu}) {
    pixels.push_back(c);
  }
  int wrong = 0;
  for (size_t i = 0; i + 1 < pixels.size(); ++i) {
    const uint32_t a = pixels[i], b = pixels[pixels.size() - 1 - i];
    for (uint32_t f = 0; f < 256; ++f) {
      uint32_t lerp = 0;
      for (int k = 0; k < 4; ++k) lerp |= ge::Lerp(ge::Channel(a, k), ge::Channel(b, k), f) << (8 * k);
      wrong += ge::LerpPixel(a, b, f) != lerp;
      // The source's alpha set to f: every weight of the additive blend.
      const uint32_t src = (a & 0x00FFFFFFu) | f << 24;
      wrong += ge::BlendAdd(src, b) != ge::BlendPixel(0, src, b, ge::Broadcast(f), 0xFFFFFFFFu);
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
