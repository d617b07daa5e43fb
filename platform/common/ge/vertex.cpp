// Vertex stage: reads vertices as their type describes them and assembles
// primitives for the rasterizer.
//
// A vertex holds, in this order and each only when its type bits ask for it:
// texture u, v (floats), colour (8888 word), normal x, y, z (floats, read
// past), position x, y, z (floats). Other field formats are not drawn: the
// draw is skipped. Vertices without colour take the material colour.
//
// In screen mode (GU_TRANSFORM_2D) positions are screen pixels and texture
// coordinates are texels. Otherwise vertices go through the matrices (see
// transform.cpp) first.
//
// Assembly: points one by one; lines in pairs; line strips joining each
// vertex to the next; triangles in threes; strips taking each vertex with the
// two before it; fans each pair of neighbours with the first vertex; sprites
// in pairs of opposite corners, with the colour of the second. A trailing
// vertex that does not complete a primitive is ignored. Two neighbouring
// triangles of a strip that form an axis-aligned rectangle with texture
// coordinates and colour that follow it go to the rectangle path, which
// covers exactly the same pixels.
#include <cstring>

#include "platform/gu.h"
#include "platform/common/ge/processor.h"
#include "platform/common/ge/raster.h"
#include "platform/common/ge/transform.h"

namespace ge {
namespace {

struct Reader {
  const uint8_t* base;
  int size = 0;
  int texture = -1, color = -1, position = 0;
  uint32_t material = 0xFFFFFFFF;

  ScreenVertex Read(int i) const {
    const uint8_t* p = base + static_cast<size_t>(i) * static_cast<size_t>(size);
    ScreenVertex v;
    if (texture >= 0) {
      std::memcpy(&v.u, p + texture, 4);
      std::memcpy(&v.v, p + texture + 4, 4);
    }
    if (color >= 0) {
      std::memcpy(&v.color, p + color, 4);
    } else {
      v.color = material;
    }
    std::memcpy(&v.x, p + position, 4);
    std::memcpy(&v.y, p + position + 4, 4);
    std::memcpy(&v.z, p + position + 8, 4);
    return v;
  }

  // Vertex i's screen row alone, for refusing what misses a band.
  float Y(int i) const {
    float y;
    std::memcpy(&y, base + static_cast<size_t>(i) * static_cast<size_t>(size) + position + 4, 4);
    return y;
  }
};

bool MakeReader(int vtype, const void* vertices, uint32_t material, Reader* r) {
  const int texture = vtype & 3;
  const int color = (vtype >> 2) & 7;
  const int normal = (vtype >> 5) & 3;
  const int position = (vtype >> 7) & 3;
  if ((texture != 0 && texture != 3) || (color != 0 && color != 7) || (normal != 0 && normal != 3) || position != 3) {
    return false;
  }
  // Weights, indices and morphing are not drawn.
  if (vtype & ((3 << 9) | (7 << 14) | (3 << 11) | (7 << 18))) return false;
  r->base = static_cast<const uint8_t*>(vertices);
  int offset = 0;
  if (texture) {
    r->texture = offset;
    offset += 8;
  }
  if (color) {
    r->color = offset;
    offset += 4;
  }
  if (normal) offset += 12;
  r->position = offset;
  r->size = offset + 12;
  r->material = material;
  return true;
}

// Vertices 0..3 of a strip, as TL, BL, TR, BR or TL, TR, BL, BR (any corner
// first): an axis-aligned rectangle whose u follows x and v follows y.
bool StripIsRect(const ScreenVertex* q, bool smooth) {
  const ScreenVertex &a = q[0], &b = q[1], &c = q[2], &d = q[3];
  // The two triangles' colours: interpolated, or each its last vertex's.
  const bool sameColor = smooth ? (a.color == b.color && b.color == c.color && c.color == d.color) : c.color == d.color;
  if (!sameColor) return false;
  if (a.x == b.x && c.x == d.x && a.y == c.y && b.y == d.y) {
    return a.u == b.u && c.u == d.u && a.v == c.v && b.v == d.v;
  }
  if (a.y == b.y && c.y == d.y && a.x == c.x && b.x == d.x) {
    return a.u == c.u && b.u == d.u && a.v == b.v && c.v == d.v;
  }
  return false;
}

ScreenVertex ReadVertex(const void* reader, int i) { return static_cast<const Reader*>(reader)->Read(i); }

void DrawScreen(const State& state, int prim, const Reader& r, int count, Pipeline& pipe) {
  Rasterizer raster(pipe, DrawClip(state), state.shadeModel != GU_FLAT);
  const bool smooth = state.shadeModel != GU_FLAT;
  switch (prim) {
    case GU_POINTS:
      for (int i = 0; i < count; ++i) raster.Point(r.Read(i));
      break;
    case GU_LINES:
      for (int i = 0; i + 1 < count; i += 2) raster.Line(r.Read(i), r.Read(i + 1));
      break;
    case GU_LINE_STRIP: {
      ScreenVertex prev = r.Read(0);
      for (int i = 1; i < count; ++i) {
        const ScreenVertex next = r.Read(i);
        raster.Line(prev, next);
        prev = next;
      }
      break;
    }
    case GU_TRIANGLES:
      for (int i = 0; i + 2 < count; i += 3) {
        if (!raster.Misses(r.Y(i), r.Y(i + 1), r.Y(i + 2))) raster.Triangle(r.Read(i), r.Read(i + 1), r.Read(i + 2));
      }
      break;
    case GU_TRIANGLE_STRIP: {
      ScreenVertex q[4];
      int i = 0;
      while (i + 2 < count) {
        q[0] = r.Read(i);
        q[1] = r.Read(i + 1);
        q[2] = r.Read(i + 2);
        if (i + 3 < count) {
          q[3] = r.Read(i + 3);
          if (StripIsRect(q, smooth)) {
            raster.Rect(q[0], q[3], q[3].color);
            i += 2;
            continue;
          }
          // With the next triangle, unless that one starts a rectangle.
          ScreenVertex next[4] = {q[1], q[2], q[3], q[3]};
          if (i + 4 < count) next[3] = r.Read(i + 4);
          if (i + 4 >= count || !StripIsRect(next, smooth)) {
            raster.TrianglePair(q[0], q[1], q[2], q[3]);
            i += 2;
            continue;
          }
        }
        raster.Triangle(q[0], q[1], q[2]);
        ++i;
      }
      break;
    }
    case GU_TRIANGLE_FAN: {
      const ScreenVertex centre = r.Read(0);
      if (count < 3) break;
      ScreenVertex prev = r.Read(1);
      for (int i = 2; i < count; ++i) {
        const ScreenVertex next = r.Read(i);
        raster.Triangle(centre, prev, next);
        prev = next;
      }
      break;
    }
    case GU_SPRITES:
      for (int i = 0; i + 1 < count; i += 2) {
        if (raster.Misses(r.Y(i), r.Y(i + 1))) continue;
        const ScreenVertex b = r.Read(i + 1);
        raster.Rect(r.Read(i), b, b.color);
      }
      break;
    default:
      break;
  }
}

// Whether no vertex lies within a pixel of rows [y0, y1) and the vertices do
// not lie both above and below them, so that the draw covers none of those
// rows (a band's quick refusal of a draw elsewhere). Stops at the first
// vertex near the rows, as most draws that are not refused have one.
bool OutsideRows(const Reader& r, int count, int y0, int y1) {
  const float top = static_cast<float>(y0) - 1.0f, bottom = static_cast<float>(y1) + 1.0f;
  bool above = false, below = false;
  for (int i = 0; i < count; ++i) {
    const float y = r.Y(i);
    if (y < top) {
      above = true;
    } else if (y > bottom) {
      below = true;
    } else {
      return false;  // near the rows, or NaN (drawn at 0)
    }
  }
  return !(above && below);
}

}  // namespace

int VertexBytes(int vtype) {
  Reader reader;
  return MakeReader(vtype, nullptr, 0, &reader) ? reader.size : 0;
}

void Draw(const State& state, int prim, int vtype, int count, const void* vertices) {
  if (count <= 0 || !vertices) return;
  Reader reader;
  if (!MakeReader(vtype, vertices, state.materialColor, &reader)) return;
  if ((vtype & GU_TRANSFORM_2D) && (state.bandTop > 0 || state.bandBottom < state.regionHeight)) {
    const ClipRect clip = DrawClip(state);
    if (clip.y0 >= clip.y1 || OutsideRows(reader, count, clip.y0, clip.y1)) return;
  }
  Pipeline pipe;
  PreparePipeline(state, reader.texture >= 0, &pipe);
  if (!pipe.frame) return;
  if (vtype & GU_TRANSFORM_2D) {
    DrawScreen(state, prim, reader, count, pipe);
  } else {
    DrawTransformed(state, prim, count, pipe, &ReadVertex, &reader);
  }
}

}  // namespace ge
