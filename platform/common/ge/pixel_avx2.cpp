// The AVX2 pixel loops: eight pixels at a time, and the last few of a span
// through masked loads and stores instead of a scalar tail. Compiled with
// per-function target attributes, so the rest of the build stays plain
// x86-64, and chosen at run time only on processors that have AVX2. The
// arithmetic is that of pixel_math.h, lane for lane.
#include <algorithm>
#include <climits>

#include "platform/common/ge/kernels.h"
#include "platform/common/ge/pixel_math.h"
#include "platform/common/ge/simd_arch.h"

#if GE_WIDE_X86
#include <immintrin.h>

#define GE_AVX2 __attribute__((target("avx2")))
#endif

namespace ge {

#if GE_WIDE_X86
namespace {

// Lanes 0..count-1 of eight (count 1..8) selected.
GE_AVX2 inline __m256i TailMask(int count) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

GE_AVX2 inline __m256i Weight16(__m256i f) { return _mm256_add_epi16(f, _mm256_srli_epi16(f, 7)); }

// Each pixel's alpha (16-bit lane 3 of four) in all four of its lanes.
GE_AVX2 inline __m256i AlphaLanes(__m256i px16) {
  return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// (s * w + d * (256 - w) + 128) >> 8 on 16-bit lanes (w 0..256), worked
// out as d + (((s - d) * w + 128) >> 8): the rounding multiply of
// (s - d) * 128 (within 16 bits) by w gives ((s - d) * w * 128 + 2^14) >> 15,
// that shift.
GE_AVX2 inline __m256i Mix16(__m256i s, __m256i d, __m256i w) {
  return _mm256_add_epi16(d, _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(s, d), 7), w));
}

GE_AVX2 inline __m256i BlendAlphaFormula8(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
  const __m256i lo = Mix16(slo, _mm256_unpacklo_epi8(d, zero), Weight16(AlphaLanes(slo)));
  const __m256i hi = Mix16(shi, _mm256_unpackhi_epi8(d, zero), Weight16(AlphaLanes(shi)));
  return _mm256_packus_epi16(lo, hi);
}

// The same with its two short cuts: eight opaque pixels give the source,
// eight clear ones the destination (the formula's bits, without it).
GE_AVX2 inline __m256i BlendAlpha8(__m256i s, __m256i d) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask)) == -1) return s;
  if (_mm256_testz_si256(s, alphaMask)) return d;
  return BlendAlphaFormula8(s, d);
}

// BlendAdd (pixel_math.h): the source times its alpha, rounded, added to the
// destination with the bytes' own saturation.
GE_AVX2 inline __m256i BlendAdd8(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
  const __m256i lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(slo, Weight16(AlphaLanes(slo))), half), 8);
  const __m256i hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(shi, Weight16(AlphaLanes(shi))), half), 8);
  return _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), d);
}

// Eight pixels s blended into o (MODE 1 the alpha blend, 2 additive): a
// clear group leaves the frame untouched and an opaque one (alpha blend) is
// written without reading what it covers, the formula's bits either way.
template <int MODE>
GE_AVX2 inline void BlendInto(uint32_t* o, __m256i s) {
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  if (_mm256_testz_si256(s, alphaMask)) return;
  __m256i* p = reinterpret_cast<__m256i*>(o);
  if (MODE == 1 && _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, alphaMask), alphaMask)) == -1) {
    _mm256_storeu_si256(p, s);
    return;
  }
  const __m256i d = _mm256_loadu_si256(p);
  _mm256_storeu_si256(p, MODE == 1 ? BlendAlphaFormula8(s, d) : BlendAdd8(s, d));
}

// Eight pixels px blended into o (MODE 1 the alpha blend, 2 additive) by
// the formula whatever their alpha, for groups of opaque, clear and soft
// pixels that change too often to branch on; of a last turn, only the first
// `left` (1..7 when fewer than eight).
template <int MODE>
GE_AVX2 inline void PutBlended(uint32_t* o, __m256i px, int left) {
  if (left >= 8) {
    __m256i* p = reinterpret_cast<__m256i*>(o);
    const __m256i d = _mm256_loadu_si256(p);
    _mm256_storeu_si256(p, MODE == 1 ? BlendAlphaFormula8(px, d) : BlendAdd8(px, d));
    return;
  }
  const __m256i mask = TailMask(left);
  int* p = reinterpret_cast<int*>(o);
  const __m256i d = _mm256_maskload_epi32(p, mask);
  _mm256_maskstore_epi32(p, mask, MODE == 1 ? BlendAlphaFormula8(px, d) : BlendAdd8(px, d));
}

// Eight pixels px written to o (MODE 0) or blended into it as BlendInto
// does; of a last turn, only the first `left` (1..7 when fewer than eight).
template <int MODE>
GE_AVX2 inline void Put(uint32_t* o, __m256i px, int left) {
  if (left >= 8) {
    if (MODE == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px);
    } else {
      BlendInto<MODE>(o, px);
    }
    return;
  }
  const __m256i mask = TailMask(left);
  int* p = reinterpret_cast<int*>(o);
  if (MODE == 0) {
    _mm256_maskstore_epi32(p, mask, px);
  } else if (MODE == 1) {
    _mm256_maskstore_epi32(p, mask, BlendAlpha8(px, _mm256_maskload_epi32(p, mask)));
  } else {
    _mm256_maskstore_epi32(p, mask, BlendAdd8(px, _mm256_maskload_epi32(p, mask)));
  }
}

GE_AVX2 void BlendAlphaAvx2(const uint32_t* src, uint32_t* dst, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) BlendInto<1>(dst + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
  if (i < count) {
    const __m256i mask = TailMask(count - i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, BlendAlpha8(s, d));
  }
}

GE_AVX2 void BlendAddAvx2(const uint32_t* src, uint32_t* dst, int count) {
  int i = 0;
  for (; i + 8 <= count; i += 8) BlendInto<2>(dst + i, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
  if (i < count) {
    const __m256i mask = TailMask(count - i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, BlendAdd8(s, d));
  }
}

// Modulate: (t * Weight(c) + 0) >> 8 per channel; without texture alpha the
// alpha lane is the colour's.
template <bool TEX_ALPHA>
GE_AVX2 inline __m256i Modulate8(__m256i t, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i clo = _mm256_unpacklo_epi8(c, zero), chi = _mm256_unpackhi_epi8(c, zero);
  const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), Weight16(clo)), 8);
  const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), Weight16(chi)), 8);
  const __m256i out = _mm256_packus_epi16(lo, hi);
  if (TEX_ALPHA) return out;
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm256_or_si256(_mm256_andnot_si256(alphaMask, out), _mm256_and_si256(alphaMask, c));
}

template <bool TEX_ALPHA>
GE_AVX2 void ModulateAvx2(const uint32_t* tex, const uint32_t* col, int colStep, uint32_t, int count, uint32_t* out) {
  const __m256i one = _mm256_set1_epi32(static_cast<int>(col[0]));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex + i));
    const __m256i c = colStep ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(col + i)) : one;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Modulate8<TEX_ALPHA>(t, c));
  }
  if (i < count) {
    const __m256i mask = TailMask(count - i);
    const __m256i t = _mm256_maskload_epi32(reinterpret_cast<const int*>(tex + i), mask);
    const __m256i c = colStep ? _mm256_maskload_epi32(reinterpret_cast<const int*>(col + i), mask) : one;
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, Modulate8<TEX_ALPHA>(t, c));
  }
}

// A blend factor for four pixels held as 16-bit lanes (BlendFactor).
GE_AVX2 inline __m256i Factor16(int factor, bool sourceSlot, __m256i s, __m256i d, __m256i fix) {
  const __m256i ones = _mm256_set1_epi16(255);
  switch (factor) {
    case 0:
      return sourceSlot ? d : s;
    case 1:
      return _mm256_sub_epi16(ones, sourceSlot ? d : s);
    case 2:
      return AlphaLanes(s);
    case 3:
      return _mm256_sub_epi16(ones, AlphaLanes(s));
    case 4:
      return AlphaLanes(d);
    case 5:
      return _mm256_sub_epi16(ones, AlphaLanes(d));
    default:
      return fix;
  }
}

// BlendPixel on 16-bit lanes; packing to bytes afterwards clamps to 0..255.
template <int OP>
GE_AVX2 inline __m256i Blend16(const BlendMode& m, __m256i s, __m256i d, __m256i fixS, __m256i fixD) {
  if (OP == 3) return _mm256_min_epi16(s, d);
  if (OP == 4) return _mm256_max_epi16(s, d);
  const __m256i half = _mm256_set1_epi16(128);
  const __m256i fs = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(s, Weight16(Factor16(m.srcFactor, true, s, d, fixS))), half), 8);
  const __m256i fd = _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(d, Weight16(Factor16(m.dstFactor, false, s, d, fixD))), half), 8);
  switch (OP) {
    case 1:
      return _mm256_sub_epi16(fs, fd);
    case 2:
      return _mm256_sub_epi16(fd, fs);
    case 5:
      return _mm256_max_epi16(_mm256_sub_epi16(fs, fd), _mm256_sub_epi16(fd, fs));
    default:
      return _mm256_add_epi16(fs, fd);
  }
}

template <int OP>
GE_AVX2 inline __m256i Blend8(const BlendMode& m, __m256i s, __m256i d, __m256i fixS, __m256i fixD) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = Blend16<OP>(m, _mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), fixS, fixD);
  const __m256i hi = Blend16<OP>(m, _mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), fixS, fixD);
  return _mm256_packus_epi16(lo, hi);
}

// The operation is chosen once per call; the factors' choice per block of
// eight is a branch that goes the same way all along.
template <int OP>
GE_AVX2 void BlendOpAvx2(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fixS = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(m.fixSrc)), zero);
  const __m256i fixD = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(m.fixDst)), zero);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Blend8<OP>(m, s, d, fixS, fixD));
  }
  if (i < count) {
    const __m256i mask = TailMask(count - i);
    const __m256i s = _mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(dst + i), mask, Blend8<OP>(m, s, d, fixS, fixD));
  }
}

void BlendAvx2(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  WithConstant<5>(m.op >= 0 && m.op <= 5 ? m.op : 0,
                  [&](auto o) { BlendOpAvx2<decltype(o)::value>(m, src, dst, count); });
}

// ---- bilinear sampling, eight pixels at a time ------------------------------
// The sampler's rules (sampler.cpp) lane for lane: the coordinate moved back
// half a texel, the 2 x 2 texels from its floor (wrapped or clamped) read by
// gathers, 8-bit fractions, each column filtered first, then across.

// Texel indices of columns or rows x, wrapped or clamped to the size
// (given less one, in every lane).
template <bool CLAMP>
GE_AVX2 inline __m256i Wrap8(__m256i x, __m256i sizeLess1) {
  if (CLAMP) return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), sizeLess1);
  return _mm256_and_si256(x, sizeLess1);
}

// Word offsets of rows y: tbw words a row, or blockRow (8 * tbw) a row of
// swizzled blocks.
template <bool SWIZZLED>
GE_AVX2 inline __m256i RowOffset8(__m256i y, __m256i tbw, __m256i blockRow) {
  if (!SWIZZLED) return _mm256_mullo_epi32(y, tbw);
  return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(y, 3), blockRow),
                          _mm256_slli_epi32(_mm256_and_si256(y, _mm256_set1_epi32(7)), 2));
}

template <bool SWIZZLED>
GE_AVX2 inline __m256i ColOffset8(__m256i x) {
  if (!SWIZZLED) return x;
  return _mm256_add_epi32(_mm256_and_si256(x, _mm256_set1_epi32(3)), _mm256_slli_epi32(_mm256_srli_epi32(x, 2), 5));
}

// A pixel's 8-bit weight (one per 32-bit lane) in each of its four 16-bit
// channel lanes, arranged as unpacking pixels to 16 bits arranges them.
GE_AVX2 inline void Spread(__m256i f, __m256i* lo, __m256i* hi) {
  const __m256i both = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
  *lo = _mm256_unpacklo_epi32(both, both);
  *hi = _mm256_unpackhi_epi32(both, both);
}

// (a * (256 - f) + b * f + 128) >> 8 on 16-bit lanes: Mix16 from a to b.
GE_AVX2 inline __m256i Lerp16(__m256i a, __m256i b, __m256i f) { return Mix16(b, a, f); }

GE_AVX2 inline __m256i Lerp8(__m256i a, __m256i b, __m256i f) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = Lerp16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), f);
  const __m256i hi = Lerp16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), f);
  return _mm256_packus_epi16(lo, hi);
}

GE_AVX2 void LerpAvx2(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  const __m256i wf = _mm256_set1_epi16(static_cast<short>(f));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Lerp8(x, y, wf));
  }
  if (i < count) {
    const __m256i mask = TailMask(count - i);
    const __m256i x = _mm256_maskload_epi32(reinterpret_cast<const int*>(a + i), mask);
    const __m256i y = _mm256_maskload_epi32(reinterpret_cast<const int*>(b + i), mask);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, Lerp8(x, y, wf));
  }
}

// Lerp, then blended into out (MODE 1 the alpha blend, 2 additive).
template <int MODE>
GE_AVX2 void LerpBlendAvx2(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  const __m256i wf = _mm256_set1_epi16(static_cast<short>(f));
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    BlendInto<MODE>(out + i, Lerp8(x, y, wf));
  }
  if (i < count) {
    const __m256i mask = TailMask(count - i);
    const __m256i x = _mm256_maskload_epi32(reinterpret_cast<const int*>(a + i), mask);
    const __m256i y = _mm256_maskload_epi32(reinterpret_cast<const int*>(b + i), mask);
    const __m256i d = _mm256_maskload_epi32(reinterpret_cast<const int*>(out + i), mask);
    const __m256i px = Lerp8(x, y, wf);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), mask, MODE == 1 ? BlendAlpha8(px, d) : BlendAdd8(px, d));
  }
}

// Two blocks of four texels side by side: p and the block 32 words on.
GE_AVX2 inline __m256i TwoBlocks(const uint32_t* p) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), 1);
}

// SwizzledRowFn for texels from x0 on with x0 % 4 == R, eight pixels a turn:
// blocks k, k + 1 and k + 2 give the eight texels from R on and the eight
// after each of them. Without FILTER (texel centres: fu = fv = 0) the texels
// pass as they are, and from R = 0 on the third block is not needed.
template <int R, int MODE, bool FILTER>
GE_AVX2 inline int SwizzledRowAvx2(const uint32_t* row0, const uint32_t* row1, int64_t x0, uint32_t fu, uint32_t fv,
                            int count, int blocks, uint32_t* out) {
  constexpr int AHEAD = R == 0 && !FILTER ? 1 : 2;  // the last block a turn reads, after its first
  int64_t block = x0 >> 2;
  int i = 0;
  // The last turn may hold fewer than eight pixels: masked stores then,
  // while the blocks it reads still lie in the row.
  for (; i < count && block + AHEAD < blocks; i += 8, block += 2) {
    const uint32_t* p0 = row0 + block * 32;
    __m256i px = TwoBlocks(p0);
    if (FILTER) {
      const __m256i wu = _mm256_set1_epi16(static_cast<short>(fu));
      const __m256i wv = _mm256_set1_epi16(static_cast<short>(fv));
      __m256i lo = px, hi = TwoBlocks(p0 + 32);
      if (fv) {
        const uint32_t* p1 = row1 + block * 32;
        lo = Lerp8(lo, TwoBlocks(p1), wv);
        hi = Lerp8(hi, TwoBlocks(p1 + 32), wv);
      }
      const __m256i a = R == 0 ? lo : _mm256_alignr_epi8(hi, lo, 4 * R);
      px = fu ? Lerp8(a, R == 3 ? hi : _mm256_alignr_epi8(hi, lo, (4 * R + 4) & 15), wu) : a;
    } else if (R != 0) {
      px = _mm256_alignr_epi8(TwoBlocks(p0 + 32), px, 4 * R);
    }
    if (i + 8 <= count) {
      if (MODE == 0) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
      } else {
        BlendInto<MODE>(out + i, px);
      }
    } else {
      Put<MODE>(out + i, px, count - i);
      return count;
    }
  }
  return i;
}

// Rows of SwizzledRowAvx2, one after another: the same columns, so the
// same count done on every row.
template <int R, int MODE, bool FILTER>
GE_AVX2 int SwizzledRowsAvx2(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0,
                             uint32_t fu, uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride) {
  int done = 0;
  for (int r = 0; r < rows; ++r) {
    done = SwizzledRowAvx2<R, MODE, FILTER>(rows0[r], rows1[r], x0, fu, fv, count, blocks, out + r * stride);
  }
  return done;
}

template <int MODE>
int SwizzledRowAnyAvx2(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0, uint32_t fu,
                       uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride) {
  return WithConstant<3>(static_cast<int>(x0 & 3), [&](auto r) {
    constexpr int R = decltype(r)::value;
    if (fu || fv) return SwizzledRowsAvx2<R, MODE, true>(rows0, rows1, rows, x0, fu, fv, count, blocks, out, stride);
    return SwizzledRowsAvx2<R, MODE, false>(rows0, rows1, rows, x0, fu, fv, count, blocks, out, stride);
  });
}

// One piece beyond 32 bits: the 64-bit loop, then the blend.
template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
void BilinearFarAvx2(const Texture& t, const Piece& p, uint32_t* out) {
  const Kernels& sse2 = *Sse2Kernels();
  const SampleFn sample = sse2.bilinear[SWIZZLED][CLAMP_U][CLAMP_V];
  if (MODE == 0) return sample(t, p.u, p.v, p.du, p.dv, p.count, out);
  alignas(32) uint32_t texels[SPAN_CHUNK];
  for (int done = 0; done < p.count; done += SPAN_CHUNK) {
    const int n = std::min(p.count - done, SPAN_CHUNK);
    sample(t, p.u + p.du * done, p.v + p.dv * done, p.du, p.dv, n, texels);
    (MODE == 1 ? BlendAlphaAvx2 : BlendAddAvx2)(texels, out + done, n);
  }
}

// A piece's coordinates moved back half a texel, in 32-bit lanes: lane g of
// the run (0 the first pixel of the left piece) at the piece's start plus
// (g - from) steps, and the steps of a turn. False when a lane of the run's
// turns, up to lane `last`, would leave 32 bits.
struct Lanes8 {
  __m256i u, v, stepU, stepV;
};

GE_AVX2 inline bool PieceLanes(const Piece& p, int from, int64_t last, Lanes8* out) {
  int32_t u0, v0;
  if (!PieceStart32(p, from, last, &u0, &v0)) return false;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  out->u = _mm256_add_epi32(_mm256_set1_epi32(u0),
                            _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(p.du))));
  out->v = _mm256_add_epi32(_mm256_set1_epi32(v0),
                            _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int>(p.dv))));
  out->stepU = _mm256_set1_epi32(static_cast<int>(p.du * 8));
  out->stepV = _mm256_set1_epi32(static_cast<int>(p.dv * 8));
  return true;
}

// Two pieces side by side, each lane taking its piece's coordinates; written
// to out (MODE 0), or blended into it (MODE 1 the alpha blend, 2 additive) as
// BlendInto does.
template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
GE_AVX2 void BilinearPiecesAvx2(const Texture& t, const Piece& left, const Piece& right, uint32_t* out) {
  const int count = left.count + right.count;
  const int64_t last = ((count + 7) & ~7) - 1;  // lanes past the end are computed too
  Lanes8 a{}, b{};
  const bool nearA = PieceLanes(left, 0, last, &a);
  const bool nearB = right.count == 0 || PieceLanes(right, left.count, last, &b);
  if (!nearA || !nearB) {
    // Coordinates beyond 32 bits: a piece alone takes the 64-bit loop, two
    // go each on its own.
    if (right.count == 0) return BilinearFarAvx2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, left, out);
    BilinearPiecesAvx2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, left, Piece{0, 0, 0, 0, 0}, out);
    BilinearPiecesAvx2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, right, Piece{0, 0, 0, 0, 0}, out + left.count);
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256i one = _mm256_set1_epi32(1);
  // The texture's sizes held in registers: stores to `out` could, for all
  // the compiler knows, change `t`.
  const __m256i width = _mm256_set1_epi32(t.width - 1), height = _mm256_set1_epi32(t.height - 1);
  const __m256i tbw = _mm256_set1_epi32(t.tbw), blockRow = _mm256_set1_epi32(t.tbw * 8);
  const __m256i leftLast = _mm256_set1_epi32(left.count - 1);
  __m256i index = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const auto* bits = reinterpret_cast<const int*>(t.bits);
  for (int i = 0; i < count; i += 8) {
    const __m256i inRight = _mm256_cmpgt_epi32(index, leftLast);
    const __m256i uu = _mm256_blendv_epi8(a.u, b.u, inRight), vv = _mm256_blendv_epi8(a.v, b.v, inRight);
    const __m256i x = _mm256_srai_epi32(uu, 16), y = _mm256_srai_epi32(vv, 16);
    const __m256i c0 = ColOffset8<SWIZZLED>(Wrap8<CLAMP_U>(x, width));
    const __m256i c1 = ColOffset8<SWIZZLED>(Wrap8<CLAMP_U>(_mm256_add_epi32(x, one), width));
    const __m256i r0 = RowOffset8<SWIZZLED>(Wrap8<CLAMP_V>(y, height), tbw, blockRow);
    const __m256i r1 = RowOffset8<SWIZZLED>(Wrap8<CLAMP_V>(_mm256_add_epi32(y, one), height), tbw, blockRow);
    const __m256i t00 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(r0, c0), 4);
    const __m256i t10 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(r0, c1), 4);
    const __m256i t01 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(r1, c0), 4);
    const __m256i t11 = _mm256_i32gather_epi32(bits, _mm256_add_epi32(r1, c1), 4);
    __m256i fuLo, fuHi, fvLo, fvHi;
    Spread(_mm256_and_si256(_mm256_srai_epi32(uu, 8), byte), &fuLo, &fuHi);
    Spread(_mm256_and_si256(_mm256_srai_epi32(vv, 8), byte), &fvLo, &fvHi);
    const __m256i leftLo = Lerp16(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero), fvLo);
    const __m256i rightLo = Lerp16(_mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), fvLo);
    const __m256i leftHi = Lerp16(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero), fvHi);
    const __m256i rightHi = Lerp16(_mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), fvHi);
    const __m256i px = _mm256_packus_epi16(Lerp16(leftLo, rightLo, fuLo), Lerp16(leftHi, rightHi, fuHi));
    if (MODE == 0) {
      Put<0>(out + i, px, count - i);
    } else {
      PutBlended<MODE>(out + i, px, count - i);
    }
    a.u = _mm256_add_epi32(a.u, a.stepU);
    a.v = _mm256_add_epi32(a.v, a.stepV);
    b.u = _mm256_add_epi32(b.u, b.stepU);
    b.v = _mm256_add_epi32(b.v, b.stepV);
    index = _mm256_add_epi32(index, _mm256_set1_epi32(8));
  }
}

template <int MODE, bool SWIZZLED, bool CLAMP_U, bool CLAMP_V>
GE_AVX2 void SampleBilinearAvx2(const Texture& t, int64_t u, int64_t v, int64_t du, int64_t dv, int count,
                                uint32_t* out) {
  BilinearPiecesAvx2<MODE, SWIZZLED, CLAMP_U, CLAMP_V>(t, Piece{u, v, du, dv, count}, Piece{u, v, du, dv, 0}, out);
}

GE_AVX2 void FillAvx2(uint32_t* out, int count, uint32_t value) {
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  int i = 0;
  for (; i + 8 <= count; i += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
  if (i < count) _mm256_maskstore_epi32(reinterpret_cast<int*>(out + i), TailMask(count - i), v);
}

template <bool S, bool CU, bool CV>
void FillBilinear(Kernels& k) {
  k.bilinear[S][CU][CV] = &SampleBilinearAvx2<0, S, CU, CV>;
  k.bilinearInto[0][S][CU][CV] = &SampleBilinearAvx2<0, S, CU, CV>;
  k.bilinearInto[1][S][CU][CV] = &SampleBilinearAvx2<1, S, CU, CV>;
  k.bilinearInto[2][S][CU][CV] = &SampleBilinearAvx2<2, S, CU, CV>;
  k.bilinearTwoInto[0][S][CU][CV] = &BilinearPiecesAvx2<0, S, CU, CV>;
  k.bilinearTwoInto[1][S][CU][CV] = &BilinearPiecesAvx2<1, S, CU, CV>;
  k.bilinearTwoInto[2][S][CU][CV] = &BilinearPiecesAvx2<2, S, CU, CV>;
}

// Eight texels t modulated by the colour (its channels as 16-bit lanes c,
// and their weights w) and blended into o (MODE 1 the alpha blend, 2 additive), of a last
// turn only the first `left`: Modulate8 and then BlendInto or Put, without
// packing the modulated lanes to bytes and widening them again. A modulated
// alpha is 255 only where the colour's and the texel's are (texture alpha)
// or the colour's is (without), so an opaque turn is known from those.
template <int MODE, bool TEX_ALPHA>
GE_AVX2 inline void ModulateInto(uint32_t* o, __m256i t, __m256i c, __m256i w, bool opaqueColor, int left) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), w), 8);
  __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), w), 8);
  if (!TEX_ALPHA) {
    lo = _mm256_blend_epi16(lo, c, 0x88);
    hi = _mm256_blend_epi16(hi, c, 0x88);
  }
  const bool whole = left >= 8;
  const __m256i mask = whole ? _mm256_set1_epi32(-1) : TailMask(left);
  int* p = reinterpret_cast<int*>(o);
  if (MODE == 1 && opaqueColor &&
      (!TEX_ALPHA || _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(t, alphaMask), alphaMask)) == -1)) {
    const __m256i px = _mm256_packus_epi16(lo, hi);
    if (whole) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px);
    } else {
      _mm256_maskstore_epi32(p, mask, px);
    }
    return;
  }
  const __m256i d = whole ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(o)) : _mm256_maskload_epi32(p, mask);
  __m256i px;
  if (MODE == 1) {
    px = _mm256_packus_epi16(Mix16(lo, _mm256_unpacklo_epi8(d, zero), Weight16(AlphaLanes(lo))),
                             Mix16(hi, _mm256_unpackhi_epi8(d, zero), Weight16(AlphaLanes(hi))));
  } else {
    const __m256i half = _mm256_set1_epi16(128);
    lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, Weight16(AlphaLanes(lo))), half), 8);
    hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, Weight16(AlphaLanes(hi))), half), 8);
    px = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), d);
  }
  if (whole) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px);
  } else {
    _mm256_maskstore_epi32(p, mask, px);
  }
}

// One turn of NearestRowsFn: the texels t through the texture function (FN)
// into o, of a last turn only the first `left`. Clear texels give clear
// fragments whatever the colour (with texture alpha), which leave the frame
// as it is in either blend.
template <int MODE, int FN>
GE_AVX2 inline void NearestTurn(uint32_t* o, __m256i t, __m256i c, __m256i cLanes, __m256i w, bool opaqueColor,
                                int left) {
  if (MODE != 0 && FN != 1 && _mm256_testz_si256(t, _mm256_set1_epi32(static_cast<int>(0xFF000000u)))) return;
  if (MODE == 0 || FN == 0) {
    Put<MODE>(o, FN == 0 ? t : Modulate8<FN == 2>(t, c), left);
  } else {
    ModulateInto<MODE, FN == 2>(o, t, cLanes, w, opaqueColor, left);
  }
}

// NearestRowsFn eight pixels a turn: texels that lie side by side in fours
// loaded as such, others gathered; the last one to seven of a row through
// masks.
template <int MODE, int FN>
GE_AVX2 void NearestRowsAvx2(const uint32_t* const* rows, int rowCount, const uint32_t* cols, const bool* runs,
                             int count, uint32_t color, uint32_t* out, ptrdiff_t stride) {
  const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
  const __m256i cLanes = _mm256_unpacklo_epi8(c, _mm256_setzero_si256());  // every pixel the same colour
  const __m256i w = Weight16(cLanes);
  const bool opaqueColor = color >> 24 == 0xFF;
  const int whole = count & ~7, tail = count - whole;
  // How each turn reads its texels, settled once for every row: whole turns
  // as two runs of four or a gather; the last one (one to seven pixels) as
  // one masked run or a masked gather.
  bool pairs[SPAN_CHUNK / 8];
  for (int i = 0; i < whole; i += 8) pairs[i >> 3] = runs[i >> 2] && runs[(i >> 2) + 1];
  const __m256i tailMask = TailMask(tail ? tail : 8);
  const __m256i tailCols =
      tail ? _mm256_maskload_epi32(reinterpret_cast<const int*>(cols + whole), tailMask) : _mm256_setzero_si256();
  bool tailRun = true;
  for (int i = whole + 1; i < count; ++i) tailRun = tailRun && cols[i] == cols[i - 1] + 1;
  for (int r = 0; r < rowCount; ++r, out += stride) {
    const int* row = reinterpret_cast<const int*>(rows[r]);
    for (int i = 0; i < whole; i += 8) {
      const __m256i t =
          pairs[i >> 3]
              ? _mm256_inserti128_si256(
                    _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + cols[i]))),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + cols[i + 4])), 1)
              : _mm256_i32gather_epi32(row, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols + i)), 4);
      NearestTurn<MODE, FN>(out + i, t, c, cLanes, w, opaqueColor, 8);
    }
    if (tail) {
      const __m256i t = tailRun ? _mm256_maskload_epi32(row + cols[whole], tailMask)
                                : _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), row, tailCols, tailMask, 4);
      NearestTurn<MODE, FN>(out + whole, t, c, cLanes, w, opaqueColor, tail);
    }
  }
}

template <int MODE>
void FillNearestRows(Kernels& k) {
  k.nearestRows[MODE][0] = &NearestRowsAvx2<MODE, 0>;
  k.nearestRows[MODE][1] = &NearestRowsAvx2<MODE, 1>;
  k.nearestRows[MODE][2] = &NearestRowsAvx2<MODE, 2>;
}

Kernels BuildAvx2() {
  Kernels k = *Sse2Kernels();
  k.blendAlpha = &BlendAlphaAvx2;
  k.blendAdd = &BlendAddAvx2;
  k.blend = &BlendAvx2;
  k.lerp = &LerpAvx2;
  k.fill = &FillAvx2;
  k.lerpAlpha = &LerpBlendAvx2<1>;
  k.lerpAdd = &LerpBlendAvx2<2>;
  k.swizzledRow[0] = &SwizzledRowAnyAvx2<0>;
  k.swizzledRow[1] = &SwizzledRowAnyAvx2<1>;
  k.swizzledRow[2] = &SwizzledRowAnyAvx2<2>;
  FillBilinear<false, false, false>(k);
  FillBilinear<false, false, true>(k);
  FillBilinear<false, true, false>(k);
  FillBilinear<false, true, true>(k);
  FillBilinear<true, false, false>(k);
  FillBilinear<true, false, true>(k);
  FillBilinear<true, true, false>(k);
  FillBilinear<true, true, true>(k);
  k.texFunc[0][0] = &ModulateAvx2<false>;
  k.texFunc[0][1] = &ModulateAvx2<true>;
  FillNearestRows<0>(k);
  FillNearestRows<1>(k);
  FillNearestRows<2>(k);
  FinishKernels(k);
  return k;
}

}  // namespace

const Kernels* Avx2Kernels() {
  // The level is chosen while static objects are made, perhaps before the
  // processor's features were read for the program.
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) return nullptr;
  static const Kernels k = BuildAvx2();
  return &k;
}

#else

const Kernels* Avx2Kernels() { return nullptr; }

#endif

}  // namespace ge
