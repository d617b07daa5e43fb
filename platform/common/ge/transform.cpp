// Vertex transform and the assembly of transformed primitives.
//
// A vertex in model space goes through the model, view and projection
// matrices to clip space (x, y, z, w), the projection being the usual one
// where the visible volume is -w <= x, y, z <= w (near plane at z = -w).
// Triangles are then clipped (clip.cpp), divided by w and mapped to the
// screen by the viewport and offset:
//   screen x = viewport cx + (x / w) * width / 2 - offset x
//   screen y = viewport cy - (y / w) * height / 2 - offset y   (y grows down)
//   depth    = (near + far) / 2 + (z / w) * (far - near) / 2  (sceGuDepthRange)
// so with the renderer's set-up the screen is 480 x 272 around (240, 136) and
// depth runs from 65535 at the near plane to 0 at the far one.
//
// Texture coordinates are scaled and offset (sceGuTexScale, sceGuTexOffset)
// and count in whole textures: u = 1 is the texture's width. They are
// interpolated with perspective (u/w, v/w and 1/w across the screen).
//
// Faces: a triangle whose corners run clockwise on the screen faces the
// viewer when the front face is GU_CW (counter-clockwise for GU_CCW); with
// GU_CULL_FACE on, triangles facing away are not drawn. Strips alternate
// their corner order as usual, so all their triangles share one facing.
// Points, lines and sprites are transformed too, without clipping: those with
// a point behind the near plane are not drawn.
#include "platform/common/ge/transform.h"

#include <cmath>

#include "platform/gu.h"
#include "platform/common/ge/clip.h"

namespace ge {
namespace {

// r = a x b, column-major 4 x 4.
void Multiply(const float* a, const float* b, float* r) {
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a[k * 4 + row]) * b[c * 4 + k];
      r[c * 4 + row] = static_cast<float>(sum);
    }
  }
}

struct Transformer {
  const State& state;
  float mvp[16];
  int texWidth = 1, texHeight = 1;
  bool cull = false;
  bool frontClockwise = true;

  explicit Transformer(const State& s) : state(s) {
    float viewModel[16];
    Multiply(s.matrix[MATRIX_VIEW], s.matrix[MATRIX_MODEL], viewModel);
    Multiply(s.matrix[MATRIX_PROJECTION], viewModel, mvp);
    if (s.texture.usable) {
      texWidth = s.texture.width;
      texHeight = s.texture.height;
    }
    cull = s.IsEnabled(GU_CULL_FACE);
    frontClockwise = s.frontFace == GU_CW;
  }

  ClipVertex ToClip(const ScreenVertex& v) const {
    ClipVertex c;
    const double x = v.x, y = v.y, z = v.z;
    c.x = mvp[0] * x + mvp[4] * y + mvp[8] * z + mvp[12];
    c.y = mvp[1] * x + mvp[5] * y + mvp[9] * z + mvp[13];
    c.z = mvp[2] * x + mvp[6] * y + mvp[10] * z + mvp[14];
    c.w = mvp[3] * x + mvp[7] * y + mvp[11] * z + mvp[15];
    c.u = (v.u * static_cast<double>(state.texScaleU) + state.texOffsetU) * texWidth;
    c.v = (v.v * static_cast<double>(state.texScaleV) + state.texOffsetV) * texHeight;
    c.color = v.color;
    return c;
  }

  ScreenVertex ToScreen(const ClipVertex& c) const {
    // Clipping leaves w >= 0; a corner exactly on the eye has nothing left to show.
    const double inv = 1.0 / (c.w > 1e-12 ? c.w : 1e-12);
    ScreenVertex s;
    s.x = static_cast<float>(state.viewportCx + c.x * inv * (state.viewportW * 0.5) - state.offsetX);
    s.y = static_cast<float>(state.viewportCy - c.y * inv * (state.viewportH * 0.5) - state.offsetY);
    const double nearZ = state.depthNear, farZ = state.depthFar;
    s.z = static_cast<float>((nearZ + farZ) * 0.5 + c.z * inv * (farZ - nearZ) * 0.5);
    s.u = static_cast<float>(c.u);
    s.v = static_cast<float>(c.v);
    s.w = static_cast<float>(c.w);
    s.color = c.color;
    return s;
  }

  // Clips, culls and draws one triangle.
  void Triangle(Rasterizer& raster, const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) const {
    ClipVertex polygon[MAX_CLIPPED];
    const int n = ClipTriangle(a, b, c, polygon);
    if (n < 3) return;
    ScreenVertex s[MAX_CLIPPED];
    for (int i = 0; i < n; ++i) s[i] = ToScreen(polygon[i]);
    if (cull) {
      // Twice the signed area on the screen (y down): positive is clockwise.
      double area = 0;
      for (int i = 0; i < n; ++i) {
        const ScreenVertex& p = s[i];
        const ScreenVertex& q = s[(i + 1) % n];
        area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
      }
      const bool clockwise = area > 0;
      if (clockwise != frontClockwise) return;
    }
    for (int i = 1; i + 1 < n; ++i) raster.Triangle(s[0], s[i], s[i + 1]);
  }

  bool Visible(const ClipVertex& v) const { return v.z >= -v.w && v.w > 0; }
};

}  // namespace

void DrawTransformed(const State& state, int prim, int count, Pipeline& pipe, VertexFetch fetch, const void* context) {
  const Transformer t(state);
  pipe.perspective = pipe.textured;
  Rasterizer raster(pipe, DrawClip(state), state.shadeModel != GU_FLAT);
  auto at = [&](int i) { return t.ToClip(fetch(context, i)); };
  switch (prim) {
    case GU_TRIANGLES:
      for (int i = 0; i + 2 < count; i += 3) t.Triangle(raster, at(i), at(i + 1), at(i + 2));
      break;
    case GU_TRIANGLE_STRIP: {
      if (count < 3) break;
      ClipVertex p0 = at(0), p1 = at(1);
      for (int i = 2; i < count; ++i) {
        const ClipVertex p2 = at(i);
        // Every other triangle of a strip is wound the other way round.
        if (i % 2 == 0) {
          t.Triangle(raster, p0, p1, p2);
        } else {
          t.Triangle(raster, p1, p0, p2);
        }
        p0 = p1;
        p1 = p2;
      }
      break;
    }
    case GU_TRIANGLE_FAN: {
      if (count < 3) break;
      const ClipVertex centre = at(0);
      ClipVertex prev = at(1);
      for (int i = 2; i < count; ++i) {
        const ClipVertex next = at(i);
        t.Triangle(raster, centre, prev, next);
        prev = next;
      }
      break;
    }
    case GU_POINTS:
      for (int i = 0; i < count; ++i) {
        const ClipVertex v = at(i);
        if (t.Visible(v)) raster.Point(t.ToScreen(v));
      }
      break;
    case GU_LINES:
    case GU_LINE_STRIP: {
      const int step = prim == GU_LINES ? 2 : 1;
      for (int i = 0; i + 1 < count; i += step) {
        const ClipVertex a = at(i), b = at(i + 1);
        if (t.Visible(a) && t.Visible(b)) raster.Line(t.ToScreen(a), t.ToScreen(b));
      }
      break;
    }
    case GU_SPRITES:
      for (int i = 0; i + 1 < count; i += 2) {
        const ClipVertex a = at(i), b = at(i + 1);
        if (!t.Visible(a) || !t.Visible(b)) continue;
        const ScreenVertex sb = t.ToScreen(b);
        pipe.perspective = false;  // a sprite's texture runs straight across
        raster.Rect(t.ToScreen(a), sb, sb.color);
        pipe.perspective = pipe.textured;
      }
      break;
    default:
      break;
  }
}

}  // namespace ge
