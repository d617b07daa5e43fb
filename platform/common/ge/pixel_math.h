// The pixel arithmetic, written once per channel. The scalar kernels use these
// functions directly; the SIMD kernels compute exactly the same expressions
// on several channels at a time, and tests hold the two to the same bits.
#pragma once

#include <cstdint>
#include <type_traits>

namespace ge {

// Calls f(std::integral_constant<int, n>()) for n in 0..LAST, so a loop can
// be written once with a choice made per call as a constant of its own.
template <int LAST, int N = 0, class F>
inline decltype(auto) WithConstant(int n, F&& f) {
  if constexpr (N == LAST) {
    return f(std::integral_constant<int, N>());
  } else {
    if (n == N) return f(std::integral_constant<int, N>());
    return WithConstant<LAST, N + 1>(n, f);
  }
}

inline uint32_t Channel(uint32_t c, int k) { return (c >> (8 * k)) & 0xFF; }

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

// 0..255 to a weight 0..256 where 255 means exactly one.
inline uint32_t Weight(uint32_t f) { return f + (f >> 7); }

// Channel times 8-bit factor.
inline uint32_t Mul(uint32_t c, uint32_t f) { return (c * Weight(f)) >> 8; }

// The same product rounded to nearest: a blend whose products were rounded
// down would darken the frame a little more with each layer drawn over it.
inline uint32_t MulRound(uint32_t c, uint32_t f) { return (c * Weight(f) + 128) >> 8; }

// a + (b - a) * t for a 0..255 fraction t of the way (t = 0 gives a exactly),
// rounded to nearest: a filter that rounded down would darken every texture
// it magnifies, twice over for the two steps of a bilinear sample.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t t) { return (a * (256 - t) + b * t + 128) >> 8; }

// Lerp on all four channels at once: the even and the odd channels each sit
// in 16-bit fields, where a * (256 - t) + b * t + 128 (at most 255 * 256 + 128)
// cannot carry into the next field.
inline uint32_t LerpPixel(uint32_t a, uint32_t b, uint32_t t) {
  const uint32_t r = 256 - t;
  const uint32_t even = (((a & 0x00FF00FF) * r + (b & 0x00FF00FF) * t + 0x00800080) >> 8) & 0x00FF00FF;
  const uint32_t odd = (((a >> 8) & 0x00FF00FF) * r + ((b >> 8) & 0x00FF00FF) * t + 0x00800080) & 0xFF00FF00;
  return even | odd;
}

// Bilinear filter: down each column first, then across. fu, fv are the
// fractions of a texel in 1/256 steps (0..255); fu = fv = 0 gives t00 exactly.
inline uint32_t Bilinear(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t fu, uint32_t fv) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const uint32_t left = Lerp(Channel(t00, k), Channel(t01, k), fv);
    const uint32_t right = Lerp(Channel(t10, k), Channel(t11, k), fv);
    out |= Lerp(left, right, fu) << (8 * k);
  }
  return out;
}

// Texture functions: t the texel, f the fragment colour, e the environment
// colour. `texAlpha` (GU_TCC_RGBA) takes the alpha from the texture as well.
inline uint32_t TexFunction(int function, bool texAlpha, uint32_t t, uint32_t f, uint32_t e) {
  const uint32_t ta = Channel(t, 3), fa = Channel(f, 3);
  uint32_t rgb[3];
  uint32_t a = fa;
  switch (function) {
    case 0:  // modulate
    default:
      for (int k = 0; k < 3; ++k) rgb[k] = Mul(Channel(t, k), Channel(f, k));
      if (texAlpha) a = Mul(ta, fa);
      break;
    case 1:  // decal
      for (int k = 0; k < 3; ++k) {
        rgb[k] = texAlpha ? (Channel(t, k) * Weight(ta) + Channel(f, k) * (256 - Weight(ta))) >> 8 : Channel(t, k);
      }
      break;
    case 2:  // blend: the texture mixes fragment and environment colours
      for (int k = 0; k < 3; ++k) {
        const uint32_t w = Weight(Channel(t, k));
        rgb[k] = (Channel(f, k) * (256 - w) + Channel(e, k) * w) >> 8;
      }
      if (texAlpha) a = Mul(ta, fa);
      break;
    case 3:  // replace
      for (int k = 0; k < 3; ++k) rgb[k] = Channel(t, k);
      if (texAlpha) a = ta;
      break;
    case 4:  // add
      for (int k = 0; k < 3; ++k) {
        const uint32_t s = Channel(t, k) + Channel(f, k);
        rgb[k] = s > 255 ? 255 : s;
      }
      if (texAlpha) a = Mul(ta, fa);
      break;
  }
  return Pack(rgb[0], rgb[1], rgb[2], a);
}

// Blend factor values for one pixel, all four lanes. In the source slot 0 and
// 1 are the destination colour; in the destination slot, the source colour.
// A fixed colour has no alpha; its alpha lane is its largest channel, so the
// fixed black and white of ZERO and ONE act as zero and one on alpha too.
inline uint32_t FixAlphaLane(uint32_t fix) {
  uint32_t m = Channel(fix, 0);
  if (Channel(fix, 1) > m) m = Channel(fix, 1);
  if (Channel(fix, 2) > m) m = Channel(fix, 2);
  return (fix & 0xFFFFFF) | (m << 24);
}

inline uint32_t Broadcast(uint32_t c) { return c * 0x01010101u; }

inline uint32_t BlendFactor(int factor, bool sourceSlot, uint32_t src, uint32_t dst, uint32_t fixWithAlpha) {
  const uint32_t other = sourceSlot ? dst : src;
  switch (factor) {
    case 0:
      return other;
    case 1:
      return ~other;
    case 2:
      return Broadcast(Channel(src, 3));
    case 3:
      return Broadcast(255 - Channel(src, 3));
    case 4:
      return Broadcast(Channel(dst, 3));
    case 5:
      return Broadcast(255 - Channel(dst, 3));
    default:
      return fixWithAlpha;
  }
}

// One blended pixel. Products with factors are rounded to nearest separately,
// then combined by the operation and clamped to 0..255. OP: 0 add,
// 1 subtract, 2 reverse subtract, 3 min, 4 max (factors unused), 5 absolute
// difference; anything else adds.
template <int OP>
inline uint32_t BlendPixelOp(uint32_t src, uint32_t dst, uint32_t sf, uint32_t df) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const int s = static_cast<int>(Channel(src, k));
    const int d = static_cast<int>(Channel(dst, k));
    const int fs = static_cast<int>(MulRound(static_cast<uint32_t>(s), Channel(sf, k)));
    const int fd = static_cast<int>(MulRound(static_cast<uint32_t>(d), Channel(df, k)));
    int r;
    switch (OP) {
      case 1:
        r = fs - fd;
        break;
      case 2:
        r = fd - fs;
        break;
      case 3:
        r = s < d ? s : d;
        break;
      case 4:
        r = s > d ? s : d;
        break;
      case 5:
        r = fs > fd ? fs - fd : fd - fs;
        break;
      default:
        r = fs + fd;
        break;
    }
    r = r < 0 ? 0 : r > 255 ? 255 : r;
    out |= static_cast<uint32_t>(r) << (8 * k);
  }
  return out;
}

inline uint32_t BlendPixel(int op, uint32_t src, uint32_t dst, uint32_t sf, uint32_t df) {
  return WithConstant<5>(op >= 0 && op <= 5 ? op : 0,
                         [&](auto o) { return BlendPixelOp<decltype(o)::value>(src, dst, sf, df); });
}

// The usual alpha blend (add, source alpha, one minus source alpha): the two
// weights add up to exactly 256, so the sum is rounded once and needs no
// clamp, and a colour blended over itself stays that colour at any alpha.
inline uint32_t BlendAlpha(uint32_t src, uint32_t dst) {
  const uint32_t w = Weight(Channel(src, 3));
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    out |= ((Channel(src, k) * w + Channel(dst, k) * (256 - w) + 128) >> 8) << (8 * k);
  }
  return out;
}

// The additive blend (add, source alpha, fixed white): BlendPixel with a
// destination factor of exactly one, so each channel is MulRound(s, alpha)
// plus d, clamped. Worked in 16-bit fields as LerpPixel is: the product with
// its rounding stays below 2^16, the sum below 2^9, and a field that reached
// 256 is set to 255.
inline uint32_t BlendAdd(uint32_t src, uint32_t dst) {
  const uint32_t w = Weight(src >> 24);
  const uint32_t even = ((((src & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF) + (dst & 0x00FF00FF);
  const uint32_t odd = (((((src >> 8) & 0x00FF00FF) * w + 0x00800080) >> 8) & 0x00FF00FF) + ((dst >> 8) & 0x00FF00FF);
  const uint32_t evenOver = even & 0x01000100, oddOver = odd & 0x01000100;
  return ((even | (evenOver - (evenOver >> 8))) & 0x00FF00FF) | (((odd | (oddOver - (oddOver >> 8))) & 0x00FF00FF) << 8);
}

// Colour channel from 8.16 fixed point (rounding already added).
inline uint32_t ColorChannel(int32_t v) {
  const int32_t c = v >> 16;
  return static_cast<uint32_t>(c < 0 ? 0 : c > 255 ? 255 : c);
}

}  // namespace ge
