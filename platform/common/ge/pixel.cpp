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

void BlendScalar(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i], d = dst[i];
    dst[i] = BlendPixel(m.op, s, d, BlendFactor(m.srcFactor, true, s, d, m.fixSrc),
                        BlendFactor(m.dstFactor, false, s, d, m.fixDst));
  }
}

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

template <int F>
void FillTexFunc(Kernels& k) {
  k.texFunc[F][0] = &TexFuncScalar<F, false>;
  k.texFunc[F][1] = &TexFuncScalar<F, true>;
}

// ---- SSE2 kernels ----------------------------------------------------------
#if GE_SSE2

// Weight(f) = f + (f >> 7) on 16-bit lanes.
inline __m128i Weight16(__m128i f) { return _mm_add_epi16(f, _mm_srli_epi16(f, 7)); }

// Modulate two pixels held as 16-bit lanes: (t * Weight(c)) >> 8.
inline __m128i Modulate16(__m128i t, __m128i c) { return _mm_srli_epi16(_mm_mullo_epi16(t, Weight16(c)), 8); }

template <bool TEX_ALPHA>
void ModulateSse2(const uint32_t* tex, const uint32_t* col, int colStep, uint32_t env, int count, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  // Without texture alpha the alpha lane takes the colour's alpha: multiply
  // the texel's alpha lane by nothing and add the colour's.
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  int i = 0;
  if (colStep == 0) {
    const __m128i c = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(col[0])), zero);
    for (; i + 4 <= count; i += 4) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i));
      __m128i lo = Modulate16(_mm_unpacklo_epi8(t, zero), c);
      __m128i hi = Modulate16(_mm_unpackhi_epi8(t, zero), c);
      if (!TEX_ALPHA) {
        lo = _mm_or_si128(_mm_andnot_si128(alphaLanes, lo), _mm_and_si128(alphaLanes, c));
        hi = _mm_or_si128(_mm_andnot_si128(alphaLanes, hi), _mm_and_si128(alphaLanes, c));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
  } else {
    for (; i + 4 <= count; i += 4) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i));
      const __m128i cc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + i));
      const __m128i clo = _mm_unpacklo_epi8(cc, zero);
      const __m128i chi = _mm_unpackhi_epi8(cc, zero);
      __m128i lo = Modulate16(_mm_unpacklo_epi8(t, zero), clo);
      __m128i hi = Modulate16(_mm_unpackhi_epi8(t, zero), chi);
      if (!TEX_ALPHA) {
        lo = _mm_or_si128(_mm_andnot_si128(alphaLanes, lo), _mm_and_si128(alphaLanes, clo));
        hi = _mm_or_si128(_mm_andnot_si128(alphaLanes, hi), _mm_and_si128(alphaLanes, chi));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
  }
  TexFuncScalar<0, TEX_ALPHA>(tex + i, col + i * colStep, colStep, env, count - i, out + i);
}

// Broadcasts each pixel's alpha (lane 3 and 7) to its four lanes.
inline __m128i AlphaLanes(__m128i px16) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF); }

void BlendAlphaSse2(const uint32_t* src, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i w256 = _mm_set1_epi16(256);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i alpha = _mm_and_si128(s, alphaMask);
    // All four opaque: the blend gives the source; all four clear: the
    // destination. Same bits as the formula, without it.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i slo = _mm_unpacklo_epi8(s, zero);
    const __m128i shi = _mm_unpackhi_epi8(s, zero);
    const __m128i wlo = Weight16(AlphaLanes(slo));
    const __m128i whi = Weight16(AlphaLanes(shi));
    // At most 255 * 256 + 128: the sum fits the 16-bit lanes unsigned.
    const __m128i lo = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(slo, wlo),
                                    _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(w256, wlo))),
                      half),
        8);
    const __m128i hi = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(shi, whi),
                                    _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(w256, whi))),
                      half),
        8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  BlendAlphaScalar(src + i, dst + i, count - i);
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
inline __m128i Blend16(const BlendMode& m, __m128i s, __m128i d, __m128i fixS, __m128i fixD) {
  const __m128i half = _mm_set1_epi16(128);
  const __m128i fs =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, Weight16(Factor16(m.srcFactor, true, s, d, fixS))), half), 8);
  const __m128i fd =
      _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, Weight16(Factor16(m.dstFactor, false, s, d, fixD))), half), 8);
  switch (m.op) {
    case 1:
      return _mm_sub_epi16(fs, fd);
    case 2:
      return _mm_sub_epi16(fd, fs);
    case 3:
      return _mm_min_epi16(s, d);
    case 4:
      return _mm_max_epi16(s, d);
    case 5:
      return _mm_max_epi16(_mm_sub_epi16(fs, fd), _mm_sub_epi16(fd, fs));
    default:
      return _mm_add_epi16(fs, fd);
  }
}

void BlendSse2(const BlendMode& m, const uint32_t* src, uint32_t* dst, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i fixS = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(m.fixSrc)), zero);
  const __m128i fixD = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(m.fixDst)), zero);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i lo = Blend16(m, _mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), fixS, fixD);
    const __m128i hi = Blend16(m, _mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), fixS, fixD);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  BlendScalar(m, src + i, dst + i, count - i);
}

#endif  // GE_SSE2

Kernels BuildKernels(bool simd) {
  Kernels k{};
  FillSamplers(k, simd);
  FillPixelKernels(k, simd);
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
  k.blend = &BlendScalar;
  k.colors = &ColorsScalar;
#if GE_SSE2
  if (simd) {
    k.texFunc[0][0] = &ModulateSse2<false>;
    k.texFunc[0][1] = &ModulateSse2<true>;
    k.blendAlpha = &BlendAlphaSse2;
    k.blend = &BlendSse2;
  }
#else
  (void)simd;
#endif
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
  if (state.IsEnabled(GU_DEPTH_TEST)) {
    p.depth = DepthBuffer(state);
    p.depthStride = state.zbWidth;
    p.depthTest = p.depth != nullptr;
    p.depthFunc = state.depthFunc;
  }
}

namespace {

bool DepthPasses(int function, uint32_t z, uint32_t stored) {
  switch (function) {
    case GU_NEVER:
      return false;
    case GU_ALWAYS:
      return true;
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
    default:
      return true;
  }
}

// Whether a step of (du, dv) per pixel (16.16 texels) is filtered linearly:
// the minification filter when a pixel steps more than a texel along either
// axis, the magnification filter otherwise.
inline bool LinearFilter(const SamplerSetup& sampler, int64_t du, int64_t dv) {
  const int64_t one = 0x10000;
  const bool minifying = du > one || du < -one || dv > one || dv < -one;
  return minifying ? sampler.linearMin : sampler.linearMag;
}

}  // namespace

void Pipeline::Span(int x, int y, int count, const SpanAttribs& attribs) const {
  if (!frame || count <= 0) return;
  uint32_t* dst = frame + static_cast<ptrdiff_t>(y) * stride + x;
  uint16_t* zrow = depthTest ? depth + static_cast<ptrdiff_t>(y) * depthStride + x : nullptr;
  SpanAttribs at = attribs;
  alignas(16) uint32_t texels[SPAN_CHUNK];
  alignas(16) uint32_t colors[SPAN_CHUNK];
  alignas(16) uint32_t fragments[SPAN_CHUNK];
  alignas(16) uint32_t kept[SPAN_CHUNK];
  alignas(16) int64_t us[SPAN_CHUNK];
  alignas(16) int64_t vs[SPAN_CHUNK];
  uint8_t failed[SPAN_CHUNK];
  const Kernels& k = *kernels;
  const Texture& t = sampler.texture;

  // The sampler for this span.
  SampleFn sample = nullptr;
  if (textured && !perspective) {
    const bool linear = LinearFilter(sampler, at.du, at.dv);
    sample = (linear ? k.bilinear : k.nearest)[t.swizzled][sampler.clampU][sampler.clampV];
  }
  // A texture function that hands the texel on unchanged.
  const bool passTexel = textured && texAlpha && !smooth &&
                         ((texFunc == GU_TFX_MODULATE && color == 0xFFFFFFFF) || texFunc == GU_TFX_REPLACE);

  while (count > 0) {
    const int n = count < SPAN_CHUNK ? count : SPAN_CHUNK;

    // Depth first: a chunk whose pixels all fail costs nothing more.
    int failures = 0;
    if (zrow) {
      int64_t z = at.z;
      for (int i = 0; i < n; ++i, z += at.dz) {
        const int64_t zi = z >> 16;
        const uint32_t value = static_cast<uint32_t>(zi < 0 ? 0 : zi > 65535 ? 65535 : zi);
        const bool pass = DepthPasses(depthFunc, value, zrow[i]);
        failed[i] = !pass;
        failures += !pass;
        if (pass) zrow[i] = static_cast<uint16_t>(value);
      }
    }

    if (failures < n) {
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
        } else {
          sample(t, at.u, at.v, at.du, at.dv, n, texels);
        }
        if (passTexel) {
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
      } else {
        k.blend(BlendMode{blendOp, blendSrc, blendDst, fixSrc, fixDst}, frag, dst, n);
      }
      if (failures) {
        for (int i = 0; i < n; ++i) {
          if (failed[i]) dst[i] = kept[i];
        }
      }
    }

    count -= n;
    if (count == 0) break;  // most spans are one chunk: nothing to carry on
    dst += n;
    if (zrow) zrow += n;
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

}  // namespace ge
