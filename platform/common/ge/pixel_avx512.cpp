// The AVX-512 pixel loops: sixteen pixels at a time, and the last few of a
// span through masked loads and stores, which on this level neither fault on
// the lanes left out nor cost more than whole ones. Only the loops that
// draw most pixels are written here (blends, filtering of unit-step spans,
// bilinear sampling, modulate); every other entry is the AVX2 table's. Compiled with
// per-function target attributes and chosen at run time, as the AVX2 loops
// are; the arithmetic is that of pixel_math.h, lane for lane.
#include <algorithm>
#include <climits>

#include "platform/common/ge/kernels.h"
#include "platform/common/ge/pixel_math.h"
#include "platform/common/ge/simd_arch.h"

#if GE_WIDE_X86
#include <immintrin.h>

#define GE_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

namespace ge {

#if GE_WIDE_X86
namespace {

using Mask = __mmask16;

// Lanes 0..count-1 of sixteen (count 0..16).
GE_AVX512 inline Mask TailMask(int count) { return static_cast<Mask>((1u << count) - 1); }

GE_AVX512 inline __m512i Load(const uint32_t* p) { return _mm512_loadu_si512(p); }
GE_AVX512 inline void Store(uint32_t* p, __m512i v) { _mm512_storeu_si512(p, v); }
GE_AVX512 inline __m512i Load(const uint32_t* p, Mask m) { return _mm512_maskz_loadu_epi32(m, p); }
GE_AVX512 inline void Store(uint32_t* p, Mask m, __m512i v) { _mm512_mask_storeu_epi32(p, m, v); }

GE_AVX512 inline __m512i Weight16(__m512i f) { return _mm512_add_epi16(f, _mm512_srli_epi16(f, 7)); }

// Each pixel's alpha (16-bit lane 3 of four) in all four of its lanes.
GE_AVX512 inline __m512i AlphaLanes(__m512i px16) {
  return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// (a * (256 - f) + b * f + 128) >> 8 on 16-bit lanes, worked out as
// a + (((b - a) * f + 128) >> 8): the rounding multiply of (b - a) * 128
// (within 16 bits) by f gives ((b - a) * f * 128 + 2^14) >> 15, that shift.
GE_AVX512 inline __m512i Lerp16(__m512i a, __m512i b, __m512i f) {
  return _mm512_add_epi16(a, _mm512_mulhrs_epi16(_mm512_slli_epi16(_mm512_sub_epi16(b, a), 7), f));
}

GE_AVX512 inline __m512i Lerp(__m512i a, __m512i b, __m512i f) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo = Lerp16(_mm512_unpacklo_epi8(a, zero), _mm512_unpacklo_epi8(b, zero), f);
  const __m512i hi = Lerp16(_mm512_unpackhi_epi8(a, zero), _mm512_unpackhi_epi8(b, zero), f);
  return _mm512_packus_epi16(lo, hi);
}

// BlendAlpha: (s * w + d * (256 - w) + 128) >> 8, w the source alpha's weight.
// That is Lerp16 from d to s by w, whose steps hold for w = 256 too.
GE_AVX512 inline __m512i BlendAlphaFormula(__m512i s, __m512i d) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i slo = _mm512_unpacklo_epi8(s, zero), shi = _mm512_unpackhi_epi8(s, zero);
  const __m512i lo = Lerp16(_mm512_unpacklo_epi8(d, zero), slo, Weight16(AlphaLanes(slo)));
  const __m512i hi = Lerp16(_mm512_unpackhi_epi8(d, zero), shi, Weight16(AlphaLanes(shi)));
  return _mm512_packus_epi16(lo, hi);
}

// The same with its two short cuts: sixteen opaque pixels give the source,
// sixteen clear ones the destination (the formula's bits, without it).
GE_AVX512 inline __m512i BlendAlpha(__m512i s, __m512i d) {
  const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i alpha = _mm512_and_si512(s, alphaMask);
  if (_mm512_cmpeq_epi32_mask(alpha, alphaMask) == 0xFFFF) return s;
  if (_mm512_test_epi32_mask(alpha, alpha) == 0) return d;
  return BlendAlphaFormula(s, d);
}

// BlendAdd: the source times its alpha, rounded, added to the destination
// with the bytes' own saturation.
GE_AVX512 inline __m512i BlendAdd(__m512i s, __m512i d) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i half = _mm512_set1_epi16(128);
  const __m512i slo = _mm512_unpacklo_epi8(s, zero), shi = _mm512_unpackhi_epi8(s, zero);
  const __m512i lo = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(slo, Weight16(AlphaLanes(slo))), half), 8);
  const __m512i hi = _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(shi, Weight16(AlphaLanes(shi))), half), 8);
  return _mm512_adds_epu8(_mm512_packus_epi16(lo, hi), d);
}

// Sixteen pixels s blended into o under mask m (MODE 1 the alpha blend, 2
// additive): a clear group leaves the frame untouched and an opaque one
// (alpha blend) is written without reading what it covers, the formula's
// bits either way.
template <int MODE>
GE_AVX512 inline void BlendInto(uint32_t* o, Mask m, __m512i s) {
  const __m512i alphaMask = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
  const __m512i alpha = _mm512_and_si512(s, alphaMask);
  if ((_mm512_test_epi32_mask(alpha, alpha) & m) == 0) return;
  if (MODE == 1 && (_mm512_cmpeq_epi32_mask(alpha, alphaMask) & m) == m) {
    Store(o, m, s);
    return;
  }
  const __m512i d = Load(o, m);
  Store(o, m, MODE == 1 ? BlendAlphaFormula(s, d) : BlendAdd(s, d));
}

// Modulate: (t * Weight(c)) >> 8 per channel; without texture alpha the
// alpha lane is the colour's.
template <bool TEX_ALPHA>
GE_AVX512 inline __m512i Modulate(__m512i t, __m512i c) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo =
      _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(t, zero), Weight16(_mm512_unpacklo_epi8(c, zero))), 8);
  const __m512i hi =
      _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(t, zero), Weight16(_mm512_unpackhi_epi8(c, zero))), 8);
  const __m512i out = _mm512_packus_epi16(lo, hi);
  if (TEX_ALPHA) return out;
  return _mm512_mask_blend_epi8(0x8888888888888888ull, out, c);
}

// What a loop makes of its two inputs: the alpha blend, the additive blend,
// a lerp by `f`, or modulate by the texels' own alpha or not.
enum Op { OP_ALPHA, OP_ADD, OP_LERP, OP_MODULATE_RGBA, OP_MODULATE_RGB };

template <int OP>
GE_AVX512 inline __m512i Apply(__m512i a, __m512i b, __m512i f) {
  switch (OP) {
    case OP_ALPHA:
      return BlendAlpha(a, b);
    case OP_ADD:
      return BlendAdd(a, b);
    case OP_LERP:
      return Lerp(a, b, f);
    case OP_MODULATE_RGBA:
      return Modulate<true>(a, b);
    default:
      return Modulate<false>(a, b);
  }
}

// Sixteen pixels a turn, the rest under a mask; b advances with a unless
// B_STEP is 0 (one value for every pixel, already in `fixed`).
template <int OP, bool B_STEP = true>
GE_AVX512 inline void Loop(const uint32_t* a, const uint32_t* b, int count, uint32_t* out, __m512i f,
                           __m512i fixed = _mm512_setzero_si512()) {
  int i = 0;
  for (; i + 16 <= count; i += 16) Store(out + i, Apply<OP>(Load(a + i), B_STEP ? Load(b + i) : fixed, f));
  if (i < count) {
    const Mask m = TailMask(count - i);
    Store(out + i, m, Apply<OP>(Load(a + i, m), B_STEP ? Load(b + i, m) : fixed, f));
  }
}

// The source blended into the frame (MODE 1 the alpha blend, 2 additive).
template <int MODE>
GE_AVX512 void BlendIntoAvx512(const uint32_t* src, uint32_t* dst, int count) {
  int i = 0;
  for (; i + 16 <= count; i += 16) BlendInto<MODE>(dst + i, Mask(0xFFFF), Load(src + i));
  if (i < count) {
    const Mask m = TailMask(count - i);
    BlendInto<MODE>(dst + i, m, Load(src + i, m));
  }
}

// The AVX2 table: spans shorter than sixteen pixels go to its loops, which
// handle them in fewer, narrower operations.
const Kernels* gNarrow = nullptr;

GE_AVX512 void LerpAvx512(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  if (count < 16) return gNarrow->lerp(a, b, f, count, out);
  Loop<OP_LERP>(a, b, count, out, _mm512_set1_epi16(static_cast<short>(f)));
}

// Lerp, then blended into out (MODE 1 the alpha blend, 2 additive).
template <int MODE>
GE_AVX512 void LerpBlendAvx512(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  if (count < 16) return (MODE == 1 ? gNarrow->lerpAlpha : gNarrow->lerpAdd)(a, b, f, count, out);
  const __m512i wf = _mm512_set1_epi16(static_cast<short>(f));
  int i = 0;
  for (; i + 16 <= count; i += 16) BlendInto<MODE>(out + i, Mask(0xFFFF), Lerp(Load(a + i), Load(b + i), wf));
  if (i < count) {
    const Mask m = TailMask(count - i);
    BlendInto<MODE>(out + i, m, Lerp(Load(a + i, m), Load(b + i, m), wf));
  }
}

template <bool TEX_ALPHA>
GE_AVX512 void ModulateAvx512(const uint32_t* tex, const uint32_t* col, int colStep, uint32_t, int count,
                              uint32_t* out) {
  constexpr int OP = TEX_ALPHA ? OP_MODULATE_RGBA : OP_MODULATE_RGB;
  const __m512i none = _mm512_setzero_si512();
  if (colStep) {
    Loop<OP>(tex, col, count, out, none);
  } else {
    Loop<OP, false>(tex, col, count, out, none, _mm512_set1_epi32(static_cast<int>(col[0])));
  }
}

// Blocks k .. k + 3 of a row side by side, and block k + 4 in *next (when
// asked for).
GE_AVX512 inline __m512i FourBlocks(const uint32_t* p, __m512i* next) {
  __m512i v = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 64)), 2);
  v = _mm512_inserti32x4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 96)), 3);
  if (next) *next = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 128)));
  return v;
}

// SwizzledRowFn for texels from x0 on with x0 % 4 == R, sixteen pixels a
// turn. A row's texels within a block are in order, so blocks k .. k + 3
// side by side are sixteen texels of the row in order; block k + 4 after
// them, the register is shifted along by R (and R + 1) texels. Without
// FILTER (texel centres: fu = fv = 0) the texels pass as they are, and from
// R = 0 on block k + 4 is not needed.
template <int R, int MODE, bool FILTER>
GE_AVX512 inline int SwizzledRowAvx512(const uint32_t* row0, const uint32_t* row1, int64_t x0, uint32_t fu, uint32_t fv,
                                int count, int blocks, uint32_t* out) {
  constexpr int AHEAD = R == 0 && !FILTER ? 3 : 4;  // the last block a turn reads, after its first
  int64_t block = x0 >> 2;
  int i = 0;
  // The last turn may hold fewer than sixteen pixels.
  for (; i < count && block + AHEAD < blocks; i += 16, block += 4) {
    __m512i next;
    __m512i px = FourBlocks(row0 + block * 32, AHEAD == 4 ? &next : nullptr);
    if (FILTER) {
      const __m512i wu = _mm512_set1_epi16(static_cast<short>(fu));
      const __m512i wv = _mm512_set1_epi16(static_cast<short>(fv));
      __m512i lo = px;
      if (fv) {
        __m512i next1;
        const __m512i lo1 = FourBlocks(row1 + block * 32, &next1);
        lo = Lerp(lo, lo1, wv);
        next = Lerp(next, next1, wv);
      }
      // (The masked form: the plain one leaves GCC 12 warning of an unset
      // value inside its own header.)
      const __m512i a = _mm512_mask_alignr_epi32(lo, 0xFFFF, next, lo, R);
      px = fu ? Lerp(a, _mm512_mask_alignr_epi32(lo, 0xFFFF, next, lo, R + 1), wu) : a;
    } else if (R != 0) {
      px = _mm512_mask_alignr_epi32(px, 0xFFFF, next, px, R);
    }
    const Mask m = i + 16 <= count ? Mask(0xFFFF) : TailMask(count - i);
    uint32_t* o = out + i;
    if (MODE == 0) {
      Store(o, m, px);
    } else {
      BlendInto<MODE>(o, m, px);
    }
  }
  return i < count ? i : count;
}

// Rows of SwizzledRowAvx512, one after another: the same columns, so the
// same count done on every row.
template <int R, int MODE, bool FILTER>
GE_AVX512 int SwizzledRowsAvx512(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0,
                                 uint32_t fu, uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride) {
  int done = 0;
  for (int r = 0; r < rows; ++r) {
    done = SwizzledRowAvx512<R, MODE, FILTER>(rows0[r], rows1[r], x0, fu, fv, count, blocks, out + r * stride);
  }
  return done;
}

template <int MODE>
int SwizzledRowAnyAvx512(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0, uint32_t fu,
                         uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride) {
  return WithConstant<3>(static_cast<int>(x0 & 3), [&](auto r) {
    constexpr int R = decltype(r)::value;
    if (fu || fv) return SwizzledRowsAvx512<R, MODE, true>(rows0, rows1, rows, x0, fu, fv, count, blocks, out, stride);
    return SwizzledRowsAvx512<R, MODE, false>(rows0, rows1, rows, x0, fu, fv, count, blocks, out, stride);
  });
}

// ---- bilinear sampling, sixteen pixels at a time --------------------------
// The sampler's rules (sampler.cpp) lane for lane, as the AVX2 loop has
// them: the coordinate moved back half a texel, the 2 x 2 texels from its
// floor (wrapped or clamped) gathered, 8-bit fractions, each column filtered
// first, then across. The last turn gathers only the lanes it draws.

// 32-bit lane operations in their zero-masked forms: the plain ones leave
// GCC 12 warning of an unset value inside its own header.
constexpr Mask ALL = 0xFFFF;
GE_AVX512 inline __m512i ShiftRight(__m512i x, unsigned n) { return _mm512_maskz_srai_epi32(ALL, x, n); }
GE_AVX512 inline __m512i ShiftLeftLogical(__m512i x, unsigned n) { return _mm512_maskz_slli_epi32(ALL, x, n); }
GE_AVX512 inline __m512i ShiftRightLogical(__m512i x, unsigned n) { return _mm512_maskz_srli_epi32(ALL, x, n); }

template <bool CLAMP>
GE_AVX512 inline __m512i Wrap16(__m512i x, __m512i sizeLess1) {
  if (CLAMP) return _mm512_maskz_min_epi32(ALL, _mm512_maskz_max_epi32(ALL, x, _mm512_setzero_si512()), sizeLess1);
  return _mm512_and_si512(x, sizeLess1);
}

template <bool SWIZZLED>
GE_AVX512 inline __m512i RowOffset16(__m512i y, __m512i tbw, __m512i blockRow) {
  if (!SWIZZLED) return _mm512_mullo_epi32(y, tbw);
  return _mm512_add_epi32(_mm512_mullo_epi32(ShiftRightLogical(y, 3), blockRow),
                          ShiftLeftLogical(_mm512_and_si512(y, _mm512_set1_epi32(7)), 2));
}

template <bool SWIZZLED>
GE_AVX512 inline __m512i ColOffset16(__m512i x) {
  if (!SWIZZLED) return x;
  return _mm512_add_epi32(_mm512_and_si512(x, _mm512_set1_epi32(3)), ShiftLeftLogical(ShiftRightLogical(x, 2), 5));
}

// A pixel's 8-bit weight (one per 32-bit lane) in each of its four 16-bit
// channel lanes, arranged as unpacking pixels to 16 bits arranges them.
GE_AVX512 inline void Spread(__m512i f, __m512i* lo, __m512i* hi) {
  const __m512i both = _mm512_or_si512(f, ShiftLeftLogical(f, 16));
  *lo = _mm512_maskz_unpacklo_epi32(ALL, both, both);
  *hi = _mm512_maskz_unpackhi_epi32(ALL, both, both);
}


// A piece's coordinates moved back half a texel, in 32-bit lanes: lane g of
// the run (0 the first pixel of the left piece) at the piece's start plus
// (g - from) steps, and the steps of a turn. False when a lane of the run's
// turns, up to lane `last`, would leave 32 bits.
struct Lanes16 {
  __m512i u, v, stepU, stepV;
};

GE_AVX512 inline bool PieceLanes(const Piece& p, int from, int64_t last, Lanes16* out) {
  int32_t u0, v0;
  if (!PieceStart32(p, from, last, &u0, &v0)) return false;
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  out->u = _mm512_add_epi32(_mm512_set1_epi32(u0),
                            _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(p.du))));
  out->v = _mm512_add_epi32(_mm512_set1_epi32(v0),
                            _mm512_mullo_epi32(lanes, _mm512_set1_epi32(static_cast<int>(p.dv))));
  out->stepU = _mm512_set1_epi32(static_cast<int>(p.du * 16));
  out->stepV = _mm512_set1_epi32(static_cast<int>(p.dv * 16));
  return true;
}

// Two pieces side by side, each lane taking its piece's coordinates; written
// to out (MODE 0), or blended into it (MODE 1 the alpha blend, 2 additive) as
// BlendInto does.
template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
GE_AVX512 void BilinearPiecesAvx512(const Texture& t, const Piece& left, const Piece& right, uint32_t* out) {
  const int count = left.count + right.count;
  const int64_t last = ((count + 15) & ~15) - 1;  // lanes past the end are computed too
  Lanes16 a{}, b{};
  // Coordinates beyond 32 bits take the narrower loops' way.
  if (!PieceLanes(left, 0, last, &a) || (right.count > 0 && !PieceLanes(right, left.count, last, &b))) {
    gNarrow->bilinearTwoInto[MODE][SWIZZLED][CLAMP_U][CLAMP_V](t, left, right, out);
    return;
  }
  const __m512i zero = _mm512_setzero_si512();
  const __m512i byte = _mm512_set1_epi32(0xFF);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i width = _mm512_set1_epi32(t.width - 1), height = _mm512_set1_epi32(t.height - 1);
  const __m512i tbw = _mm512_set1_epi32(t.tbw), blockRow = _mm512_set1_epi32(t.tbw * 8);
  const __m512i split = _mm512_set1_epi32(left.count);
  __m512i index = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const void* bits = t.bits;
  for (int i = 0; i < count; i += 16) {
    const Mask m = i + 16 <= count ? Mask(0xFFFF) : TailMask(count - i);
    const Mask inRight = _mm512_cmpge_epi32_mask(index, split);
    const __m512i uu = _mm512_mask_mov_epi32(a.u, inRight, b.u), vv = _mm512_mask_mov_epi32(a.v, inRight, b.v);
    const __m512i x = ShiftRight(uu, 16), y = ShiftRight(vv, 16);
    const __m512i c0 = ColOffset16<SWIZZLED>(Wrap16<CLAMP_U>(x, width));
    const __m512i c1 = ColOffset16<SWIZZLED>(Wrap16<CLAMP_U>(_mm512_add_epi32(x, one), width));
    const __m512i r0 = RowOffset16<SWIZZLED>(Wrap16<CLAMP_V>(y, height), tbw, blockRow);
    const __m512i r1 = RowOffset16<SWIZZLED>(Wrap16<CLAMP_V>(_mm512_add_epi32(y, one), height), tbw, blockRow);
    const __m512i t00 = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(r0, c0), bits, 4);
    const __m512i t10 = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(r0, c1), bits, 4);
    const __m512i t01 = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(r1, c0), bits, 4);
    const __m512i t11 = _mm512_mask_i32gather_epi32(zero, m, _mm512_add_epi32(r1, c1), bits, 4);
    __m512i fuLo, fuHi, fvLo, fvHi;
    Spread(_mm512_and_si512(ShiftRight(uu, 8), byte), &fuLo, &fuHi);
    Spread(_mm512_and_si512(ShiftRight(vv, 8), byte), &fvLo, &fvHi);
    const __m512i leftLo = Lerp16(_mm512_unpacklo_epi8(t00, zero), _mm512_unpacklo_epi8(t01, zero), fvLo);
    const __m512i rightLo = Lerp16(_mm512_unpacklo_epi8(t10, zero), _mm512_unpacklo_epi8(t11, zero), fvLo);
    const __m512i leftHi = Lerp16(_mm512_unpackhi_epi8(t00, zero), _mm512_unpackhi_epi8(t01, zero), fvHi);
    const __m512i rightHi = Lerp16(_mm512_unpackhi_epi8(t10, zero), _mm512_unpackhi_epi8(t11, zero), fvHi);
    const __m512i px = _mm512_packus_epi16(Lerp16(leftLo, rightLo, fuLo), Lerp16(leftHi, rightHi, fuHi));
    if (MODE == 0) {
      Store(out + i, m, px);
    } else {
      // The formula whatever the texels' alpha: a turned sprite's groups of
      // opaque, clear and soft pixels change too often to branch on.
      const __m512i d = Load(out + i, m);
      Store(out + i, m, MODE == 1 ? BlendAlphaFormula(px, d) : BlendAdd(px, d));
    }
    a.u = _mm512_add_epi32(a.u, a.stepU);
    a.v = _mm512_add_epi32(a.v, a.stepV);
    b.u = _mm512_add_epi32(b.u, b.stepU);
    b.v = _mm512_add_epi32(b.v, b.stepV);
    index = _mm512_add_epi32(index, _mm512_set1_epi32(16));
  }
}

template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
GE_AVX512 void SampleBilinearAvx512(const Texture& t, int64_t u, int64_t v, int64_t du, int64_t dv, int count,
                                    uint32_t* out) {
  const Piece whole{u, v, du, dv, count};
  BilinearPiecesAvx512<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, whole, Piece{u, v, du, dv, 0}, out);
}

GE_AVX512 void FillAvx512(uint32_t* out, int count, uint32_t value) {
  const __m512i v = _mm512_set1_epi32(static_cast<int>(value));
  int i = 0;
  for (; i + 16 <= count; i += 16) Store(out + i, v);
  if (i < count) Store(out + i, TailMask(count - i), v);
}

template <bool S, bool CU, bool CV>
void FillBilinear(Kernels& k) {
  k.bilinear[S][CU][CV] = &SampleBilinearAvx512<0, S, CU, CV>;
  k.bilinearInto[0][S][CU][CV] = &SampleBilinearAvx512<0, S, CU, CV>;
  k.bilinearInto[1][S][CU][CV] = &SampleBilinearAvx512<1, S, CU, CV>;
  k.bilinearInto[2][S][CU][CV] = &SampleBilinearAvx512<2, S, CU, CV>;
  k.bilinearTwoInto[0][S][CU][CV] = &BilinearPiecesAvx512<0, S, CU, CV>;
  k.bilinearTwoInto[1][S][CU][CV] = &BilinearPiecesAvx512<1, S, CU, CV>;
  k.bilinearTwoInto[2][S][CU][CV] = &BilinearPiecesAvx512<2, S, CU, CV>;
}

Kernels BuildAvx512(const Kernels& avx2) {
  gNarrow = &avx2;
  Kernels k = avx2;
  k.blendAlpha = &BlendIntoAvx512<1>;
  k.blendAdd = &BlendIntoAvx512<2>;
  k.lerp = &LerpAvx512;
  k.fill = &FillAvx512;
  k.lerpAlpha = &LerpBlendAvx512<1>;
  k.lerpAdd = &LerpBlendAvx512<2>;
  k.swizzledRow[0] = &SwizzledRowAnyAvx512<0>;
  k.swizzledRow[1] = &SwizzledRowAnyAvx512<1>;
  k.swizzledRow[2] = &SwizzledRowAnyAvx512<2>;
  k.texFunc[0][0] = &ModulateAvx512<false>;
  k.texFunc[0][1] = &ModulateAvx512<true>;
  FillBilinear<false, false, false>(k);
  FillBilinear<false, false, true>(k);
  FillBilinear<false, true, false>(k);
  FillBilinear<false, true, true>(k);
  FillBilinear<true, false, false>(k);
  FillBilinear<true, false, true>(k);
  FillBilinear<true, true, false>(k);
  FillBilinear<true, true, true>(k);
  FinishKernels(k);
  return k;
}

}  // namespace

const Kernels* Avx512Kernels() {
  // As for AVX2: perhaps asked before the program's features were read.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) return nullptr;
  const Kernels* avx2 = Avx2Kernels();
  if (!avx2) return nullptr;
  static const Kernels k = BuildAvx512(*avx2);
  return &k;
}

#else

const Kernels* Avx512Kernels() { return nullptr; }

#endif

}  // namespace ge
