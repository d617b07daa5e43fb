// Clipping of transformed triangles.
#pragma once

#include <cstdint>

namespace ge {

struct ClipVertex {
  double x = 0, y = 0, z = 0, w = 1;  // clip space
  double u = 0, v = 0;                // texels
  uint32_t color = 0xFFFFFFFF;
};

// A triangle cut by six planes grows by at most six corners.
constexpr int MAX_CLIPPED = 9;

// Clips triangle a, b, c to the near and far planes and to a guard band
// around the screen; writes the resulting convex polygon (same corner order)
// to out and returns its corner count (0 when nothing is left).
int ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, ClipVertex out[MAX_CLIPPED]);

}  // namespace ge
