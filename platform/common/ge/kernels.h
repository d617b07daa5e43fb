// The pixel loops that have more than one implementation (scalar and SIMD),
// gathered in one table per SIMD level. Every entry of every table computes
// the same bits (pixel_math.h); only the speed differs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/common/ge/pixel.h"

namespace ge {

// SampleFn (pixel.h) samples `count` texels along a span into out.
// Samples one texel for each of `count` coordinate pairs (perspective spans).
using SampleListFn = void (*)(const Texture& texture, const int64_t* u, const int64_t* v, int count, uint32_t* out);
// Applies a texture function: col is one colour (colStep 0) or one per pixel.
using TexFuncFn = void (*)(const uint32_t* tex, const uint32_t* col, int colStep, uint32_t env, int count,
                           uint32_t* out);
// Blends src over dst in place with the usual alpha blend.
using BlendAlphaFn = void (*)(const uint32_t* src, uint32_t* dst, int count);
// Blends src into dst in place with any operation and factors (BlendPixel).
struct BlendMode {
  int op, srcFactor, dstFactor;
  uint32_t fixSrc, fixDst;  // with their alpha lanes (FixAlphaLane)
};
using BlendFn = void (*)(const BlendMode& mode, const uint32_t* src, uint32_t* dst, int count);
// out[i] = a[i] + (b[i] - a[i]) * f / 256 on each channel, as Lerp in
// pixel_math.h (f 0..255); out may be a or b.
using LerpFn = void (*)(const uint32_t* a, const uint32_t* b, uint32_t f, int count, uint32_t* out);
// Unit-step bilinear sampling read straight from a swizzled texture's rows
// (blocks of four texels, 32 words apart), from texel x0 on, with weights fu
// and fv, written or blended into out as the table entry says, for `rows`
// rows at once: row r filters texture rows rows0[r] and rows1[r] (rows1
// unused when fv is 0) into out + r * stride. Returns how many of the
// `count` pixels of each row it did: it stops before any block it would read
// lies past `blocks`, the texture row's block count.
using SwizzledRowFn = int (*)(const uint32_t* const* rows0, const uint32_t* const* rows1, int rows, int64_t x0,
                              uint32_t fu, uint32_t fv, int count, int blocks, uint32_t* out, ptrdiff_t stride);
// Writes smooth colours along a span.
using ColorsFn = void (*)(const int32_t c[4], const int32_t dc[4], int count, uint32_t* out);
// Writes one value to `count` pixels (clears).
using FillFn = void (*)(uint32_t* out, int count, uint32_t value);

// How a unit-step span is filtered and where its texels go: `down` filters
// the two rows into one, `across` filters that across the columns into out,
// and `put` (for columns that need no filtering across) hands them on to
// out, null writing them as they are; `swizzled` does it all in one pass
// from a swizzled texture (null for none).
struct UnitStepOut {
  LerpFn down;
  LerpFn across;
  BlendAlphaFn put;
  SwizzledRowFn swizzled;
};

struct Kernels {
  // [swizzled][clamp u][clamp v]
  SampleFn nearest[2][2][2];
  SampleFn bilinear[2][2][2];
  // The bilinear sampler's texels [0] written to out as they are, or
  // blended into it: [1] with the usual alpha blend, [2] additively; null
  // for none on this level. The pieces' form fills its pixels as the one
  // piece form would for each piece in turn.
  SampleFn bilinearInto[3][2][2][2];
  SampleTwoFn bilinearTwoInto[3][2][2][2];
  SampleListFn nearestList[2][2][2];
  SampleListFn bilinearList[2][2][2];
  TexFuncFn texFunc[5][2];  // [function][texture alpha]
  BlendAlphaFn blendAlpha;
  // Additive blend (add, source alpha, the fixed colour white): the source
  // times its alpha added to the destination, clamped.
  BlendAlphaFn blendAdd;
  BlendFn blend;
  ColorsFn colors;
  FillFn fill;
  LerpFn lerp;
  // Lerp, then blended into out: with the usual alpha blend, and additively.
  LerpFn lerpAlpha;
  LerpFn lerpAdd;
  // [0 written, 1 alpha blend, 2 additive]; null for none on this level.
  SwizzledRowFn swizzledRow[3];
  // Unit-step spans: texels written, and blended into the frame as
  // swizzledRow's modes.
  UnitStepOut unitStep[3];
  // [swizzledRow's modes][texture function: 0 the texel handed on, 1
  // modulate with the colour's alpha, 2 modulate with the texture's too]
  NearestRowsFn nearestRows[3][3];
};

// The tables; null for a level this build or this processor cannot run.
const Kernels* ScalarKernels();
const Kernels* Sse2Kernels();
const Kernels* Avx2Kernels();    // pixel_avx2.cpp
const Kernels* Avx512Kernels();  // pixel_avx512.cpp

// Bilinear sampling of `count` texels from (u, v) on, one texel to the right
// per pixel (du = 1, dv = 0): the same bits as the bilinear SampleFn, with the
// weights worked out once for the span and the texels read as rows. Rows
// that share u and count (a rectangle's) work out what depends on them once.
class UnitStepRows {  // sampler.cpp
 public:
  UnitStepRows(const Texture& texture, bool clampU, bool clampV, int64_t u, int count, const UnitStepOut& to);
  // The row at v, into out.
  void Draw(int64_t v, uint32_t* out) const { DrawRows(v, 0, -1, 1, out, 0); }
  // `rows` rows, v stepping by whole texels vStep (kept by vMask), into out
  // and every stride pixels after it.
  void DrawRows(int64_t v, int64_t vStep, int64_t vMask, int rows, uint32_t* out, ptrdiff_t stride) const;

 private:
  const Texture& mTexture;
  const UnitStepOut& mTo;
  int64_t mX;  // the left texel column of the first pixel
  uint32_t mFu;
  int mCount;
  bool mClampU, mClampV;
  bool mSwizzledRows;  // mTo.swizzled starts the row
};

inline void SampleUnitStep(const Texture& texture, bool clampU, bool clampV, int64_t u, int64_t v, int count,
                           const UnitStepOut& to, uint32_t* out) {
  UnitStepRows(texture, clampU, clampV, u, count, to).Draw(v, out);
}

// Nearest sampling of an upright rectangle's rows (NearestRowsFn), as the
// nearest SampleFn does it: the word offsets within a texture row of the
// texels of `count` pixels from u on, stepping du, wrapped or clamped, with,
// per whole group of four pixels, whether their texels lie side by side; and
// the texture rows of `rows` rows from v on, v stepping vStep (kept by
// vMask).
void NearestColumns(const Texture& texture, bool clampU, int64_t u, int64_t du, int count, uint32_t* cols,
                    bool* runs);  // sampler.cpp
void NearestRows(const Texture& texture, bool clampV, int64_t v, int64_t vStep, int64_t vMask, int rows,
                 const uint32_t** out);  // sampler.cpp

// Sets a table's unitStep entries from its other loops; called once the
// table is complete.
void FinishKernels(Kernels& k);  // pixel.cpp

// Each stage file fills its part of a table.
void FillSamplers(Kernels& k, bool simd);      // sampler.cpp
void FillPixelKernels(Kernels& k, bool simd);  // pixel.cpp

}  // namespace ge
