// Clipping: transformed triangles are cut against planes in clip space
// (Sutherland-Hodgman, one plane after another), so what reaches the
// rasterizer lies in front of the eye and inside a guard band:
//   near   z >= -w     anything behind it (w <= 0 included) would turn inside
//                      out when divided by w
//   far    z <= w      keeps depth within the buffer's range
//   sides  |x|, |y| <= GUARD * w
//                      keeps screen coordinates small (about 16 screens wide)
//                      without cutting anything near the screen itself; the
//                      rasterizer and scissor take care of the rest exactly.
// New corners interpolate position, texture coordinates and colour linearly
// in clip space, which is where they are linear. A triangle wholly inside
// all planes passes unchanged.
#include "platform/common/ge/clip.h"

namespace ge {
namespace {

constexpr double GUARD = 16.0;

// Signed distance of v to plane p (inside when >= 0).
double Distance(const ClipVertex& v, int p) {
  switch (p) {
    case 0:
      return v.z + v.w;  // near
    case 1:
      return v.w - v.z;  // far
    case 2:
      return GUARD * v.w + v.x;  // left
    case 3:
      return GUARD * v.w - v.x;  // right
    case 4:
      return GUARD * v.w + v.y;  // bottom
    default:
      return GUARD * v.w - v.y;  // top
  }
}

uint32_t LerpColor(uint32_t a, uint32_t b, double t) {
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const double ca = (a >> (8 * k)) & 0xFF, cb = (b >> (8 * k)) & 0xFF;
    long c = static_cast<long>(ca + (cb - ca) * t + 0.5);
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    out |= static_cast<uint32_t>(c) << (8 * k);
  }
  return out;
}

ClipVertex Between(const ClipVertex& a, const ClipVertex& b, double t) {
  ClipVertex r;
  r.x = a.x + (b.x - a.x) * t;
  r.y = a.y + (b.y - a.y) * t;
  r.z = a.z + (b.z - a.z) * t;
  r.w = a.w + (b.w - a.w) * t;
  r.u = a.u + (b.u - a.u) * t;
  r.v = a.v + (b.v - a.v) * t;
  r.color = LerpColor(a.color, b.color, t);
  return r;
}

}  // namespace

int ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, ClipVertex out[MAX_CLIPPED]) {
  ClipVertex buffers[2][MAX_CLIPPED];
  ClipVertex* in = buffers[0];
  ClipVertex* next = buffers[1];
  in[0] = a;
  in[1] = b;
  in[2] = c;
  int n = 3;
  for (int p = 0; p < 6 && n >= 3; ++p) {
    double d[MAX_CLIPPED];
    bool allInside = true;
    for (int i = 0; i < n; ++i) {
      d[i] = Distance(in[i], p);
      // NaN coordinates count as outside, so they never reach the screen.
      if (!(d[i] >= 0)) allInside = false;
    }
    if (allInside) continue;
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      const bool inI = d[i] >= 0, inJ = d[j] >= 0;
      if (inI) next[m++] = in[i];
      if (inI != inJ && m < MAX_CLIPPED) {
        const double t = d[i] / (d[i] - d[j]);
        if (t == t) next[m++] = Between(in[i], in[j], t);
      }
    }
    n = m;
    ClipVertex* swap = in;
    in = next;
    next = swap;
  }
  if (n < 3) return 0;
  for (int i = 0; i < n; ++i) out[i] = in[i];
  return n;
}

}  // namespace ge
