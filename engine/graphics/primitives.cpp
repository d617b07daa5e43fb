// Untextured primitives in screen pixels: points, lines, rectangles, polygons,
// circles and rounded rectangles.
//
// Every primitive is one draw whose vertices live in the display list:
// texturing is switched off for the draw and on again after it, so the next
// quad draws textured. Angles are degrees turned into radians with
// 0.017453292; a point at angle a around (cx, cy) is (cx + r cos a,
// cy + r sin a), so with y growing downward angles run clockwise and 270
// degrees is straight up. Circles use 180 rim points every 2 degrees from 359
// down to 1; the odd degrees keep a rim point off the axes.
#include <cmath>

#include "engine/graphics/KRenderer.h"
#include "platform/gu.h"

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr float RADIANS_TO_DEGREES = 57.29578f;
constexpr int COLOR_VERTEX_TYPE = GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;
constexpr int CIRCLE_RIM_POINTS = 180;
// More vertices than this could never fit in the 1 MiB display list; larger
// counts are not drawn (and cannot overflow the byte count).
constexpr int MAX_VERTICES = (1 << 20) / static_cast<int>(sizeof(KColorVertex));

inline void Put(KColorVertex* v, float x, float y, PixelColor color) {
  v->color = color;
  v->x = x;
  v->y = y;
  v->z = 0.0f;
}

// The rim point at `degrees` around (cx, cy).
inline void PutRim(KColorVertex* v, float cx, float cy, float radius, float degrees, PixelColor color) {
  const float a = degrees * DEGREES_TO_RADIANS;
  Put(v, cx + radius * std::cos(a), cy + radius * std::sin(a), color);
}

}  // namespace

KColorVertex* KRenderer::PrimitiveVertices(int count) {
  if (!DrawingAllowed()) return nullptr;
  if (count < 1 || count > MAX_VERTICES) return nullptr;
  return static_cast<KColorVertex*>(sceGuGetMemory(count * static_cast<int>(sizeof(KColorVertex))));
}

void KRenderer::DrawPrimitive(int primitive, const KColorVertex* vertices, int count) {
  sceGuDisable(GU_TEXTURE_2D);
  sceGuShadeModel(GU_SMOOTH);
  sceGuAmbientColor(0xFFFFFFFF);
  sceGuDrawArray(primitive, COLOR_VERTEX_TYPE, count, nullptr, vertices);
  sceGuEnable(GU_TEXTURE_2D);
}

void KRenderer::PlotPixel(float x, float y, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(1);
  if (!v) return;
  Put(v, x, y, color);
  DrawPrimitive(GU_POINTS, v, 1);
}

void KRenderer::PlotPixels(const float* xs, const float* ys, int count, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(count);
  if (!v) return;
  for (int i = 0; i < count; ++i) Put(&v[i], xs[i], ys[i], color);
  DrawPrimitive(GU_POINTS, v, count);
}

void KRenderer::DrawLine(float x1, float y1, float x2, float y2, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(2);
  if (!v) return;
  Put(&v[0], x1, y1, color);
  Put(&v[1], x2, y2, color);
  DrawPrimitive(GU_LINES, v, 2);
}

void KRenderer::DrawThickLine(float x1, float y1, float x2, float y2, float halfWidth, PixelColor color) {
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  if (dx == 0.0f && dy == 0.0f) return;
  const double length = std::sqrt(double{dx} * dx + double{dy} * dy);
  // (ox, -oy) is the line's normal scaled to halfWidth.
  const float ox = static_cast<float>(dy * halfWidth / length);
  const float oy = static_cast<float>(dx * halfWidth / length);
  const float xs[4] = {x1 + ox, x1 - ox, x2 - ox, x2 + ox};
  const float ys[4] = {y1 - oy, y1 + oy, y2 + oy, y2 - oy};
  FillPolygon(xs, ys, 4, color);
}

void KRenderer::DrawRect(float x, float y, float width, float height, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(5);
  if (!v) return;
  Put(&v[0], x, y, color);
  Put(&v[1], x, y + height, color);
  Put(&v[2], x + width, y + height, color);
  Put(&v[3], x + width, y, color);
  Put(&v[4], x, y, color);
  DrawPrimitive(GU_LINE_STRIP, v, 5);
}

void KRenderer::FillRect(float x, float y, float width, float height, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(2);
  if (!v) return;
  Put(&v[0], x, y, color);
  Put(&v[1], x + width, y + height, color);
  DrawPrimitive(GU_SPRITES, v, 2);
}

void KRenderer::FillGradientRect(float x, float y, float width, float height, const PixelColor colors[4]) {
  KColorVertex* v = PrimitiveVertices(4);
  if (!v) return;
  // colors: top-left, bottom-left, bottom-right, top-right; the strip runs
  // top-left, bottom-left, top-right, bottom-right like a quad strip.
  Put(&v[0], x, y, colors[0]);
  Put(&v[1], x, y + height, colors[1]);
  Put(&v[2], x + width, y, colors[3]);
  Put(&v[3], x + width, y + height, colors[2]);
  DrawPrimitive(GU_TRIANGLE_STRIP, v, 4);
}

void KRenderer::DrawPolygon(const float* xs, const float* ys, int count, PixelColor color) {
  if (count < 1 || count >= MAX_VERTICES) return;
  KColorVertex* v = PrimitiveVertices(count + 1);
  if (!v) return;
  for (int i = 0; i < count; ++i) Put(&v[i], xs[i], ys[i], color);
  Put(&v[count], xs[0], ys[0], color);
  DrawPrimitive(GU_LINE_STRIP, v, count + 1);
}

void KRenderer::FillPolygon(const float* xs, const float* ys, int count, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(count);
  if (!v) return;
  for (int i = 0; i < count; ++i) Put(&v[i], xs[i], ys[i], color);
  DrawPrimitive(GU_TRIANGLE_FAN, v, count);
}

namespace {

// The count rim points of a regular polygon and the closing one, as given to
// both the filled and the outlined form. Each corner sits on a whole degree:
// the running angle is truncated toward zero.
void PutRegularRim(KColorVertex* v, float x, float y, float size, float angle, int count, PixelColor color) {
  const float radius = size * 0.5f;
  const float step = 360.0f / static_cast<float>(count);
  const float first = angle * RADIANS_TO_DEGREES;
  float a = first;
  for (int k = 0; k < count; ++k) {
    PutRim(&v[k], x, y, radius, std::trunc(a), color);
    a -= step;
    if (a < 0.0f) a += 360.0f;
  }
  PutRim(&v[count], x, y, radius, std::trunc(first), color);
}

}  // namespace

void KRenderer::DrawRegularPolygon(float x, float y, float size, float angle, int count, PixelColor color) {
  if (count < 1 || count >= MAX_VERTICES) return;
  KColorVertex* v = PrimitiveVertices(count + 1);
  if (!v) return;
  PutRegularRim(v, x, y, size, angle, count, color);
  DrawPrimitive(GU_LINE_STRIP, v, count + 1);
}

void KRenderer::FillRegularPolygon(float x, float y, float size, float angle, int count, PixelColor color) {
  if (count < 1 || count > MAX_VERTICES - 2) return;
  KColorVertex* v = PrimitiveVertices(count + 2);
  if (!v) return;
  Put(&v[0], x, y, color);
  PutRegularRim(v + 1, x, y, size, angle, count, color);
  DrawPrimitive(GU_TRIANGLE_FAN, v, count + 2);
}

void KRenderer::DrawCircle(float x, float y, float radius, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(CIRCLE_RIM_POINTS + 1);
  if (!v) return;
  for (int k = 0; k < CIRCLE_RIM_POINTS; ++k) {
    PutRim(&v[k], x, y, radius, static_cast<float>(359 - 2 * k), color);
  }
  v[CIRCLE_RIM_POINTS] = v[0];
  DrawPrimitive(GU_LINE_STRIP, v, CIRCLE_RIM_POINTS + 1);
}

void KRenderer::FillCircle(float x, float y, float radius, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(CIRCLE_RIM_POINTS + 2);
  if (!v) return;
  Put(&v[0], x, y, color);
  for (int k = 0; k < CIRCLE_RIM_POINTS; ++k) {
    PutRim(&v[1 + k], x, y, radius, static_cast<float>(359 - 2 * k), color);
  }
  v[CIRCLE_RIM_POINTS + 1] = v[1];
  DrawPrimitive(GU_TRIANGLE_FAN, v, CIRCLE_RIM_POINTS + 2);
}

void KRenderer::FillRoundRect(float x, float y, float width, float height, float radius, PixelColor color) {
  KColorVertex* v = PrimitiveVertices(CIRCLE_RIM_POINTS + 2);
  if (!v) return;
  const float r = radius;
  // The corner circles sit outside the given box: the shape spans
  // x .. x + width + 2r and y .. y + height + 2r.
  const float leftX = x + r;
  const float rightX = x + width + r;
  const float topY = y + r;
  const float bottomY = y + height + r;
  Put(&v[0], rightX, topY, color);
  for (int k = 0; k < CIRCLE_RIM_POINTS; ++k) {
    const int degrees = 359 - 2 * k;
    float cx = rightX;
    float cy = bottomY;  // 89 .. 1: bottom-right
    if (degrees > 270) {
      cy = topY;  // top-right
    } else if (degrees > 180) {
      cx = leftX;  // top-left
      cy = topY;
    } else if (degrees > 90) {
      cx = leftX;  // bottom-left
    }
    PutRim(&v[1 + k], cx, cy, r, static_cast<float>(degrees), color);
  }
  v[CIRCLE_RIM_POINTS + 1] = v[1];
  DrawPrimitive(GU_TRIANGLE_FAN, v, CIRCLE_RIM_POINTS + 2);
}

void KRenderer::FillRoundRectLines(float x, float y, float width, float height, float radius, PixelColor color) {
  const double r = radius;
  const double h = height;
  for (double g = 0.0; g < h; g += 1.0) {
    double inset = 0.0;
    if (g < r) {
      inset = r - std::sqrt(r * r - (r - g) * (r - g));
    } else if (g > h - r) {
      const double below = g - (h - r);
      inset = r - std::sqrt(r * r - below * below);
    }
    const float left = static_cast<float>(x + inset);
    const float right = static_cast<float>(x + width - inset);
    const float row = y + static_cast<float>(g);
    DrawLine(left, row, right, row, color);
  }
}
