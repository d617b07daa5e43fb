// The rasterizer's input: vertices already in screen pixels.
#pragma once

#include <cstdint>

#include "platform/common/ge/pixel.h"
#include "platform/common/ge/state.h"

namespace ge {

struct ScreenVertex {
  float x = 0, y = 0;  // screen pixels
  float z = 0;         // depth, 0..65535 (3D)
  float u = 0, v = 0;  // texels
  float w = 1;         // clip w, for perspective-correct texturing (3D)
  uint32_t color = 0xFFFFFFFF;
};

class Rasterizer {
 public:
  // `smooth`: colours are interpolated (sceGuShadeModel); otherwise a
  // primitive takes the colour of its last vertex.
  Rasterizer(Pipeline& pipe, const ClipRect& clip, bool smooth) : mPipe(pipe), mClip(clip), mSmooth(smooth) {}

  void Triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c);
  // Triangles (a, b, c) and (b, c, d), as a strip has them: the pixels of
  // drawing one after the other.
  void TrianglePair(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ScreenVertex& d);
  // An axis-aligned rectangle between two opposite corners; texture
  // coordinates run linearly from corner to corner. Used for sprites and for
  // two-triangle strips that cover exactly such a rectangle.
  void Rect(const ScreenVertex& a, const ScreenVertex& b, uint32_t color);
  void Line(const ScreenVertex& a, const ScreenVertex& b);
  void Point(const ScreenVertex& a);

 private:
  Pipeline& mPipe;
  ClipRect mClip;
  bool mSmooth;
};

}  // namespace ge
