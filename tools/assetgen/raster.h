// A small supersampling rasterizer for the game's pictures. A picture is a
// function from a point (pixel units, y down, pixel centres at .5) to a
// colour; Render averages it over a grid of points inside each pixel, so
// shapes tested as hard in/out get smooth edges. Everything is deterministic:
// the same build gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

// A colour with premultiplied alpha, each part 0 to 1.
struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

// An opaque colour from 0xRRGGBB, optionally made translucent.
Rgba Hex(uint32_t rgb, float alpha = 1.0f);
Rgba Lerp(const Rgba& a, const Rgba& b, float t);
Rgba Scale(const Rgba& c, float k);  // scales every part, alpha included
// Lightens (k > 0, towards white) or darkens (k < 0, towards black), keeping alpha.
Rgba Shade(const Rgba& c, float k);
// Paints src over dst.
void Over(Rgba& dst, const Rgba& src);
// Paints src over dst with the given coverage (0 to 1).
void Over(Rgba& dst, const Rgba& src, float coverage);

float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

// Signed distances (negative inside).
float CircleDistance(float x, float y, float cx, float cy, float radius);
float EllipseDistance(float x, float y, float cx, float cy, float rx, float ry);  // approximate
float RoundBoxDistance(float x, float y, float x0, float y0, float x1, float y1, float radius);
float SegmentDistance(float x, float y, float ax, float ay, float bx, float by);
bool InTriangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy);

// Smooth value noise in 0..1 on a lattice of the given cell size; with
// periodX > 0 it repeats every periodX pixels (periodX a multiple of cell).
float ValueNoise(float x, float y, float cell, uint32_t seed, float periodX = 0);

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, row by row
};

using Scene = std::function<Rgba(float x, float y)>;

// samples x samples points per pixel.
Image Render(int width, int height, int samples, const Scene& scene);

bool WritePng(const std::string& path, const Image& image, std::string* error);

}  // namespace assetgen
