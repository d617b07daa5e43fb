// Lerp (pixel_math.h) on eight 16-bit lanes, channels widened from bytes:
// the one SSE2 form of the bilinear filter's step, shared by the span loops
// and the per-pixel gather.
#pragma once

#include "platform/common/ge/simd_arch.h"

#if GE_SSE2
#include <emmintrin.h>

namespace ge {

// (a * rest + b * f + 128) >> 8 with rest = 256 - f: at most 255 * 256 + 128,
// inside a lane.
inline __m128i LerpLanes(__m128i a, __m128i b, __m128i f, __m128i rest) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, rest), _mm_mullo_epi16(b, f)), _mm_set1_epi16(128)),
                        8);
}

}  // namespace ge
#endif
