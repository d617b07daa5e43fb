#include "host/presenter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "platform/host/host_control.h"

namespace {

constexpr int W = HOST_SCREEN_WIDTH;
constexpr int H = HOST_SCREEN_HEIGHT;

// One frame pixel (RGBA bytes) as the surface keeps it, opaque whatever the
// frame's alpha. `SWAP`: the surface keeps blue in the low byte (XRGB8888).
template <bool SWAP>
inline uint32_t SurfacePixel(uint32_t p) {
  if (SWAP) p = (p & 0x0000FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
  return p | 0xFF000000u;
}

#if defined(__SSE2__)
// Four frame pixels as the surface keeps them: red and blue trade places by
// swapping the 16-bit halves of each pixel's 0x00BB00RR.
template <bool SWAP>
inline __m128i SurfacePixels(__m128i p) {
  if (SWAP) {
    const __m128i rb = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
    const __m128i br = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rb, 0xB1), 0xB1);
    p = _mm_or_si128(_mm_and_si128(p, _mm_set1_epi32(0x0000FF00)), br);
  }
  return _mm_or_si128(p, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
}

inline void Store(uint32_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

// Pixels a b c d, each written SCALE times in a row.
template <int SCALE>
inline void StoreWidened(uint32_t* out, __m128i v) {
  if (SCALE == 1) {
    Store(out, v);
  } else if (SCALE == 2) {
    Store(out, _mm_unpacklo_epi32(v, v));
    Store(out + 4, _mm_unpackhi_epi32(v, v));
  } else if (SCALE == 3) {
    Store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 0, 0)));
    Store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 1, 1)));
    Store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 2)));
  } else {
    Store(out, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 0, 0, 0)));
    Store(out + 4, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 1, 1, 1)));
    Store(out + 8, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 2, 2, 2)));
    Store(out + 12, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 3, 3)));
  }
}
#endif

// One row of frame pixels widened SCALE times (0: `scale` times) into the
// surface's pixels; the usual scales are written four pixels at a time (the
// compiler leaves the plain loop scalar, and this runs over every pixel of
// every frame shown).
template <int SCALE, bool SWAP>
void WidenRow(const uint32_t* src, uint32_t* out, int scale) {
  static_assert(W % 4 == 0, "a row is whole groups of four pixels");
#if defined(__SSE2__)
  if (SCALE != 0) {
    for (int x = 0; x < W; x += 4, out += 4 * SCALE) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
      StoreWidened<SCALE>(out, SurfacePixels<SWAP>(p));
    }
    return;
  }
#endif
  const int k = SCALE ? SCALE : scale;
  for (int x = 0; x < W; ++x, out += k) {
    const uint32_t p = SurfacePixel<SWAP>(src[x]);
    for (int i = 0; i < k; ++i) out[i] = p;
  }
}

using WidenFn = void (*)(const uint32_t*, uint32_t*, int);

template <bool SWAP>
WidenFn Widener(int scale) {
  switch (scale) {
    case 1:
      return &WidenRow<1, SWAP>;
    case 2:
      return &WidenRow<2, SWAP>;
    case 3:
      return &WidenRow<3, SWAP>;
    case 4:
      return &WidenRow<4, SWAP>;
    default:
      return &WidenRow<0, SWAP>;
  }
}

}  // namespace

bool Presenter::Open(SDL_Window* window, std::string* error) {
  // SDL would put the window's surface on an OpenGL texture when it finds
  // OpenGL, which without a GPU means running Mesa's software rasterizer in
  // this process for every frame. The window system's own shared-memory
  // image costs only the copy. (SDL_FRAMEBUFFER_ACCELERATION in the
  // environment still decides.)
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  mWindow = window;
  mWidth = mHeight = -1;
  if (!SDL_GetWindowSurface(window)) {
    *error = SDL_GetError();
    mWindow = nullptr;
    return false;
  }
  return true;
}

void Presenter::Close() { mWindow = nullptr; }

bool Presenter::Blit(const uint32_t* rgba, SDL_Surface* target, const SDL_Rect& place) {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(rgba), W, H, 32, W * 4,
                                                          SDL_PIXELFORMAT_XBGR8888);
  if (!frame) return false;
  SDL_Rect to = place;
  const bool done = SDL_BlitScaled(frame, nullptr, target, &to) == 0;
  SDL_FreeSurface(frame);
  return done;
}

void Presenter::Show(const uint32_t* rgba, bool force) {
  if (!mWindow) return;
  // The surface is remade by SDL when the window's size changes.
  SDL_Surface* surface = SDL_GetWindowSurface(mWindow);
  if (!surface || surface->w <= 0 || surface->h <= 0) return;
  const bool relayout = force || surface->w != mWidth || surface->h != mHeight;
  if (relayout) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    mWidth = surface->w;
    mHeight = surface->h;
  }
  const int scale = std::min(surface->w / W, surface->h / H);
  SDL_Rect place;
  if (scale >= 1) {
    place = {(surface->w - W * scale) / 2, (surface->h - H * scale) / 2, W * scale, H * scale};
  } else {
    // Smaller than one frame: the largest picture of the same shape.
    const double fit = std::min(static_cast<double>(surface->w) / W, static_cast<double>(surface->h) / H);
    const int w = std::max(1, static_cast<int>(W * fit)), h = std::max(1, static_cast<int>(H * fit));
    place = {(surface->w - w) / 2, (surface->h - h) / 2, w, h};
  }

  const Uint32 format = surface->format->format;
  const bool direct = scale >= 1 && surface->format->BytesPerPixel == 4 &&
                      (format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888 ||
                       format == SDL_PIXELFORMAT_XBGR8888 || format == SDL_PIXELFORMAT_ABGR8888);
  if (direct) {
    const bool swap = format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
    const WidenFn widen = swap ? Widener<true>(scale) : Widener<false>(scale);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const size_t rowBytes = static_cast<size_t>(place.w) * 4;
    for (int y = 0; y < H; ++y) {
      auto* first = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(place.y + y * scale) * surface->pitch) +
                    place.x;
      widen(rgba + static_cast<size_t>(y) * W, first, scale);
      for (int k = 1; k < scale; ++k) {
        std::memcpy(reinterpret_cast<uint8_t*>(first) + static_cast<size_t>(k) * surface->pitch, first, rowBytes);
      }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else if (!Blit(rgba, surface, place)) {
    return;
  }
  if (relayout) {
    SDL_UpdateWindowSurface(mWindow);
  } else {
    SDL_UpdateWindowSurfaceRects(mWindow, &place, 1);
  }
}
