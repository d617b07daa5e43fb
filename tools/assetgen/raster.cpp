/*
 * Implements colour arithmetic on premultiplied Rgba, signed distances and a point-in-triangle
 * test, seeded value noise, the supersampling Render loop and PNG output. A scene builds each
 * colour by stacking Over calls on shapes tested with the distance helpers. Render calls the scene
 * at samples × samples points per pixel, averages the premultiplied sums and converts them to
 * straight-alpha bytes. WritePng opens the file and hands it to EncodePng, which keeps libpng's
 * setjmp error path in a frame of its own.
 */
#include "tools/assetgen/raster.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace assetgen {

// Each channel is multiplied by alpha, so the result is premultiplied: Hex(0xFF0000, 0.5f) gives r
// 0.5, g 0, b 0, a 0.5.
Rgba Hex(uint32_t rgb, float alpha) {
  Rgba c;
  c.r = ((rgb >> 16) & 0xFF) / 255.0f * alpha;
  c.g = ((rgb >> 8) & 0xFF) / 255.0f * alpha;
  c.b = (rgb & 0xFF) / 255.0f * alpha;
  c.a = alpha;
  return c;
}

Rgba Lerp(const Rgba& a, const Rgba& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Rgba Scale(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a * k}; }

// Lightening moves each channel towards c.a rather than 1, which is white in premultiplied terms,
// so a translucent colour stays valid. k = 1 gives white at the same alpha and k = -1 gives black.
Rgba Shade(const Rgba& c, float k) {
  if (k >= 0) return {c.r + (c.a - c.r) * k, c.g + (c.a - c.g) * k, c.b + (c.a - c.b) * k, c.a};
  return {c.r * (1 + k), c.g * (1 + k), c.b * (1 + k), c.a};
}

// Source-over on premultiplied values: dst keeps 1 - src.a of itself, so an opaque src replaces
// dst entirely.
void Over(Rgba& dst, const Rgba& src) {
  const float keep = 1.0f - src.a;
  dst = {src.r + dst.r * keep, src.g + dst.g * keep, src.b + dst.b * keep, src.a + dst.a * keep};
}

// Coverage above 1 is capped, and zero or negative coverage leaves dst untouched. The whole
// colour, alpha included, is scaled before compositing.
void Over(Rgba& dst, const Rgba& src, float coverage) {
  if (coverage <= 0) return;
  Over(dst, Scale(src, std::min(coverage, 1.0f)));
}

float Clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

float SmoothStep(float edge0, float edge1, float v) {
  const float t = Clamp01((v - edge0) / (edge1 - edge0));
  return t * t * (3 - 2 * t);
}

float CircleDistance(float x, float y, float cx, float cy, float radius) {
  return std::hypot(x - cx, y - cy) - radius;
}

float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry) {
  // Distance in the ellipse's normalised space, scaled back by the smaller radius.
  const float nx = (x - cx) / rx, ny = (y - cy) / ry;
  // The value is 0 exactly on the boundary and negative exactly inside, so in/out tests are right.
  // Only the size of the distance away from the edge is approximate.
  return (std::hypot(nx, ny) - 1.0f) * std::min(rx, ry);
}

float RoundBoxDistance(float x, float y, float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  const float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
  // The box is first shrunk by radius. qx and qy say how far the point lies beyond each shrunk
  // half-extent; when the point is inside both, the larger of the two is minus the distance to the
  // nearest edge. Subtracting radius again rounds the corners.
  const float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The point is projected onto the segment, with t clamped to 0..1 so the nearest point stays
// between the ends. A zero-length segment falls back to the distance from a. The result is never
// negative, so callers compare it with a half thickness.
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by) {
  const float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  const float t = len2 > 0 ? Clamp01((px * dx + py * dy) / len2) : 0;
  return std::hypot(px - dx * t, py - dy * t);
}

// Each d is a cross product telling which side of one edge the point lies on. The point counts as
// inside unless two signs disagree, so points on an edge are inside and the winding order does not
// matter.
bool InTriangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
  const float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
  const float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
  const float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
  const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

namespace {

// Hashes the seed and lattice coordinates to a value in 0..1 with 24 bits of resolution. The same
// inputs always give the same value.
float Lattice(int ix, int iy, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B1u ^ static_cast<uint32_t>(ix) * 0x85EBCA77u ^
               static_cast<uint32_t>(iy) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

}  // namespace

// Bilinear blend of the four surrounding lattice values, weighted by smoothstep so the noise has
// no creases at cell borders.
float ValueNoise(float x, float y, float cell, uint32_t seed, float periodX) {
  const float fx = x / cell, fy = y / cell;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float tx = fx - x0, ty = fy - y0;
  const int period = periodX > 0 ? static_cast<int>(std::lround(periodX / cell)) : 0;
  // periodX is rounded to a whole number of cells, and x indices are wrapped into 0..period-1,
  // with the double modulo handling negatives. Then x and x + periodX read the same corners:
  // HURT_WIDTH 82 with cell 8.2 gives period 10.
  auto wrap = [period](int i) { return period > 0 ? ((i % period) + period) % period : i; };
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = Lattice(wrap(x0), y0, seed), b = Lattice(wrap(x0 + 1), y0, seed);
  const float c = Lattice(wrap(x0), y0 + 1, seed), d = Lattice(wrap(x0 + 1), y0 + 1, seed);
  const float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
  return top + (bottom - top) * sy;
}

Image Render(int width, int height, int samples, const Scene& scene) {
  Image image;
  image.width = width;
  image.height = height;
  // Four bytes per pixel; the size_t product keeps large sizes from overflowing int.
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  const float weight = 1.0f / (samples * samples);
  for (int py = 0; py < height; py++) {
    for (int px = 0; px < width; px++) {
      Rgba sum;
      for (int sy = 0; sy < samples; sy++) {
        for (int sx = 0; sx < samples; sx++) {
          // Samples sit at the centres of a regular sub-grid. With samples 8, the offsets are
          // 0.0625, 0.1875 and so on up to 0.9375.
          const Rgba c = scene(px + (sx + 0.5f) / samples, py + (sy + 0.5f) / samples);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
          sum.a += c.a;
        }
      }
      uint8_t* out = &image.rgba[(static_cast<size_t>(py) * width + px) * 4];
      const float a = sum.a * weight;
      // The averages are still premultiplied, so each channel is divided by the average alpha to
      // give the straight-alpha bytes that Image stores. For example, a pixel half covered by
      // opaque red averages r 0.5 and a 0.5, and is written as 255, 0, 0, 128.
      auto channel = [a](float premultiplied) {
        const float straight = a > 0 ? premultiplied / a : 0.0f;
        return static_cast<uint8_t>(std::lround(Clamp01(straight) * 255.0f));
      };
      out[0] = channel(sum.r * weight);
      out[1] = channel(sum.g * weight);
      out[2] = channel(sum.b * weight);
      out[3] = static_cast<uint8_t>(std::lround(Clamp01(a) * 255.0f));
      // Fully clear pixels carry no colour, so the file compresses and compares cleanly.
      if (out[3] == 0) out[0] = out[1] = out[2] = 0;
    }
  }
  return image;
}

// Encodes the image into an open file. Kept apart from WritePng so that no
// object with a destructor lives in the frame that libpng may longjmp out of.
static bool EncodePng(FILE* file, const Image& image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp returns nonzero when a later libpng call fails and jumps back here. That path and a
  // failed allocation both end in png_destroy_write_struct and return false.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  // Rows are written as stored: 8-bit straight-alpha RGBA, not interlaced.
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < image.height; y++)
    png_write_row(png, &image.rgba[static_cast<size_t>(y) * image.width * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + path;
    return false;
  }
  // On an encoding failure the file is closed but stays on disk, partly written.
  if (!EncodePng(file, image)) {
    std::fclose(file);
    *error = "cannot write " + path;
    return false;
  }
  // fclose can fail while flushing buffered data, so its result is checked as a separate error.
  if (std::fclose(file) != 0) {
    *error = "cannot finish " + path;
    return false;
  }
  return true;
}

}  // namespace assetgen
