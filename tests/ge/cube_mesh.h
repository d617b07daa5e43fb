// A cube of 12 triangles, 2 units wide around the origin, texture corners
// 0..1 on every face. Each face is counter-clockwise seen from outside with
// y up: clockwise on the screen, the renderer's front faces. Header-only and
// needing nothing but the renderer's triangle type, so the 3D benchmark draws
// the same cube as the tests.
#pragma once

#include <vector>

#include "engine/graphics/KRenderer.h"

inline std::vector<KTriangle3D> Cube() {
  const float p[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
  std::vector<KTriangle3D> out;
  for (const auto& f : faces) {
    for (const int* tri : halves) {
      KTriangle3D t;
      for (int k = 0; k < 3; ++k) {
        const int corner = tri[k];
        t.v[k] = {uv[corner][0], uv[corner][1], p[f[corner]][0], p[f[corner]][1], p[f[corner]][2]};
      }
      out.push_back(t);
    }
  }
  return out;
}
