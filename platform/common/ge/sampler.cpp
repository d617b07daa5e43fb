// Texture sampler: turns texture coordinates along a span into texels.
//
// Coordinates are 16.16 fixed point in texels; texel i covers [i, i + 1), so
// its centre is at i + 0.5. Nearest sampling takes the texel the coordinate
// lies in. Bilinear sampling moves the coordinate back by half a texel, takes
// the 2 x 2 texels from floor(u - 0.5), floor(v - 0.5) on, and weighs them by
// the fractions, cut to 8 bits. So a coordinate at a texel centre reads that
// texel alone, and a texture drawn unscaled at a whole-pixel position comes
// out texel for texel whatever the filter.
//
// Wrapping: repeat masks the index (sizes are powers of two), clamp holds it
// to the edge. Layouts: plain rows, or the swizzled layout of blocks 4 texels
// (16 bytes) wide and 8 rows high, stored block after block along a block
// row; the word offset of texel (x, y) splits into a row part and a column
// part, added together:
//   row(y) = (y / 8) * tbw * 8 + (y % 8) * 4     col(x) = (x % 4) + (x / 4) * 32
// Limits: 32-bit texels only, sizes 1..512 (checked when the texture is set).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/common/ge/kernels.h"
#include "platform/common/ge/pixel_math.h"
#include "platform/common/ge/pixel_sse2.h"

#include "platform/common/ge/simd_arch.h"

#if GE_SSE2
#include <emmintrin.h>
#endif

namespace ge {
namespace {

template <bool SWIZZLED>
inline uint32_t RowOffset(uint32_t y, uint32_t tbw) {
  return SWIZZLED ? (y >> 3) * tbw * 8 + (y & 7) * 4 : y * tbw;
}

template <bool SWIZZLED>
inline uint32_t ColOffset(uint32_t x) {
  return SWIZZLED ? (x & 3) + (x >> 2) * 32 : x;
}

template <bool CLAMP>
inline uint32_t Wrap(int64_t i, int size) {
  if (CLAMP) return static_cast<uint32_t>(i < 0 ? 0 : i >= size ? size - 1 : i);
  return static_cast<uint32_t>(i & (size - 1));
}

struct ScalarFilter {
  static uint32_t Filter(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fu, uint32_t fv) {
    return Bilinear(t00, t10, t01, t11, fu, fv);
  }
};

#if GE_SSE2
struct Sse2Filter {
  static uint32_t Filter(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fu, uint32_t fv) {
    const __m128i zero = _mm_setzero_si128();
    // One register per texel row, left texel in the low four lanes.
    const __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(t00)), _mm_cvtsi32_si128(static_cast<int>(t10))), zero);
    const __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(t01)), _mm_cvtsi32_si128(static_cast<int>(t11))), zero);
    const __m128i wv = _mm_set1_epi16(static_cast<short>(fv));
    const __m128i wv0 = _mm_set1_epi16(static_cast<short>(256 - fv));
    const __m128i columns = LerpLanes(top, bottom, wv, wv0);
    const __m128i right = _mm_srli_si128(columns, 8);
    const __m128i wu = _mm_set1_epi16(static_cast<short>(fu));
    const __m128i wu0 = _mm_set1_epi16(static_cast<short>(256 - fu));
    const __m128i mixed = LerpLanes(columns, right, wu, wu0);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(mixed, mixed)));
  }
};
#endif

// Texels x .. x + run - 1 of one row, all inside the texture, copied in
// order: whole blocks of four at a time when swizzled.
inline void CopyTexelRun(const uint32_t* row, bool swizzled, int64_t x, int run, uint32_t* out) {
  if (!swizzled) {
    std::memcpy(out, row + x, static_cast<size_t>(run) * 4);
    return;
  }
  const uint32_t* block = row + (x >> 2) * 32;
  int in = static_cast<int>(x & 3);
  if (in) {
    const int take = std::min(4 - in, run);
    for (int k = 0; k < take; ++k) out[k] = block[in + k];
    out += take;
    run -= take;
    block += 32;
  }
  for (; run >= 4; run -= 4, out += 4, block += 32) std::memcpy(out, block, 16);
  for (int k = 0; k < run; ++k) out[k] = block[k];
}

// Texels x0 .. x0 + n - 1 of one row, wrapped or clamped, copied in order.
void CopyRowTexels(const Texture& t, bool clamp, const uint32_t* row, int64_t x0, int n, uint32_t* out) {
  const int64_t width = t.width;
  int i = 0;
  if (clamp) {
    const uint32_t first = row[0];
    for (; i < n && x0 + i < 0; ++i) out[i] = first;
    const int64_t x = x0 + i;
    if (i < n && x < width) {
      const int run = static_cast<int>(std::min<int64_t>(width - x, n - i));
      CopyTexelRun(row, t.swizzled, x, run, out + i);
      i += run;
    }
    const uint32_t last = row[t.swizzled ? ColOffset<true>(static_cast<uint32_t>(width - 1)) : width - 1];
    for (; i < n; ++i) out[i] = last;
    return;
  }
  int64_t x = x0 & (width - 1);
  while (i < n) {
    const int run = static_cast<int>(std::min<int64_t>(width - x, n - i));
    CopyTexelRun(row, t.swizzled, x, run, out + i);
    i += run;
    x = 0;
  }
}

// The same texels, read in place when they already lie in order in the
// texture (a plain row, no edge crossed), else copied to buf (which holds
// SPAN_CHUNK + 1 texels).
const uint32_t* RowTexels(const Texture& t, bool clamp, const uint32_t* row, int64_t x0, int n, uint32_t* buf) {
  if (!t.swizzled && x0 >= 0 && x0 + n <= t.width) return row + x0;
  const int64_t width = t.width;
  const int64_t x = x0 & (width - 1);
  if (!clamp && width >= 4 && width <= 64 && x + n > width && x + n <= 2 * width) {
    // A narrow texture repeated across its edge: its whole row twice over
    // holds the span. Four texels at a time: a swizzled block's row, or the
    // next four of a plain one.
    for (int64_t k = 0; k < width; k += 4) {
      const uint32_t* from = row + (t.swizzled ? k * 8 : k);
      std::memcpy(buf + k, from, 16);
      std::memcpy(buf + width + k, from, 16);
    }
    return buf + x;
  }
  CopyRowTexels(t, clamp, row, x0, n, buf);
  return buf;
}

// The texture rows of `rows` rows from v on, v stepping by whole texels
// vStep (kept by vMask): rows0 the rows themselves, and rows1 the rows
// below them when `below` (null otherwise), wrapped or clamped.
template <bool SWIZZLED, bool CLAMP>
void TexelRows(const Texture& t, int64_t v, int64_t vStep, int64_t vMask, bool below, int rows,
               const uint32_t** rows0, const uint32_t** rows1) {
  const auto tbw = static_cast<uint32_t>(t.tbw);
  const uint32_t* bits = t.bits;
  const int height = t.height;
  for (int r = 0; r < rows; ++r, v += vStep) {
    const int64_t y = ((v & vMask) - 0x8000) >> 16;
    rows0[r] = bits + RowOffset<SWIZZLED>(Wrap<CLAMP>(y, height), tbw);
    rows1[r] = below ? bits + RowOffset<SWIZZLED>(Wrap<CLAMP>(y + 1, height), tbw) : nullptr;
  }
}

using TexelRowsFn = void (*)(const Texture&, int64_t, int64_t, int64_t, bool, int, const uint32_t**, const uint32_t**);
constexpr TexelRowsFn TEXEL_ROWS[2][2] = {{&TexelRows<false, false>, &TexelRows<false, true>},
                                          {&TexelRows<true, false>, &TexelRows<true, true>}};

template <bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
void SampleNearest(const Texture& t, int64_t u, int64_t v, int64_t du, int64_t dv, int count, uint32_t* out) {
  const uint32_t* bits = t.bits;
  const uint32_t tbw = static_cast<uint32_t>(t.tbw);
  if (dv == 0) {
    const uint32_t* row = bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(v >> 16, t.height), tbw);
    if (du == 0x10000) {
      CopyRowTexels(t, CLAMP_U, row, u >> 16, count, out);
      return;
    }
    for (int i = 0; i < count; ++i, u += du) out[i] = row[ColOffset<SWIZZLED>(Wrap<CLAMP_U>(u >> 16, t.width))];
    return;
  }
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    const uint32_t x = Wrap<CLAMP_U>(u >> 16, t.width);
    const uint32_t y = Wrap<CLAMP_V>(v >> 16, t.height);
    out[i] = bits[RowOffset<SWIZZLED>(y, tbw) + ColOffset<SWIZZLED>(x)];
  }
}

template <bool SWIZZLED, bool CLAMP_U, bool CLAMP_V, class F>
void SampleBilinear(const Texture& t, int64_t u, int64_t v, int64_t du, int64_t dv, int count, uint32_t* out) {
  u -= 0x8000;
  v -= 0x8000;
  const uint32_t* bits = t.bits;
  const uint32_t tbw = static_cast<uint32_t>(t.tbw);
  if (dv == 0) {
    const int64_t y = v >> 16;
    const uint32_t fv = static_cast<uint32_t>(v >> 8) & 0xFF;
    const uint32_t* row0 = bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(y, t.height), tbw);
    const uint32_t* row1 = bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(y + 1, t.height), tbw);
    for (int i = 0; i < count; ++i, u += du) {
      const int64_t x = u >> 16;
      const uint32_t fu = static_cast<uint32_t>(u >> 8) & 0xFF;
      const uint32_t c0 = ColOffset<SWIZZLED>(Wrap<CLAMP_U>(x, t.width));
      const uint32_t c1 = ColOffset<SWIZZLED>(Wrap<CLAMP_U>(x + 1, t.width));
      out[i] = F::Filter(row0[c0], row0[c1], row1[c0], row1[c1], fu, fv);
    }
    return;
  }
  for (int i = 0; i < count; ++i, u += du, v += dv) {
    const int64_t x = u >> 16;
    const int64_t y = v >> 16;
    const uint32_t fu = static_cast<uint32_t>(u >> 8) & 0xFF;
    const uint32_t fv = static_cast<uint32_t>(v >> 8) & 0xFF;
    const uint32_t* row0 = bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(y, t.height), tbw);
    const uint32_t* row1 = bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(y + 1, t.height), tbw);
    const uint32_t c0 = ColOffset<SWIZZLED>(Wrap<CLAMP_U>(x, t.width));
    const uint32_t c1 = ColOffset<SWIZZLED>(Wrap<CLAMP_U>(x + 1, t.width));
    out[i] = F::Filter(row0[c0], row0[c1], row1[c0], row1[c1], fu, fv);
  }
}

template <bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
void SampleNearestList(const Texture& t, const int64_t* u, const int64_t* v, int count, uint32_t* out) {
  const uint32_t tbw = static_cast<uint32_t>(t.tbw);
  for (int i = 0; i < count; ++i) {
    const uint32_t x = Wrap<CLAMP_U>(u[i] >> 16, t.width);
    const uint32_t y = Wrap<CLAMP_V>(v[i] >> 16, t.height);
    out[i] = t.bits[RowOffset<SWIZZLED>(y, tbw) + ColOffset<SWIZZLED>(x)];
  }
}

template <bool SWIZZLED, bool CLAMP_U, bool CLAMP_V, class F>
void SampleBilinearList(const Texture& t, const int64_t* u, const int64_t* v, int count, uint32_t* out) {
  const uint32_t tbw = static_cast<uint32_t>(t.tbw);
  for (int i = 0; i < count; ++i) {
    const int64_t us = u[i] - 0x8000, vs = v[i] - 0x8000;
    const int64_t x = us >> 16, y = vs >> 16;
    const uint32_t fu = static_cast<uint32_t>(us >> 8) & 0xFF;
    const uint32_t fv = static_cast<uint32_t>(vs >> 8) & 0xFF;
    const uint32_t* row0 = t.bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(y, t.height), tbw);
    const uint32_t* row1 = t.bits + RowOffset<SWIZZLED>(Wrap<CLAMP_V>(y + 1, t.height), tbw);
    const uint32_t c0 = ColOffset<SWIZZLED>(Wrap<CLAMP_U>(x, t.width));
    const uint32_t c1 = ColOffset<SWIZZLED>(Wrap<CLAMP_U>(x + 1, t.width));
    out[i] = F::Filter(row0[c0], row0[c1], row1[c0], row1[c1], fu, fv);
  }
}

// ---- bilinear sampling into the frame, four pixels at a time ----------------
// The sampler's rules lane for lane, as the wider levels' loops have them:
// the texel addresses worked out in vectors, the texels read one by one (no
// gathers here), or a row's two at once where they lie side by side,
// filtered in 16-bit lanes and written or blended into the frame in the same
// pass, opaque and clear groups taking the blend's short cuts.
#if GE_SSE2

// Texel indices of columns or rows x, wrapped or clamped to the size (less
// one, in every lane). x lies in -2^15..2^15 - 1 (a 32-bit coordinate's
// whole part), so clamping can work on its low 16 bits, where SSE2 has min
// and max; the high ones come out 0.
template <bool CLAMP>
inline __m128i Wrap4(__m128i x, __m128i sizeLess1) {
  if (CLAMP) return _mm_min_epi16(_mm_max_epi16(x, _mm_setzero_si128()), sizeLess1);
  return _mm_and_si128(x, sizeLess1);
}

// x + 1 for Wrap4: saturated at 2^15 - 1, which clamps as 2^15 would.
template <bool CLAMP>
inline __m128i Next4(__m128i x) {
  const __m128i one = _mm_set1_epi32(1);
  return CLAMP ? _mm_adds_epi16(x, one) : _mm_add_epi32(x, one);
}

// Word offsets of rows y (0..511): y * tbw, or in swizzled blocks
// (y / 8) * 8 * tbw + (y % 8) * 4, which is y * tbw + (y % 8) * (4 - tbw).
// `weights` holds tbw (at most 4096) in the low 16 bits of every lane and,
// swizzled, 4 - tbw in the high ones (RowWeights), so one 16-bit
// multiply-add makes the sum.
template <bool SWIZZLED>
inline __m128i RowOffset4(__m128i y, __m128i weights) {
  if (SWIZZLED) y = _mm_or_si128(y, _mm_slli_epi32(_mm_and_si128(y, _mm_set1_epi32(7)), 16));
  return _mm_madd_epi16(y, weights);
}

template <bool SWIZZLED>
inline __m128i RowWeights(int tbw) {
  const uint32_t high = SWIZZLED ? static_cast<uint32_t>(4 - tbw) << 16 : 0;
  return _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(tbw) | high));
}

// Word offsets of columns x: x % 4 + (x / 4) * 32 when swizzled.
template <bool SWIZZLED>
inline __m128i ColOffset4(__m128i x) {
  if (!SWIZZLED) return x;
  const __m128i three = _mm_set1_epi32(3);
  return _mm_add_epi32(_mm_and_si128(x, three), _mm_slli_epi32(_mm_andnot_si128(three, x), 3));
}

// A pixel's 8-bit weight, bits 8..15 of its 32-bit lane of f (a 16.16
// coordinate's fraction), in each of its four 16-bit channel lanes, arranged
// as unpacking pixels to 16 bits arranges them.
inline void Spread(__m128i f, __m128i* lo, __m128i* hi) {
  // Each lane's low word holds the weight, its high one what the shift
  // leaves of the whole part; words 0 and 2 of each half copied over both.
  const __m128i both = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_srli_epi16(f, 8), 0xA0), 0xA0);
  *lo = _mm_unpacklo_epi32(both, both);
  *hi = _mm_unpackhi_epi32(both, both);
}

// The texels a row gives four pixels, left ones at offsets `left` and right
// ones at `right` (unsigned, so that indexing needs no sign extension), as
// two registers of two pixels each: pixels 0 and 1's left texels, then their
// right ones, in *at01, and pixels 2 and 3's in *at23. Unpacked to 16 bits,
// each register gives its pixels' left texels in its low half and right
// ones in its high half.
inline void TexelPairs4(const uint32_t* bits, __m128i left, __m128i right, __m128i* at01, __m128i* at23) {
  alignas(16) uint32_t l[4], r[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), left);
  _mm_store_si128(reinterpret_cast<__m128i*>(r), right);
  const auto texel = [bits](uint32_t i) { return _mm_cvtsi32_si128(static_cast<int>(bits[i])); };
  const auto four = [&texel](uint32_t l0, uint32_t l1, uint32_t r0, uint32_t r1) {
    return _mm_unpacklo_epi64(_mm_unpacklo_epi32(texel(l0), texel(l1)), _mm_unpacklo_epi32(texel(r0), texel(r1)));
  };
  *at01 = four(l[0], l[1], r[0], r[1]);
  *at23 = four(l[2], l[3], r[2], r[3]);
}

// The same where each right texel follows its left one in memory: one
// 64-bit load a pixel.
inline void AdjacentTexelPairs4(const uint32_t* bits, __m128i left, __m128i* at01, __m128i* at23) {
  alignas(16) uint32_t l[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), left);
  const auto pair = [bits](uint32_t i) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + i)); };
  *at01 = _mm_unpacklo_epi32(pair(l[0]), pair(l[1]));
  *at23 = _mm_unpacklo_epi32(pair(l[2]), pair(l[3]));
}

// Whether, of any of four pixels whose left texels lie in columns `col`
// (x wrapped or clamped), the right texel is not the next word in memory:
// the right texel wraps or clamps (x at or past the last column, or clamped
// from before the first), or crosses into the next swizzled block.
template <bool SWIZZLED, bool CLAMP>
inline bool RightTexelsApart(__m128i x, __m128i col, __m128i widthLess1) {
  __m128i apart = _mm_cmpeq_epi32(col, widthLess1);
  if (SWIZZLED) {
    const __m128i three = _mm_set1_epi32(3);
    apart = _mm_or_si128(apart, _mm_cmpeq_epi32(_mm_and_si128(col, three), three));
  }
  if (CLAMP) apart = _mm_or_si128(apart, _mm_xor_si128(_mm_cmpeq_epi32(col, x), _mm_set1_epi32(-1)));
  return _mm_movemask_epi8(apart) != 0;
}

// A piece's coordinates moved back half a texel, in 32-bit lanes: lane g of
// the run (0 the first pixel of the turn they start at) at the piece's
// start plus (g - from) steps, and the steps of a turn. False when a lane of
// the run's turns, up to lane `last`, would leave 32 bits. The sums wrap as
// the lanes' own additions do: a step of a turn may leave 32 bits where the
// lanes it reaches do not.
struct Lanes4 {
  __m128i u, v, stepU, stepV;
};

inline bool PieceLanes(const Piece& p, int from, int64_t last, Lanes4* out) {
  int32_t u0, v0;
  if (!PieceStart32(p, from, last, &u0, &v0)) return false;
  const auto u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
  const auto du = static_cast<uint32_t>(p.du), dv = static_cast<uint32_t>(p.dv);
  out->u = _mm_setr_epi32(static_cast<int>(u), static_cast<int>(u + du), static_cast<int>(u + 2 * du),
                          static_cast<int>(u + 3 * du));
  out->v = _mm_setr_epi32(static_cast<int>(v), static_cast<int>(v + dv), static_cast<int>(v + 2 * dv),
                          static_cast<int>(v + 3 * dv));
  out->stepU = _mm_set1_epi32(static_cast<int>(4 * du));
  out->stepV = _mm_set1_epi32(static_cast<int>(4 * dv));
  return true;
}

// One piece beyond 32 bits: the 64-bit loop into a buffer, then the blend.
template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
void BilinearFarSse2(const Texture& t, const Piece& p, uint32_t* out) {
  const SampleFn sample = &SampleBilinear<SWIZZLED, CLAMP_U, CLAMP_V, Sse2Filter>;
  if (MODE == 0) return sample(t, p.u, p.v, p.du, p.dv, p.count, out);
  alignas(16) uint32_t texels[SPAN_CHUNK];
  for (int done = 0; done < p.count; done += SPAN_CHUNK) {
    const int n = std::min(p.count - done, SPAN_CHUNK);
    sample(t, p.u + p.du * done, p.v + p.dv * done, p.du, p.dv, n, texels);
    for (int i = 0; i < n; i += 4) PutFour<MODE>(out + done + i, Load4(texels + i), n - i);
  }
}

// Two pieces side by side, each lane taking its piece's coordinates; written
// to out (MODE 0), or blended into it (MODE 1 the alpha blend, 2 additive).
template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
void BilinearPiecesSse2(const Texture& t, const Piece& left, const Piece& right, uint32_t* out) {
  const int count = left.count + right.count;
  const int64_t last = ((count + 3) & ~3) - 1;  // lanes past the end are computed too
  // The right piece's lanes start at the turn that first reaches it, where
  // they take over from the left one's.
  const int split = left.count, firstRight = split & ~3;
  Lanes4 a{}, b{};
  const bool nearA = PieceLanes(left, 0, last, &a);
  const bool nearB = right.count == 0 || PieceLanes(right, split - firstRight, last - firstRight, &b);
  if (!nearA || !nearB) {
    // Coordinates beyond 32 bits: a piece alone takes the 64-bit loop, two
    // go each on its own.
    if (right.count == 0) return BilinearFarSse2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, left, out);
    BilinearPiecesSse2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, left, Piece{0, 0, 0, 0, 0}, out);
    BilinearPiecesSse2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, right, Piece{0, 0, 0, 0, 0}, out + left.count);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i w256 = _mm_set1_epi16(256);
  // The texture held in registers: stores to `out` could, for all the
  // compiler knows, change `t`.
  const __m128i width = _mm_set1_epi32(t.width - 1), height = _mm_set1_epi32(t.height - 1);
  const __m128i rowWeights = RowWeights<SWIZZLED>(t.tbw);
  const uint32_t* bits = t.bits;
  Lanes4 lanes = a;  // the lanes of the piece the turns are in
  for (int i = 0; i < count; i += 4) {
    __m128i uu = lanes.u, vv = lanes.v;
    if (i == firstRight) {
      // Lanes past the split (past the end, when there is no right piece:
      // b's zeros) from the right piece.
      const __m128i inRight = _mm_cmpgt_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(split - i - 1));
      uu = _mm_or_si128(_mm_and_si128(inRight, b.u), _mm_andnot_si128(inRight, uu));
      vv = _mm_or_si128(_mm_and_si128(inRight, b.v), _mm_andnot_si128(inRight, vv));
      lanes = b;
    }
    const __m128i x = _mm_srai_epi32(uu, 16), y = _mm_srai_epi32(vv, 16);
    const __m128i col = Wrap4<CLAMP_U>(x, width);
    const __m128i c0 = ColOffset4<SWIZZLED>(col);
    const __m128i r0 = RowOffset4<SWIZZLED>(Wrap4<CLAMP_V>(y, height), rowWeights);
    const __m128i r1 = RowOffset4<SWIZZLED>(Wrap4<CLAMP_V>(Next4<CLAMP_V>(y), height), rowWeights);
    __m128i top01, top23, bottom01, bottom23;
    if (RightTexelsApart<SWIZZLED, CLAMP_U>(x, col, width)) {
      const __m128i c1 = ColOffset4<SWIZZLED>(Wrap4<CLAMP_U>(Next4<CLAMP_U>(x), width));
      TexelPairs4(bits, _mm_add_epi32(r0, c0), _mm_add_epi32(r0, c1), &top01, &top23);
      TexelPairs4(bits, _mm_add_epi32(r1, c0), _mm_add_epi32(r1, c1), &bottom01, &bottom23);
    } else {
      AdjacentTexelPairs4(bits, _mm_add_epi32(r0, c0), &top01, &top23);
      AdjacentTexelPairs4(bits, _mm_add_epi32(r1, c0), &bottom01, &bottom23);
    }
    __m128i fuLo, fuHi, fvLo, fvHi;
    Spread(uu, &fuLo, &fuHi);
    Spread(vv, &fvLo, &fvHi);
    const __m128i rvLo = _mm_sub_epi16(w256, fvLo), rvHi = _mm_sub_epi16(w256, fvHi);
    const __m128i leftLo = LerpLanes(_mm_unpacklo_epi8(top01, zero), _mm_unpacklo_epi8(bottom01, zero), fvLo, rvLo);
    const __m128i rightLo = LerpLanes(_mm_unpackhi_epi8(top01, zero), _mm_unpackhi_epi8(bottom01, zero), fvLo, rvLo);
    const __m128i leftHi = LerpLanes(_mm_unpacklo_epi8(top23, zero), _mm_unpacklo_epi8(bottom23, zero), fvHi, rvHi);
    const __m128i rightHi = LerpLanes(_mm_unpackhi_epi8(top23, zero), _mm_unpackhi_epi8(bottom23, zero), fvHi, rvHi);
    const __m128i lo = LerpLanes(leftLo, rightLo, fuLo, _mm_sub_epi16(w256, fuLo));
    const __m128i hi = LerpLanes(leftHi, rightHi, fuHi, _mm_sub_epi16(w256, fuHi));
    // Blended as they stand in their lanes, with no pack and unpack between.
    if (i + 4 <= count) {
      PutGroup<MODE>(out + i, Lanes{lo, hi});
    } else {
      PutFour<MODE>(out + i, _mm_packus_epi16(lo, hi), count - i);
    }
    lanes.u = _mm_add_epi32(lanes.u, lanes.stepU);
    lanes.v = _mm_add_epi32(lanes.v, lanes.stepV);
  }
}

template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
void SampleBilinearSse2(const Texture& t, int64_t u, int64_t v, int64_t du, int64_t dv, int count, uint32_t* out) {
  BilinearPiecesSse2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, Piece{u, v, du, dv, count}, Piece{u, v, du, dv, 0}, out);
}

#endif  // GE_SSE2

template <class F, bool S, bool CU, bool CV>
void FillOne(Kernels& k) {
  k.nearest[S][CU][CV] = &SampleNearest<S, CU, CV>;
  k.bilinear[S][CU][CV] = &SampleBilinear<S, CU, CV, F>;
  k.bilinearInto[0][S][CU][CV] = k.bilinear[S][CU][CV];
  k.nearestList[S][CU][CV] = &SampleNearestList<S, CU, CV>;
  k.bilinearList[S][CU][CV] = &SampleBilinearList<S, CU, CV, F>;
}

#if GE_SSE2
template <bool S, bool CU, bool CV>
void FillBilinearSse2(Kernels& k) {
  k.bilinear[S][CU][CV] = &SampleBilinearSse2<0, S, CU, CV>;
  k.bilinearInto[0][S][CU][CV] = &SampleBilinearSse2<0, S, CU, CV>;
  k.bilinearInto[1][S][CU][CV] = &SampleBilinearSse2<1, S, CU, CV>;
  k.bilinearInto[2][S][CU][CV] = &SampleBilinearSse2<2, S, CU, CV>;
  k.bilinearTwoInto[0][S][CU][CV] = &BilinearPiecesSse2<0, S, CU, CV>;
  k.bilinearTwoInto[1][S][CU][CV] = &BilinearPiecesSse2<1, S, CU, CV>;
  k.bilinearTwoInto[2][S][CU][CV] = &BilinearPiecesSse2<2, S, CU, CV>;
}
#endif

template <class F>
void FillAll(Kernels& k) {
  FillOne<F, false, false, false>(k);
  FillOne<F, false, false, true>(k);
  FillOne<F, false, true, false>(k);
  FillOne<F, false, true, true>(k);
  FillOne<F, true, false, false>(k);
  FillOne<F, true, false, true>(k);
  FillOne<F, true, true, false>(k);
  FillOne<F, true, true, true>(k);
}

// Coordinates further out than this are held there: 2^30 texels, far beyond
// any texture, still far inside 64-bit 16.16 fixed point.
constexpr double MAX_TEXELS = 1073741824.0;

}  // namespace

void NearestColumns(const Texture& t, bool clampU, int64_t u, int64_t du, int count, uint32_t* cols, bool* runs) {
  for (int i = 0; i < count; ++i, u += du) {
    const uint32_t x = clampU ? Wrap<true>(u >> 16, t.width) : Wrap<false>(u >> 16, t.width);
    cols[i] = t.swizzled ? ColOffset<true>(x) : ColOffset<false>(x);
  }
  for (int g = 0; g + 4 <= count; g += 4) {
    const uint32_t c = cols[g];
    runs[g >> 2] = cols[g + 1] == c + 1 && cols[g + 2] == c + 2 && cols[g + 3] == c + 3;
  }
}

template <bool SWIZZLED, bool CLAMP>
void NearestRowsAt(const Texture& t, int64_t v, int64_t vStep, int64_t vMask, int rows, const uint32_t** out) {
  const auto tbw = static_cast<uint32_t>(t.tbw);
  for (int r = 0; r < rows; ++r, v += vStep) {
    out[r] = t.bits + RowOffset<SWIZZLED>(Wrap<CLAMP>((v & vMask) >> 16, t.height), tbw);
  }
}

void NearestRows(const Texture& t, bool clampV, int64_t v, int64_t vStep, int64_t vMask, int rows,
                 const uint32_t** out) {
  if (t.swizzled) {
    (clampV ? NearestRowsAt<true, true> : NearestRowsAt<true, false>)(t, v, vStep, vMask, rows, out);
  } else {
    (clampV ? NearestRowsAt<false, true> : NearestRowsAt<false, false>)(t, v, vStep, vMask, rows, out);
  }
}

void FillSamplers(Kernels& k, bool simd) {
#if GE_SSE2
  if (simd) {
    // The per-pixel filter stays for perspective spans and for coordinates
    // beyond 32 bits.
    FillAll<Sse2Filter>(k);
    FillBilinearSse2<false, false, false>(k);
    FillBilinearSse2<false, false, true>(k);
    FillBilinearSse2<false, true, false>(k);
    FillBilinearSse2<false, true, true>(k);
    FillBilinearSse2<true, false, false>(k);
    FillBilinearSse2<true, false, true>(k);
    FillBilinearSse2<true, true, false>(k);
    FillBilinearSse2<true, true, true>(k);
    return;
  }
#endif
  FillAll<ScalarFilter>(k);
}

namespace {

// The unit-step rows through copies: texels copied out of the texture where
// they do not lie in order in it (wrapped, clamped or swizzled), each column
// filtered down, then pairs across.
void FilterRows(const Texture& t, bool clampU, const uint32_t* row0, const uint32_t* row1, int64_t x, uint32_t fu,
                uint32_t fv, int count, const UnitStepOut& to, uint32_t* out) {
  alignas(32) uint32_t top[SPAN_CHUNK + 1], bottom[SPAN_CHUNK + 1], columns[SPAN_CHUNK + 1];
  while (count > 0) {
    const int n = std::min(count, SPAN_CHUNK);
    const int cols = n + (fu != 0);
    if (!fu && !fv && !to.put) {
      CopyRowTexels(t, clampU, row0, x, n, out);  // texel centres: no filtering
    } else {
      const uint32_t* c = RowTexels(t, clampU, row0, x, cols, top);
      if (fv) {
        uint32_t* mixed = fu || to.put ? columns : out;
        to.down(c, RowTexels(t, clampU, row1, x, cols, bottom), fv, cols, mixed);
        c = mixed;
      }
      if (fu) {
        to.across(c, c + 1, fu, n, out);
      } else if (to.put) {
        to.put(c, out, n);
      }
    }
    count -= n;
    out += n;
    x += n;
  }
}

}  // namespace

UnitStepRows::UnitStepRows(const Texture& t, bool clampU, bool clampV, int64_t u, int count, const UnitStepOut& to)
    : mTexture(t), mTo(to), mCount(count), mClampU(clampU), mClampV(clampV) {
  // Moving one texel per pixel, every pixel lies at the same fractions
  // between its texels, and pixel i's right column is pixel i + 1's left:
  // each column is filtered once, down the rows, then pairs across.
  u -= 0x8000;
  mFu = static_cast<uint32_t>(u >> 8) & 0xFF;
  mX = u >> 16;
  mSwizzledRows = to.swizzled && t.swizzled && mX >= 0 && mX < t.width;
}

void UnitStepRows::DrawRows(int64_t v, int64_t vStep, int64_t vMask, int rows, uint32_t* out,
                            ptrdiff_t stride) const {
  const Texture& t = mTexture;
  // Whole-texel steps leave the fraction down, fv, alike on every row.
  const uint32_t fv = static_cast<uint32_t>(((v & vMask) - 0x8000) >> 8) & 0xFF;
  constexpr int BATCH = 32;
  const uint32_t* rows0[BATCH];
  const uint32_t* rows1[BATCH];
  const TexelRowsFn texelRows = TEXEL_ROWS[t.swizzled][mClampV];
  while (rows > 0) {
    const int n = std::min(rows, BATCH);
    texelRows(t, v, vStep, vMask, fv != 0, n, rows0, rows1);
    v += vStep * n;
    const int done = mSwizzledRows ? mTo.swizzled(rows0, rows1, n, mX, mFu, fv, mCount, t.width >> 2, out, stride) : 0;
    if (done < mCount) {
      for (int r = 0; r < n; ++r) {
        FilterRows(t, mClampU, rows0[r], rows1[r], mX + done, mFu, fv, mCount - done, mTo, out + r * stride + done);
      }
    }
    rows -= n;
    out += n * stride;
  }
}

int64_t TexelFixedFar(double texels, int size, bool clamp) {
  if (!std::isfinite(texels)) return 0;
  if (!clamp && size > 0) texels -= std::floor(texels / size) * size;
  if (texels > MAX_TEXELS) texels = MAX_TEXELS;
  if (texels < -MAX_TEXELS) texels = -MAX_TEXELS;
  return RoundFixed(texels * 65536.0);
}

int64_t TexelStepFixed(double texelsPerPixel, int size, bool clamp) {
  if (!std::isfinite(texelsPerPixel)) return 0;
  // fmod leaves a step shorter than the texture as it is: no library call
  // for the usual draw.
  if (!clamp && size > 0 && !(std::fabs(texelsPerPixel) < size)) {
    texelsPerPixel = std::fmod(texelsPerPixel, static_cast<double>(size));
  }
  // A span is at most a few thousand pixels: 2^20 texels a pixel keeps the
  // sum of steps within range.
  constexpr double MAX_STEP = 1048576.0;
  if (texelsPerPixel > MAX_STEP) texelsPerPixel = MAX_STEP;
  if (texelsPerPixel < -MAX_STEP) texelsPerPixel = -MAX_STEP;
  return RoundFixed(texelsPerPixel * 65536.0);
}

}  // namespace ge
