// Pixel pipeline: what happens to a covered pixel, in this order:
//   1. depth test against the 16-bit depth buffer, when it is on: a pixel
//      that fails is left alone (never even sampled); one that passes writes
//      its depth (there is no separate depth mask);
//   2. colour: the draw's one colour, or the span's interpolated colour;
//   3. texture: the sampled texel combined with the colour by the texture
//      function (modulate, decal, blend, replace, add; alpha from the texture
//      too with GU_TCC_RGBA);
//   4. blend with the frame buffer pixel, or plain write.
// Scissor and drawing region were applied by the rasterizer: a span only
// holds pixels inside both. The arithmetic of steps 3 and 4 is in
// pixel_math.h; the frame buffer's alpha is blended like the colours.
// Limits: 32-bit (8888) frame buffers only; other formats are not drawn.
#include <algorithm>
#include <cstring>

#include "platform/gu.h"
#include "platform/common/ge/kernels.h"
#include "platform/common/ge/pixel_math.h"
#include "platform/common/ge/pixel_sse2.h"
#include "platform/common/ge/processor.h"

#include "platform/common/ge/simd_arch.h"

#if GE_SSE2
#include <emmintrin.h>
#endif

namespace ge {
namespace {

// ---- scalar kernels --------------------------------------------------------

template <int FUNCTION, bool TEX_ALPHA>
void TexFuncScalar(const uint32_t* tex, const uint32_t* col, int colStep, uint32_t env, int count, uint32_t* out) {
  for (int i = 0; i < count; ++i) out[i] = TexFunction(FUNCTION, TEX_ALPHA, tex[i], col[i * colStep], env);
}

void BlendAlphaScalar(const uint32_t* src, uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = BlendAlpha(src[i], dst[i]);
}

void BlendAddScalar(const uint32_t* src, uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) dst[i] = BlendAdd(src[i], dst[i]);
}

void LerpScalar(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  for (int i = 0; i < count; ++i) out[i] = LerpPixel(a[i], b[i], f);
}

void LerpAlphaScalar(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  for (int i = 0; i < count; ++i) out[i] = BlendAlpha(LerpPixel(a[i], b[i], f), out[i]);
}

void LerpAddScalar(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  for (int i = 0; i < count; ++i) out[i] = BlendAdd(LerpPixel(a[i], b[i], f), out[i]);
}

// The operation chosen once per call (BlendPixelOp).
template <int OP>
void BlendOpScalar(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i], d = dst[i];
    dst[i] = BlendPixelOp<OP>(s, d, BlendFactor(m.srcFactor, true, s, d, m.fixSrc),
                              BlendFactor(m.dstFactor, false, s, d, m.fixDst));
  }
}

void BlendScalar(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  WithConstant<5>(m.op >= 0 && m.op <= 5 ? m.op : 0,
                  [&](auto o) { BlendOpScalar<decltype(o)::value>(m, src, dst, count); });
}

void FillScalar(uint32_t* out, int count, uint32_t value) { std::fill(out, out + count, value); }

void ColorsScalar(const int32_t c[4], const int32_t dc[4], int count, uint32_t* out) {
  int32_t r = c[0], g = c[1], b = c[2], a = c[3];
  for (int i = 0; i < count; ++i) {
    out[i] = Pack(ColorChannel(r), ColorChannel(g), ColorChannel(b), ColorChannel(a));
    r += dc[0];
    g += dc[1];
    b += dc[2];
    a += dc[3];
  }
}

// A texel through the texture function of NearestRowsFn's FN (0 handed on,
// 1 and 2 modulate without and with texture alpha).
template <int FN>
inline uint32_t NearestFragment(uint32_t texel, uint32_t color) {
  return FN == 0 ? texel : TexFunction(GU_TFX_MODULATE, FN == 2, texel, color, 0);
}

template <int MODE>
inline uint32_t PutPixel(uint32_t fragment, uint32_t dst) {
  return MODE == 0 ? fragment : MODE == 1 ? BlendAlpha(fragment, dst) : BlendAdd(fragment, dst);
}

template <int MODE, int FN>
void NearestRowsScalar(const uint32_t* const* rows, int rowCount, const uint32_t* cols, const bool*, int count,
                       uint32_t color, uint32_t* out, ptrdiff_t stride) {
  for (int r = 0; r < rowCount; ++r, out += stride) {
    const uint32_t* row = rows[r];
    for (int i = 0; i < count; ++i) out[i] = PutPixel<MODE>(NearestFragment<FN>(row[cols[i]], color), out[i]);
  }
}

template <int MODE>
void FillNearestRowsScalar(Kernels& k) {
  k.nearestRows[MODE][0] = &NearestRowsScalar<MODE, 0>;
  k.nearestRows[MODE][1] = &NearestRowsScalar<MODE, 1>;
  k.nearestRows[MODE][2] = &NearestRowsScalar<MODE, 2>;
}

template <int F>
void FillTexFunc(Kernels& k) {
  k.texFunc[F][0] = &TexFuncScalar<F, false>;
  k.texFunc[F][1] = &TexFuncScalar<F, true>;
}

// ---- SSE2 kernels ----------------------------------------------------------
// Four pixels at a time; the last one to three of a span go through the same
// vector code, in the low lanes.
#if GE_SSE2

// body(a, b) for the last `rest` (1..3) pixels of a and b into out.
template <class Body>
inline void Tail4(const uint32_t* a, const uint32_t* b, int rest, uint32_t* out, Body body) {
  StoreFirst(out, body(LoadFirst(a, rest), LoadFirst(b, rest)), rest);
}

// Modulate four pixels: (t * Weight(c)) >> 8 per channel; without texture
// alpha the alpha lane takes the colour's.
template <bool TEX_ALPHA>
inline __m128i Modulate4(__m128i t, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), Weight16(_mm_unpacklo_epi8(c, zero))), 8);
  const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), Weight16(_mm_unpackhi_epi8(c, zero))), 8);
  const __m128i out = _mm_packus_epi16(lo, hi);
  if (TEX_ALPHA) return out;
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  return _mm_or_si128(_mm_andnot_si128(alphaMask, out), _mm_and_si128(alphaMask, c));
}

template <bool TEX_ALPHA>
void ModulateSse2(const uint32_t* tex, const uint32_t* col, int colStep, uint32_t, int count, uint32_t* out) {
  int i = 0;
  if (colStep == 0) {
    const __m128i c = _mm_set1_epi32(static_cast<int>(col[0]));
    for (; i + 4 <= count; i += 4) Store4(out + i, Modulate4<TEX_ALPHA>(Load4(tex + i), c));
    if (i < count) Tail4(tex + i, tex + i, count - i, out + i, [c](__m128i t, __m128i) { return Modulate4<TEX_ALPHA>(t, c); });
    return;
  }
  for (; i + 4 <= count; i += 4) Store4(out + i, Modulate4<TEX_ALPHA>(Load4(tex + i), Load4(col + i)));
  if (i < count) Tail4(tex + i, col + i, count - i, out + i, &Modulate4<TEX_ALPHA>);
}

void BlendAlphaSse2(const uint32_t* src, uint32_t* dst, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) Store4(dst + i, BlendAlpha4(Load4(src + i), Load4(dst + i)));
  if (i < count) Tail4(src + i, dst + i, count - i, dst + i, &BlendAlpha4);
}

void BlendAddSse2(const uint32_t* src, uint32_t* dst, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = Load4(src + i);
    if (AlphaAll<false>(s)) continue;  // four clear pixels add nothing
    Store4(dst + i, BlendAdd4(s, Load4(dst + i)));
  }
  if (i < count) Tail4(src + i, dst + i, count - i, dst + i, &BlendAdd4);
}

// A blend factor for two pixels held as 16-bit lanes (BlendFactor).
inline __m128i Factor16(int factor, bool sourceSlot, __m128i s, __m128i d, __m128i fix) {
  const __m128i ones = _mm_set1_epi16(255);
  switch (factor) {
    case 0:
      return sourceSlot ? d : s;
    case 1:
      return _mm_sub_epi16(ones, sourceSlot ? d : s);
    case 2:
      return AlphaLanes(s);
    case 3:
      return _mm_sub_epi16(ones, AlphaLanes(s));
    case 4:
      return AlphaLanes(d);
    case 5:
      return _mm_sub_epi16(ones, AlphaLanes(d));
    default:
      return fix;
  }
}

// One blended pair of pixels on 16-bit lanes (BlendPixel); packing to bytes
// afterwards clamps to 0..255.
template <int OP>
inline __m128i Blend16(const BlendMode& m, __m128i s, __m128i d, __m128i fixS, __m128i fixD) {
  if (OP == 3) return _mm_min_epi16(s, d);
  if (OP == 4) return _mm_max_epi16(s, d);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i fs =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, Weight16(Factor16(m.srcFactor, true, s, d, fixS))), half), 8);
  const __m128i fd =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, Weight16(Factor16(m.dstFactor, false, s, d, fixD))), half), 8);
  switch (OP) {
    case 1:
      return _mm_sub_epi16(fs, fd);
    case 2:
      return _mm_sub_epi16(fd, fs);
    case 5:
      return _mm_max_epi16(_mm_sub_epi16(fs, fd), _mm_sub_epi16(fd, fs));
    default:
      return _mm_add_epi16(fs, fd);
  }
}

// The operation is chosen once per call; the factors' choice per block of
// four is a branch that goes the same way all along.
template <int OP>
void BlendOpSse2(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fixS = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(m.fixSrc)), zero);
  const __m128i fixD = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(m.fixDst)), zero);
  auto body = [&](__m128i s, __m128i d) {
    const __m128i lo = Blend16<OP>(m, _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), fixS, fixD);
    const __m128i hi = Blend16<OP>(m, _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), fixS, fixD);
    return _mm_packus_epi16(lo, hi);
  };
  int i = 0;
  for (; i + 4 <= count; i += 4) Store4(dst + i, body(Load4(src + i), Load4(dst + i)));
  if (i < count) Tail4(src + i, dst + i, count - i, dst + i, body);
}

void BlendSse2(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  WithConstant<5>(m.op >= 0 && m.op <= 5 ? m.op : 0,
                  [&](auto o) { BlendOpSse2<decltype(o)::value>(m, src, dst, count); });
}

void LerpSse2(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  const __m128i wf = _mm_set1_epi16(static_cast<short>(f));
  const __m128i wr = _mm_set1_epi16(static_cast<short>(256 - f));
  auto body = [wf, wr](__m128i x, __m128i y) { return Lerp4(x, y, wf, wr); };
  int i = 0;
  for (; i + 4 <= count; i += 4) Store4(out + i, body(Load4(a + i), Load4(b + i)));
  if (i < count) Tail4(a + i, b + i, count - i, out + i, body);
}

// Lerp, then blended into out by Blend (BlendAlpha4 or BlendAdd4).
template <__m128i (*Blend)(__m128i, __m128i)>
void LerpBlendSse2(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out) {
  const __m128i wf = _mm_set1_epi16(static_cast<short>(f));
  const __m128i wr = _mm_set1_epi16(static_cast<short>(256 - f));
  int i = 0;
  for (; i + 4 <= count; i += 4) Store4(out + i, Blend(Lerp4(Load4(a + i), Load4(b + i), wf, wr), Load4(out + i)));
  if (i < count) {
    alignas(16) uint32_t mixed[4];
    Tail4(a + i, b + i, count - i, mixed, [wf, wr](__m128i x, __m128i y) { return Lerp4(x, y, wf, wr); });
    Tail4(mixed, out + i, count - i, out + i, Blend);
  }
}

// Modulate4 left as 16-bit lanes for a blend to take as they are: w the
// colour's weights (Weight16 of its lanes c).
template <bool TEX_ALPHA>
inline Lanes ModulateLanes4(__m128i t, __m128i w, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), w), 8);
  __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), w), 8);
  if (!TEX_ALPHA) {
    const __m128i alpha = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    lo = _mm_or_si128(_mm_andnot_si128(alpha, lo), _mm_and_si128(alpha, c));
    hi = _mm_or_si128(_mm_andnot_si128(alpha, hi), _mm_and_si128(alpha, c));
  }
  return {lo, hi};
}

// NearestRowsFn four pixels a turn: the texels loaded as one group where
// they lie side by side, gathered otherwise; the last one to three pixels of
// a row read and written alone. Modulated groups are blended from their
// lanes.
template <int MODE, int FN>
void NearestRowsSse2(const uint32_t* const* rows, int rowCount, const uint32_t* cols, const bool* runs, int count,
                     uint32_t color, uint32_t* out, ptrdiff_t stride) {
  const __m128i c = _mm_set1_epi32(static_cast<int>(color));
  const __m128i cLanes = _mm_unpacklo_epi8(c, _mm_setzero_si128());
  const __m128i w = Weight16(cLanes);
  auto fragment = [c](__m128i t) {
    if (FN == 0) return t;
    return Modulate4<FN == 2>(t, c);
  };
  auto word = [](const uint32_t* p) { return static_cast<int>(*p); };
  const int whole = count & ~3;
  for (int r = 0; r < rowCount; ++r, out += stride) {
    const uint32_t* row = rows[r];
    for (int i = 0; i < whole; i += 4) {
      const uint32_t* at = cols + i;
      const __m128i t = runs[i >> 2] ? Load4(row + at[0])
                                     : _mm_setr_epi32(word(row + at[0]), word(row + at[1]), word(row + at[2]),
                                                      word(row + at[3]));
      // Clear texels give clear fragments whatever the colour (with
      // texture alpha), which leave the frame as it is in either blend.
      if (MODE != 0 && FN != 1 && AlphaAll<false>(t)) continue;
      if (MODE != 0 && FN != 0) {
        PutGroup<MODE>(out + i, ModulateLanes4<FN == 2>(t, w, cLanes));
      } else {
        PutGroup<MODE>(out + i, fragment(t));
      }
    }
    if (whole < count) {
      const int n = count - whole;
      const uint32_t* at = cols + whole;
      const __m128i t =
          _mm_setr_epi32(word(row + at[0]), n > 1 ? word(row + at[1]) : 0, n > 2 ? word(row + at[2]) : 0, 0);
      PutFour<MODE>(out + whole, fragment(t), n);
    }
  }
}

template <int MODE>
void FillNearestRowsSse2(Kernels& k) {
  k.nearestRows[MODE][0] = &NearestRowsSse2<MODE, 0>;
  k.nearestRows[MODE][1] = &NearestRowsSse2<MODE, 1>;
  k.nearestRows[MODE][2] = &NearestRowsSse2<MODE, 2>;
}

// Four texels from texel R of block x on: the rest of x and the start of y.
template <int R>
inline __m128i Joined(__m128i x, __m128i y) {
  if (R == 0) return x;
  return _mm_or_si128(_mm_srli_si128(x, 4 * R), _mm_slli_si128(y, 16 - 4 * R));
}

// Four texels from texel R of block p on: the rest of block p and the start
// of the next one, 32 words on.
template <int R>
inline __m128i FourFrom(const uint32_t* p) {
  if (R == 0) return Load4(p);
  return Joined<R>(Load4(p), Load4(p + 32));
}

inline Lanes Widen(__m128i px) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(px, zero), _mm_unpackhi_epi8(px, zero)};
}

// Texel 1 of x and texel 0 of y: the two held across a register boundary.
inline __m128i Across(__m128i x, __m128i y) { return _mm_unpacklo_epi64(_mm_srli_si128(x, 8), y); }

// The four texels from texel R of block b on, and the four after each of
// them (the next texel), out of blocks b and n = b + 1.
template <int R>
inline void FromBlocks(const Lanes& b, const Lanes& n, Lanes* at, Lanes* next) {
  switch (R) {
    case 0:
      *at = b;
      *next = {Across(b.lo, b.hi), Across(b.hi, n.lo)};
      return;
    case 1:
      *at = {Across(b.lo, b.hi), Across(b.hi, n.lo)};
      *next = {b.hi, n.lo};
      return;
    case 2:
      *at = {b.hi, n.lo};
      *next = {Across(b.hi, n.lo), Across(n.lo, n.hi)};
      return;
    default:
      *at = {Across(b.hi, n.lo), Across(n.lo, n.hi)};
      *next = n;
      return;
  }
}

// SwizzledRowFn for texels from x0 on with x0 % 4 == R, four pixels a turn.
// Without FILTER (texel centres: fu = fv = 0) the texels pass as they are.
// With it, each block is filtered down the two rows once, kept as 16-bit
// lanes, and serves two turns: as the right-hand block of one and the
// left-hand block of the next.
template <int R, int MODE, bool FILTER>
inline int SwizzledRowSse2(const uint32_t* row0, const uint32_t* row1, int64_t x0, uint32_t fu, uint32_t fv, int count,
                    int blocks, uint32_t* out) {
  // A turn reads blocks `block` and `block + 1`, but from R = 0 on only
  // the right-hand texels of a filter need block + 1.
  constexpr int AHEAD = R == 0 && !FILTER ? 0 : 1;
  int64_t block = x0 >> 2;
  int i = 0;
  if (!FILTER) {
    // Whole turns, while the blocks they read lie in the row; then a last
    // one of one to three pixels, stored through a copy, if its blocks do.
    const int64_t room = blocks - AHEAD - block;
    const int64_t turns = std::max<int64_t>(0, std::min<int64_t>(count / 4, room));
    const uint32_t* p = row0 + block * 32;
    __m128i here = R != 0 && turns > 0 ? Load4(p) : _mm_setzero_si128();
    // Two turns at a time, the next block of each starting the next turn;
    // a pair that is opaque (alpha blend) or clear (additive) all along is
    // stored or skipped as a whole.
    int64_t n = 0;
    for (; n + 2 <= turns; n += 2, p += 64, out += 8) {
      __m128i a, b;
      if (R == 0) {
        a = Load4(p);
        b = Load4(p + 32);
      } else {
        const __m128i middle = Load4(p + 32), next = Load4(p + 64);
        a = Joined<R>(here, middle);
        b = Joined<R>(middle, next);
        here = next;
      }
      if (MODE == 1 && AlphaAll<true>(_mm_and_si128(a, b))) {
        Store4(out, a);
        Store4(out + 4, b);
        continue;
      }
      if (MODE == 2 && AlphaAll<false>(_mm_or_si128(a, b))) continue;
      PutGroup<MODE>(out, a);
      PutGroup<MODE>(out + 4, b);
    }
    if (n < turns) {
      PutGroup<MODE>(out, FourFrom<R>(p));
      p += 32;
      out += 4;
    }
    i = static_cast<int>(turns * 4);
    if (i >= count || turns >= room) return i;
    PutFour<MODE>(out, FourFrom<R>(p), count - i);
    return count;
  }
  if (count <= 0 || block + 1 >= blocks) return 0;
  const __m128i wu = _mm_set1_epi16(static_cast<short>(fu)), ru = _mm_set1_epi16(static_cast<short>(256 - fu));
  const __m128i wv = _mm_set1_epi16(static_cast<short>(fv)), rv = _mm_set1_epi16(static_cast<short>(256 - fv));
  // Block k of the row pair filtered down (Lerp4 of the two rows' texels,
  // left as lanes).
  auto down = [&](int64_t k) {
    const Lanes t = Widen(Load4(row0 + k * 32));
    if (!fv) return t;
    const Lanes b = Widen(Load4(row1 + k * 32));
    return Lanes{LerpLanes(t.lo, b.lo, wv, rv), LerpLanes(t.hi, b.hi, wv, rv)};
  };
  Lanes left = down(block);
  for (; i < count && block + 1 < blocks; i += 4, ++block) {
    const Lanes right = down(block + 1);
    Lanes px, next;
    FromBlocks<R>(left, right, &px, &next);
    if (fu) px = {LerpLanes(px.lo, next.lo, wu, ru), LerpLanes(px.hi, next.hi, wu, ru)};
    left = right;
    if (i + 4 > count) {
      PutFour<MODE>(out + i, _mm_packus_epi16(px.lo, px.hi), count - i);
      return count;
    }
    PutGroup<MODE>(out + i, px);
  }
  return i;
}

// Rows of SwizzledRowSse2, one after another: the same columns, so the
// same count done on every row.
template <int R, int MODE, bool FILTER>
int SwizzledRowsSse2(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0,
                     uint32_t fu, uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride) {
  int done = 0;
  for (int r = 0; r < rows; ++r) {
    done = SwizzledRowSse2<R, MODE, FILTER>(rows0[r], rows1[r], x0, fu, fv, count, blocks, out + r * stride);
  }
  return done;
}

template <int MODE>
int SwizzledRowAnySse2(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0, uint32_t fu,
                       uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride) {
  return WithConstant<3>(static_cast<int>(x0 & 3), [&](auto r) {
    constexpr int R = decltype(r)::value;
    if (fu || fv) return SwizzledRowsSse2<R, MODE, true>(rows0, rows1, rows, x0, fu, fv, count, blocks, out, stride);
    return SwizzledRowsSse2<R, MODE, false>(rows0, rows1, rows, x0, fu, fv, count, blocks, out, stride);
  });
}

#endif  // GE_SSE2

Kernels BuildKernels(bool simd) {
  Kernels k{};
  FillSamplers(k, simd);
  FillPixelKernels(k, simd);
  FinishKernels(k);
  return k;
}

}  // namespace

void FillPixelKernels(Kernels& k, bool simd) {
  FillTexFunc<0>(k);
  FillTexFunc<1>(k);
  FillTexFunc<2>(k);
  FillTexFunc<3>(k);
  FillTexFunc<4>(k);
  k.blendAlpha = &BlendAlphaScalar;
  k.blendAdd = &BlendAddScalar;
  k.blend = &BlendScalar;
  k.colors = &ColorsScalar;
  k.fill = &FillScalar;
  k.lerp = &LerpScalar;
  k.lerpAlpha = &LerpAlphaScalar;
  k.lerpAdd = &LerpAddScalar;
  FillNearestRowsScalar<0>(k);
  FillNearestRowsScalar<1>(k);
  FillNearestRowsScalar<2>(k);
#if GE_SSE2
  if (simd) {
    FillNearestRowsSse2<0>(k);
    FillNearestRowsSse2<1>(k);
    FillNearestRowsSse2<2>(k);
    k.texFunc[0][0] = &ModulateSse2<false>;
    k.texFunc[0][1] = &ModulateSse2<true>;
    k.blendAlpha = &BlendAlphaSse2;
    k.blendAdd = &BlendAddSse2;
    k.blend = &BlendSse2;
    k.lerp = &LerpSse2;
    k.lerpAlpha = &LerpBlendSse2<&BlendAlpha4>;
    k.lerpAdd = &LerpBlendSse2<&BlendAdd4>;
    k.swizzledRow[0] = &SwizzledRowAnySse2<0>;
    k.swizzledRow[1] = &SwizzledRowAnySse2<1>;
    k.swizzledRow[2] = &SwizzledRowAnySse2<2>;
  }
#else
  (void)simd;
#endif
}

void FinishKernels(Kernels& k) {
  k.unitStep[0] = UnitStepOut{k.lerp, k.lerp, nullptr, k.swizzledRow[0]};
  k.unitStep[1] = UnitStepOut{k.lerp, k.lerpAlpha, k.blendAlpha, k.swizzledRow[1]};
  k.unitStep[2] = UnitStepOut{k.lerp, k.lerpAdd, k.blendAdd, k.swizzledRow[2]};
}

const Kernels* ScalarKernels() {
  static const Kernels k = BuildKernels(false);
  return &k;
}

const Kernels* Sse2Kernels() {
#if GE_SSE2
  static const Kernels k = BuildKernels(true);
  return &k;
#else
  return nullptr;
#endif
}

namespace {

// Whether any of the `count` pixels from p on lies in the texture's buffer.
inline bool TextureHolds(const Texture& t, const uint32_t* p, int count) {
  const auto start = reinterpret_cast<uintptr_t>(t.bits);
  const auto end = start + static_cast<uintptr_t>(t.tbw) * static_cast<uintptr_t>(t.height) * 4;
  const auto first = reinterpret_cast<uintptr_t>(p);
  return first < end && start < first + static_cast<uintptr_t>(count) * 4;
}

}  // namespace

void PreparePipeline(const State& state, bool textured, Pipeline* pipe) {
  Pipeline& p = *pipe;
  p = Pipeline{};
  p.kernels = SelectKernels(-1);
  if (state.fbFormat == GU_PSM_8888 && state.regionWidth > 0 && state.regionHeight > 0) {
    p.frame = reinterpret_cast<uint32_t*>(Vram() + state.fbOffset);
    p.stride = state.fbWidth;
  }
  p.textured = textured && state.IsEnabled(GU_TEXTURE_2D) && state.texture.usable;
  p.sampler.texture = state.texture;
  p.sampler.linearMin = (state.minFilter & 1) != 0;
  p.sampler.linearMag = (state.magFilter & 1) != 0;
  p.sampler.clampU = state.wrapU == GU_CLAMP;
  p.sampler.clampV = state.wrapV == GU_CLAMP;
  p.color = state.materialColor;
  p.texFunc = state.texFunc >= 0 && state.texFunc <= 4 ? state.texFunc : 0;
  p.texAlpha = state.texAlpha != 0;
  p.envColor = state.texEnvColor;
  p.blend = state.IsEnabled(GU_BLEND);
  p.blendOp = state.blendOp;
  p.blendSrc = state.blendSrc;
  p.blendDst = state.blendDst;
  p.fixSrc = FixAlphaLane(state.blendFixSrc);
  p.fixDst = FixAlphaLane(state.blendFixDst);
  p.alphaBlend = p.blendOp == GU_ADD && p.blendSrc == GU_SRC_ALPHA && p.blendDst == GU_ONE_MINUS_SRC_ALPHA;
  p.additive = p.blendOp == GU_ADD && p.blendSrc == GU_SRC_ALPHA &&
               (p.blendDst < 0 || p.blendDst > GU_ONE_MINUS_DST_ALPHA) &&
               p.fixDst == 0xFFFFFFFFu;
  p.unitStepMode = !p.blend ? 0 : p.alphaBlend ? 1 : p.additive ? 2 : -1;
  if (state.IsEnabled(GU_DEPTH_TEST)) {
    p.depth = DepthBuffer(state);
    p.depthStride = state.zbWidth;
    p.depthTest = p.depth != nullptr;
    p.depthFunc = state.depthFunc;
    if (p.depthTest) p.unitStepMode = -1;  // the depth test goes first, pixel by pixel
  }
  // A texture in the frame buffer's rows: spans check for themselves.
  if (p.frame && p.textured) {
    p.textureInFrame = TextureHolds(p.sampler.texture, p.frame, p.stride * state.regionHeight);
  }
}

namespace {

template <int FUNCTION>
inline bool DepthPasses(uint32_t z, uint32_t stored) {
  switch (FUNCTION) {
    case GU_NEVER:
      return false;
    case GU_EQUAL:
      return z == stored;
    case GU_NOTEQUAL:
      return z != stored;
    case GU_LESS:
      return z < stored;
    case GU_LEQUAL:
      return z <= stored;
    case GU_GREATER:
      return z > stored;
    case GU_GEQUAL:
      return z >= stored;
    default:  // GU_ALWAYS and anything unknown
      return true;
  }
}

// Tests `count` pixels' depths from z on (16.16, step dz) against the
// buffer, writing the depth of those that pass; returns how many failed,
// each marked in `failed`.
template <int FUNCTION>
int DepthTest(int64_t z, int64_t dz, uint16_t* zrow, int count, uint8_t* failed) {
  int failures = 0;
  for (int i = 0; i < count; ++i, z += dz) {
    const int64_t zi = z >> 16;
    const uint32_t value = static_cast<uint32_t>(zi < 0 ? 0 : zi > 65535 ? 65535 : zi);
    const bool pass = DepthPasses<FUNCTION>(value, zrow[i]);
    failed[i] = !pass;
    failures += !pass;
    if (pass) zrow[i] = static_cast<uint16_t>(value);
  }
  return failures;
}

using DepthTestFn = int (*)(int64_t, int64_t, uint16_t*, int, uint8_t*);
const DepthTestFn DEPTH_TESTS[8] = {&DepthTest<0>, &DepthTest<1>, &DepthTest<2>, &DepthTest<3>,
                                    &DepthTest<4>, &DepthTest<5>, &DepthTest<6>, &DepthTest<7>};

// Whether a step of (du, dv) per pixel (16.16 texels) is filtered linearly:
// the minification filter when a pixel steps more than a texel along either
// axis, the magnification filter otherwise.
inline bool LinearFilter(const SamplerSetup& sampler, int64_t du, int64_t dv) {
  const int64_t one = 0x10000;
  const bool minifying = du > one || du < -one || dv > one || dv < -one;
  return minifying ? sampler.linearMin : sampler.linearMag;
}

}  // namespace

void Pipeline::LongSpan(const SpanPlan& plan, int x, int y, int count, const SpanAttribs& attribs) const {
  if (!frame) return;
  SpanAttribs at = attribs;
  while (count > 0) {
    const int n = count < SPAN_CHUNK ? count : SPAN_CHUNK;
    Chunk(plan, x, y, n, at);
    count -= n;
    x += n;
    at.u += at.du * n;
    at.v += at.dv * n;
    at.z += at.dz * n;
    at.uw += at.duw * n;
    at.vw += at.dvw * n;
    at.qw += at.dqw * n;
    for (int i = 0; i < 4; ++i) {
      const int64_t c = static_cast<int64_t>(at.c[i]) + static_cast<int64_t>(at.dc[i]) * n;
      at.c[i] = static_cast<int32_t>(std::clamp<int64_t>(c, INT32_MIN / 2, INT32_MAX / 2));
    }
  }
}

bool Pipeline::PassesTexel() const {
  return texAlpha && !smooth && ((texFunc == GU_TFX_MODULATE && color == 0xFFFFFFFF) || texFunc == GU_TFX_REPLACE);
}

const UnitStepOut* Pipeline::DirectRoute(int64_t du, int64_t dv) const {
  // Bilinear, one texel to the right per pixel, through a texture function
  // that hands the texel on unchanged, into a blend the loops know.
  if (!textured || perspective || unitStepMode < 0 || du != 0x10000 || dv != 0 || !sampler.linearMag) {
    return nullptr;
  }
  return PassesTexel() ? &kernels->unitStep[unitStepMode] : nullptr;
}

NearestRowsFn Pipeline::NearestRows(int64_t du) const {
  if (!textured || perspective || unitStepMode < 0 || textureInFrame || !frame || LinearFilter(sampler, du, 0)) {
    return nullptr;
  }
  const int function = PassesTexel() ? 0 : !smooth && texFunc == GU_TFX_MODULATE ? 1 + texAlpha : -1;
  return function < 0 ? nullptr : kernels->nearestRows[unitStepMode][function];
}

SpanPlan Pipeline::Plan(int64_t du, int64_t dv) const {
  SpanPlan plan;
  if (!textured) return plan;
  plan.direct = DirectRoute(du, dv);
  plan.passTexel = PassesTexel();
  if (!perspective) {
    const bool linear = LinearFilter(sampler, du, dv);
    plan.unitStep = linear && du == 0x10000 && dv == 0;
    const Texture& t = sampler.texture;
    const int s = t.swizzled, cu = sampler.clampU, cv = sampler.clampV;
    plan.sample = (linear ? kernels->bilinear : kernels->nearest)[s][cu][cv];
    // Any other bilinear step, on the same terms as the direct route.
    if (linear && !plan.unitStep && plan.passTexel && unitStepMode >= 0) {
      plan.into = kernels->bilinearInto[unitStepMode][s][cu][cv];
      plan.intoTwo = kernels->bilinearTwoInto[unitStepMode][s][cu][cv];
    }
  }
  return plan;
}

void Pipeline::Chunk(const SpanPlan& plan, int x, int y, int n, const SpanAttribs& at) const {
  uint32_t* dst = frame + static_cast<ptrdiff_t>(y) * stride + x;
  const Kernels& k = *kernels;
  const Texture& t = sampler.texture;

  // Filtered texels written or blended straight into the frame, with no
  // pass between: not when the texture is the frame row itself, whose
  // texels must all be read before any is written.
  if ((plan.direct || plan.into) && (!textureInFrame || !TextureHolds(t, dst, n))) {
    if (plan.direct) {
      SampleUnitStep(t, sampler.clampU, sampler.clampV, at.u, at.v, n, *plan.direct, dst);
    } else {
      plan.into(t, at.u, at.v, at.du, at.dv, n, dst);
    }
    return;
  }

  alignas(16) uint32_t texels[SPAN_CHUNK];
  alignas(16) uint32_t colors[SPAN_CHUNK];
  alignas(16) uint32_t fragments[SPAN_CHUNK];
  alignas(16) uint32_t kept[SPAN_CHUNK];
  uint8_t failed[SPAN_CHUNK];

  // Depth first: a chunk whose pixels all fail costs nothing more.
  int failures = 0;
  if (depthTest) {
    uint16_t* zrow = depth + static_cast<ptrdiff_t>(y) * depthStride + x;
    failures = DEPTH_TESTS[depthFunc >= 0 && depthFunc < 8 ? depthFunc : GU_ALWAYS](at.z, at.dz, zrow, n, failed);
    if (failures == n) return;
  }

  const uint32_t* col = &color;
  int colStep = 0;
  if (smooth) {
    k.colors(at.c, at.dc, n, colors);
    col = colors;
    colStep = 1;
  }
  const uint32_t* frag;
  if (textured) {
    if (perspective) {
      // Texture coordinates divided out at every pixel.
      alignas(16) int64_t us[SPAN_CHUNK];
      alignas(16) int64_t vs[SPAN_CHUNK];
      double uw = at.uw, vw = at.vw, qw = at.qw;
      for (int i = 0; i < n; ++i, uw += at.duw, vw += at.dvw, qw += at.dqw) {
        const double w = qw > 1e-30 ? 1.0 / qw : 1e30;
        us[i] = TexelFixed(uw * w, t.width, sampler.clampU);
        vs[i] = TexelFixed(vw * w, t.height, sampler.clampV);
      }
      // Minification judged over the chunk as a whole.
      const int64_t spanU = n > 1 ? (us[n - 1] - us[0]) / (n - 1) : 0;
      const int64_t spanV = n > 1 ? (vs[n - 1] - vs[0]) / (n - 1) : 0;
      const bool linear = LinearFilter(sampler, spanU, spanV);
      (linear ? k.bilinearList : k.nearestList)[t.swizzled][sampler.clampU][sampler.clampV](t, us, vs, n, texels);
    } else if (plan.unitStep) {
      SampleUnitStep(t, sampler.clampU, sampler.clampV, at.u, at.v, n, k.unitStep[0], texels);
    } else {
      plan.sample(t, at.u, at.v, at.du, at.dv, n, texels);
    }
    if (plan.passTexel) {
      frag = texels;
    } else {
      k.texFunc[texFunc][texAlpha](texels, col, colStep, envColor, n, fragments);
      frag = fragments;
    }
  } else if (smooth) {
    frag = colors;
  } else {
    std::fill(fragments, fragments + n, color);
    frag = fragments;
  }

  // Pixels that failed the depth test keep what they had.
  if (failures) {
    for (int i = 0; i < n; ++i) kept[i] = dst[i];
  }
  if (!blend) {
    std::memcpy(dst, frag, static_cast<size_t>(n) * 4);
  } else if (alphaBlend) {
    k.blendAlpha(frag, dst, n);
  } else if (additive) {
    k.blendAdd(frag, dst, n);
  } else {
    k.blend(BlendMode{blendOp, blendSrc, blendDst, fixSrc, fixDst}, frag, dst, n);
  }
  if (failures) {
    for (int i = 0; i < n; ++i) {
      if (failed[i]) dst[i] = kept[i];
    }
  }
}

}  // namespace ge
