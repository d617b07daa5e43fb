// The pixel pipeline as the rasterizer sees it: a draw prepares one Pipeline
// from the state, then hands it horizontal spans of covered pixels with their
// attributes at the first pixel's centre and their steps per pixel.
//
// Numbers used by every stage:
// - Texture coordinates are 16.16 fixed point in texels, in 64 bits so that
//   no sum of steps can overflow.
// - Colour channels are 8.16 fixed point (0..255 in the integer part) with
//   +0.5 already added, so a channel's value is its integer part, clamped.
// - An 8-bit weight or factor f (0..255) is used as f + (f >> 7) (0..256), so
//   255 means exactly 1 and 0 exactly 0; a product with a channel is then
//   (c * w) >> 8. Whatever path computes them (scalar or SIMD) gets the same
//   bits, because every step is an integer operation fixed here.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/common/ge/simd_arch.h"
#include "platform/common/ge/state.h"

#if GE_X86_64
#include <emmintrin.h>
#endif

namespace ge {

constexpr int SPAN_CHUNK = 256;  // pixels a stage handles at once

struct SpanAttribs {
  int64_t u = 0, v = 0, du = 0, dv = 0;
  int32_t c[4] = {0, 0, 0, 0};  // r, g, b, a
  int32_t dc[4] = {0, 0, 0, 0};
  // Depth: 16.16 fixed (0..65535 in the integer part), linear on the screen.
  int64_t z = 0, dz = 0;
  // Perspective: u/w, v/w and 1/w at the first pixel and their steps; used
  // instead of u, v when `perspective` is set on the pipeline.
  double uw = 0, vw = 0, qw = 0, duw = 0, dvw = 0, dqw = 0;
};

// Texture sampling: the texture, how it is filtered and wrapped.
struct SamplerSetup {
  Texture texture;
  bool linearMin = false, linearMag = false;
  bool clampU = false, clampV = false;
};

struct Kernels;
struct UnitStepOut;

// Texture sampling along a span (kernels.h).
using SampleFn = void (*)(const Texture& texture, int64_t u, int64_t v, int64_t du, int64_t dv, int count,
                          uint32_t* out);

// Nearest texels of an upright rectangle's rows, through the texture
// function and into the frame in one pass: pixel i of row r takes the texel
// at word cols[i] of texture row rows[r] (the columns worked out once for
// every row, wrapped or clamped), combines it with `color` and writes or
// blends it at out + r * stride + i. runs[g] says whether the texels of
// pixels 4g .. 4g + 3 lie side by side in the row.
using NearestRowsFn = void (*)(const uint32_t* const* rows, int rowCount, const uint32_t* cols, const bool* runs,
                               int count, uint32_t color, uint32_t* out, ptrdiff_t stride);

// A piece of a span: the texture coordinates at its first pixel, their
// steps, and its pixels.
struct Piece {
  int64_t u, v, du, dv;
  int count;
};

// For the vector loops' 32-bit lanes: the coordinates, moved back half a
// texel, of a run's lane 0 that lies `from` pixels before the piece's start.
// False when a lane up to `last` would leave 32 bits.
inline bool PieceStart32(const Piece& p, int from, int64_t last, int32_t* u0, int32_t* v0) {
  const int64_t u = p.u - 0x8000 - p.du * from, v = p.v - 0x8000 - p.dv * from;
  const int64_t ue = u + p.du * last, ve = v + p.dv * last;
  if (std::min({u, ue, v, ve}) < INT32_MIN || std::max({u, ue, v, ve}) > INT32_MAX) return false;
  *u0 = static_cast<int32_t>(u);
  *v0 = static_cast<int32_t>(v);
  return true;
}

// Texture sampling along two pieces side by side, `left` then `right`, into
// the frame from out on (kernels.h).
using SampleTwoFn = void (*)(const Texture& texture, const Piece& left, const Piece& right, uint32_t* out);

// What the spans of one primitive share, decided once from their steps and
// the pipeline's colour as it stands (Pipeline::Plan).
struct SpanPlan {
  const UnitStepOut* direct = nullptr;  // Pipeline::DirectRoute
  bool unitStep = false;                // bilinear, one texel to the right per pixel
  SampleFn sample = nullptr;            // the sampler otherwise (not in perspective)
  bool passTexel = false;               // the texture function hands the texel on unchanged
  // Bilinear sampling that writes or blends its texels straight into the
  // frame, as `direct` does for unit steps; null when the draw needs a pass
  // between or the level has no such loop.
  SampleFn into = nullptr;
  SampleTwoFn intoTwo = nullptr;  // the same for two pieces at once, or null
};

struct Pipeline {
  // Frame buffer
  uint32_t* frame = nullptr;
  int stride = 0;  // pixels
  uint16_t* depth = nullptr;
  int depthStride = 0;

  bool textured = false;
  SamplerSetup sampler;
  // Texture coordinates come as u/w, v/w and 1/w (SpanAttribs uw, vw, qw)
  // and are divided out at every pixel.
  bool perspective = false;

  // Colour: one colour for the whole draw, or interpolated per span.
  bool smooth = false;
  uint32_t color = 0xFFFFFFFF;

  int texFunc = 0;
  bool texAlpha = false;
  uint32_t envColor = 0;

  bool blend = false;
  bool alphaBlend = false;  // add, source alpha, one minus source alpha
  bool additive = false;    // add, source alpha, fixed white
  int blendOp = 0, blendSrc = 2, blendDst = 3;
  uint32_t fixSrc = 0, fixDst = 0;  // with their alpha lanes (FixAlphaLane)

  // Depth test against `depth` (set only when the buffer is usable); the
  // pixels that pass write their depth.
  bool depthTest = false;
  int depthFunc = 1;

  const Kernels* kernels = nullptr;
  // Unit-step spans whose texels pass unchanged go straight to the frame
  // in one pass: Kernels::unitStep's mode for this draw's blend, or -1.
  int unitStepMode = -1;
  bool textureInFrame = false;  // the texture's buffer shares rows with the frame

  // Draws `count` pixels of row y from column x on; attribs hold the values
  // at the centre of pixel (x, y). `color` is used when !smooth. A primitive
  // whose spans all step by (du, dv) makes their plan once.
  SpanPlan Plan(int64_t du, int64_t dv) const;
  void Span(const SpanPlan& plan, int x, int y, int count, const SpanAttribs& attribs) const {
    // A turned sprite's span costs little more than its pixels: sampled
    // straight into the frame, with no pieces and no buffers between.
    if (plan.into && frame && count > 0 && !textureInFrame) {
      plan.into(sampler.texture, attribs.u, attribs.v, attribs.du, attribs.dv, count, PixelAt(x, y));
      return;
    }
    if (frame && count > 0 && count <= SPAN_CHUNK) {
      Chunk(plan, x, y, count, attribs);
    } else {
      LongSpan(plan, x, y, count, attribs);
    }
  }
  void Span(int x, int y, int count, const SpanAttribs& attribs) const {
    Span(Plan(attribs.du, attribs.dv), x, y, count, attribs);
  }

  // The loops that take spans stepping (du, dv) texels a pixel, with the
  // colour as it stands, from the texture straight into the frame (see
  // Chunk), or null. A primitive whose spans all share their steps asks
  // once and draws its spans through them, as Span would have.
  const UnitStepOut* DirectRoute(int64_t du, int64_t dv) const;
  uint32_t* PixelAt(int x, int y) const { return frame + static_cast<ptrdiff_t>(y) * stride + x; }
  // The loop that draws an upright rectangle's rows stepping du texels a
  // pixel across in one pass, with the colour as it stands (see
  // NearestRowsFn), or null: nearest sampling, a texture function it knows
  // (the texel handed on, or modulate), a blend the one-pass loops know, no
  // depth test, and a texture apart from the frame.
  NearestRowsFn NearestRows(int64_t du) const;

 private:
  // Whether the texture function hands the sampled texel on unchanged.
  bool PassesTexel() const;
  // One piece of a span, at most SPAN_CHUNK pixels; a longer span in such
  // pieces.
  void Chunk(const SpanPlan& plan, int x, int y, int count, const SpanAttribs& attribs) const;
  void LongSpan(const SpanPlan& plan, int x, int y, int count, const SpanAttribs& attribs) const;
};

// Prepares the pipeline for a draw; `textured` says whether the vertices
// carry texture coordinates. The colour starts as the material colour.
void PreparePipeline(const State& state, bool textured, Pipeline* pipe);

// Nearest 64-bit integer, exact halves to the even one: the rule of every
// IEEE double in the default rounding mode, so x86-64 and wasm agree. Adding
// and taking away 2^52 leaves no fraction bits to hold; values that large
// are whole already.
inline int64_t RoundFixed(double v) {
#if GE_X86_64
  // The conversion rounds by the same rule, and whole values as they are.
  return _mm_cvtsd_si64(_mm_set_sd(v));
#else
  constexpr double TWO_52 = 4503599627370496.0;
  if (v >= TWO_52 || v <= -TWO_52) return static_cast<int64_t>(v);
  return static_cast<int64_t>(v >= 0 ? (v + TWO_52) - TWO_52 : (v - TWO_52) + TWO_52);
#endif
}

// Texture coordinates in the 16.16 fixed point of the sampler, with repeat
// wrapping folded in early so the value stays small. The usual case (a
// repeated texture, a coordinate within 2^40 texels) is worked out inline:
// the fixed-point value modulo the texture's size, which keeps it small and
// its fraction exact; TexelFixedFar takes the rest (NaN and infinities too,
// which fail the range test).
int64_t TexelFixedFar(double texels, int size, bool clamp);
inline int64_t TexelFixed(double texels, int size, bool clamp) {
  constexpr double EXACT = 1099511627776.0;  // 2^40 texels: times 65536 still exact and in range
  if (!clamp && size > 0 && texels > -EXACT && texels < EXACT) {
    return RoundFixed(texels * 65536.0) & ((int64_t{size} << 16) - 1);
  }
  return TexelFixedFar(texels, size, clamp);
}
int64_t TexelStepFixed(double texelsPerPixel, int size, bool clamp);

// The kernel table of a SIMD level (see ge_host.h); -1 for the level in use.
const Kernels* SelectKernels(int level);

}  // namespace ge
