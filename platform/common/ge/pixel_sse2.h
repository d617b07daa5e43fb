// The pixel arithmetic of pixel_math.h on four pixels at a time with SSE2
// (or its wasm SIMD translation, simd_arch.h): a pixel's channels widened
// from bytes to 16-bit lanes, two pixels a register. Shared by the span
// loops, the per-pixel filter and the loops that sample and blend in one
// pass.
#pragma once

#include "platform/common/ge/simd_arch.h"

#if GE_SSE2
#include <emmintrin.h>

#include <cstdint>

namespace ge {

inline __m128i Load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Weight(f) = f + (f >> 7) on 16-bit lanes.
inline __m128i Weight16(__m128i f) { return _mm_add_epi16(f, _mm_srli_epi16(f, 7)); }

// Broadcasts each pixel's alpha (lane 3 and 7) to its four lanes.
inline __m128i AlphaLanes(__m128i px16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF); }

// Lerp: (a * rest + b * f + 128) >> 8 with rest = 256 - f, at most
// 255 * 256 + 128, inside a lane.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i f, __m128i rest) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, rest), _mm_mullo_epi16(b, f)), _mm_set1_epi16(128)),
                        8);
}

// LerpLanes on four pixels of bytes, one weight for all.
inline __m128i Lerp4(__m128i a, __m128i b, __m128i f, __m128i rest) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = LerpLanes(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), f, rest);
  const __m128i hi = LerpLanes(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), f, rest);
  return _mm_packus_epi16(lo, hi);
}

// BlendAlpha on two pixels' lanes: weights that add up to 256, so the sum,
// at most 255 * 256 + 128, fits the lanes unsigned.
inline __m128i BlendAlphaLanes(__m128i s, __m128i d) {
  const __m128i w = Weight16(AlphaLanes(s));
  return LerpLanes(d, s, w, _mm_sub_epi16(_mm_set1_epi16(256), w));
}

// Four pixels held as 16-bit lanes (0 and 1 in lo, 2 and 3 in hi, channels
// 0..255) blended into the four of d: MODE 1 the alpha blend, 2 the
// additive one (BlendAdd: the source times its alpha, rounded, added to the
// destination with the bytes' own saturation).
template <int MODE>
inline __m128i BlendLanes4(__m128i lo, __m128i hi, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  if (MODE == 1) {
    return _mm_packus_epi16(BlendAlphaLanes(lo, _mm_unpacklo_epi8(d, zero)),
                            BlendAlphaLanes(hi, _mm_unpackhi_epi8(d, zero)));
  }
  const __m128i half = _mm_set1_epi16(128);
  lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, Weight16(AlphaLanes(lo))), half), 8);
  hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, Weight16(AlphaLanes(hi))), half), 8);
  return _mm_adds_epu8(_mm_packus_epi16(lo, hi), d);
}

inline __m128i BlendAlphaFormula4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  return BlendLanes4<1>(_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), d);
}

// Whether the alpha of each of four pixels is 255 (OPAQUE) or 0.
template <bool OPAQUE>
inline bool AlphaAll(__m128i px) {
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i alpha = _mm_and_si128(px, alphaMask);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, OPAQUE ? alphaMask : _mm_setzero_si128())) == 0xFFFF;
}

// The same with its two short cuts: four opaque pixels give the source, four
// clear ones the destination (the formula's bits, without it).
inline __m128i BlendAlpha4(__m128i s, __m128i d) {
  if (AlphaAll<true>(s)) return s;
  if (AlphaAll<false>(s)) return d;
  return BlendAlphaFormula4(s, d);
}

inline __m128i BlendAdd4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  return BlendLanes4<2>(_mm_unpacklo_epi8(s, zero), _mm_unpackhi_epi8(s, zero), d);
}

// Four pixels s written (MODE 0) or blended by the formula (MODE 1 the alpha
// blend, 2 additive) over the four pixels d.
template <int MODE>
inline __m128i Put4(__m128i s, __m128i d) {
  return MODE == 0 ? s : MODE == 1 ? BlendAlphaFormula4(s, d) : BlendAdd4(s, d);
}

// Four pixels as 16-bit lanes: 0 and 1 in lo, 2 and 3 in hi.
struct Lanes {
  __m128i lo, hi;
};

// Four pixels px written to o (MODE 0) or blended into it (MODE 1 the alpha
// blend, 2 additive) by formula(d), given the four pixels d of o. A clear
// group leaves the frame as it is and an opaque one (alpha blend) is written
// without reading what it covers: the formula's bits either way.
template <int MODE, class Formula>
inline void PutGroup(uint32_t* o, __m128i px, Formula formula) {
  if (MODE == 0 || (MODE == 1 && AlphaAll<true>(px))) return Store4(o, px);
  if (AlphaAll<false>(px)) return;
  Store4(o, formula(Load4(o)));
}

template <int MODE>
inline void PutGroup(uint32_t* o, __m128i px) {
  PutGroup<MODE>(o, px, [px](__m128i d) { return Put4<MODE>(px, d); });
}

// The same for four pixels held as 16-bit lanes, blended from the lanes.
template <int MODE>
inline void PutGroup(uint32_t* o, const Lanes& px) {
  PutGroup<MODE>(o, _mm_packus_epi16(px.lo, px.hi), [&px](__m128i d) { return BlendLanes4<MODE>(px.lo, px.hi, d); });
}

// The first n (1..3) pixels at p, in the low lanes, the others 0.
inline __m128i LoadFirst(const uint32_t* p, int n) {
  const __m128i last = _mm_cvtsi32_si128(static_cast<int>(p[n - 1]));
  if (n == 1) return last;
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return n == 2 ? two : _mm_unpacklo_epi64(two, last);
}

// The low n (1..3) lanes of v written to p.
inline void StoreFirst(uint32_t* p, __m128i v, int n) {
  if (n == 1) {
    *p = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    return;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  if (n == 3) p[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(v, v)));
}

// Four pixels px written to o (MODE 0) or blended into it (MODE 1 the alpha
// blend, 2 additive) by the formula whatever their alpha; of a last turn,
// only the first `left` (1..3 when fewer than four), read and written
// without touching the pixels after them.
template <int MODE>
inline void PutFour(uint32_t* o, __m128i px, int left) {
  if (left >= 4) return Store4(o, Put4<MODE>(px, MODE == 0 ? px : Load4(o)));
  StoreFirst(o, Put4<MODE>(px, MODE == 0 ? px : LoadFirst(o, left)), left);
}

}  // namespace ge
#endif
