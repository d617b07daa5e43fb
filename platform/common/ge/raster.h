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
  Rasterizer(Pipeline& pipe, const ClipRect& clip, bool smooth)
      : mPipe(pipe),
        mClip(clip),
        mSmooth(smooth),
        mTop(static_cast<float>(clip.y0)),
        mBottom(static_cast<float>(clip.y1)) {}

  // Whether a primitive whose vertices lie at these heights surely covers no
  // row of the clip rectangle: all of them above its first row or all at or
  // below its end. Every primitive covers only rows between its vertices'
  // (a triangle's or rectangle's pixel centres lie inside it, a line's or
  // point's pixels contain its points), so a band refuses one elsewhere
  // before any set-up. A NaN height, drawn at 0, is never refused here.
  bool Misses(float ya, float yb) const { return (ya < mTop && yb < mTop) || (ya >= mBottom && yb >= mBottom); }
  bool Misses(float ya, float yb, float yc) const {
    return (ya < mTop && yb < mTop && yc < mTop) || (ya >= mBottom && yb >= mBottom && yc >= mBottom);
  }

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
  // Rect's rows [rowFirst, rowEnd) of columns [colFirst, colEnd) through
  // `rows`: u at the first column's centre stepping du, and the texture rows
  // of `batch` rows from `row` on from texRowsAt(row, batch, out).
  template <class TexRowsAt>
  void NearestRects(NearestRowsFn rows, int64_t colFirst, int64_t colEnd, int64_t rowFirst, int64_t rowEnd, int64_t u,
                    int64_t du, TexRowsAt texRowsAt);

  Pipeline& mPipe;
  ClipRect mClip;
  bool mSmooth;
  float mTop, mBottom;  // the clip rectangle's rows [y0, y1)
};

}  // namespace ge
