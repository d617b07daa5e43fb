/*
 * Reads and writes RGBA PNG files through libpng's simplified API, and compares a golden image
 * with an actual one. CompareImages reduces the two to a count of differing pixels, the largest
 * single-channel difference and a bounding box. MakeDiffPicture lays out golden, actual and a
 * red-on-grey mask side by side, which WritePng can then save.
 */
#include "tests/game/image_compare.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>

bool ReadPng(const std::string& path, RgbaImage* image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // The format is set after the header is read and before PNG_IMAGE_SIZE, so the buffer and the
  // decoded data are both 4 bytes per pixel.
  png.format = PNG_FORMAT_RGBA;
  image->width = static_cast<int>(png.width);
  image->height = static_cast<int>(png.height);
  image->pixels.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const RgbaImage& image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means tightly packed rows of width * 4 bytes.
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

ImageDifference CompareImages(const RgbaImage& golden, const RgbaImage& actual) {
  ImageDifference d;
  if (golden.width != actual.width || golden.height != actual.height) {
    // With differing sizes, every pixel of the larger area counts. For example, 480x272 against
    // 480x270 gives 130560 pixels and a box of (0, 0)-(479, 271).
    d.pixels = std::max(golden.width * golden.height, actual.width * actual.height);
    d.maxDelta = 255;
    d.x1 = std::max(golden.width, actual.width) - 1;
    d.y1 = std::max(golden.height, actual.height) - 1;
    return d;
  }
  // The box starts inverted so the min/max updates can only shrink x0/y0 and grow x1/y1.
  d.x0 = golden.width;
  d.y0 = golden.height;
  for (int y = 0; y < golden.height; y++) {
    for (int x = 0; x < golden.width; x++) {
      const size_t i = (static_cast<size_t>(y) * golden.width + x) * 4;
      int delta = 0;
      for (int c = 0; c < 4; c++)
        delta = std::max(delta, std::abs(golden.pixels[i + c] - actual.pixels[i + c]));
      if (delta == 0) continue;
      d.pixels++;
      d.maxDelta = std::max(d.maxDelta, delta);
      d.x0 = std::min(d.x0, x);
      d.y0 = std::min(d.y0, y);
      d.x1 = std::max(d.x1, x);
      d.y1 = std::max(d.y1, y);
    }
  }
  // With no difference, the box ends as (0, 0)-(-1, -1), an empty box.
  if (d.pixels == 0) d.x0 = d.y0 = 0;
  return d;
}

RgbaImage MakeDiffPicture(const RgbaImage& golden, const RgbaImage& actual) {
  const int w = std::max(golden.width, actual.width), h = std::max(golden.height, actual.height);
  RgbaImage out;
  out.width = w * 3;
  out.height = h;
  out.pixels.assign(static_cast<size_t>(out.width) * h * 4, 0);
  auto at = [](const RgbaImage& img, int x, int y) -> const uint8_t* {
    static const uint8_t none[4] = {0, 0, 0, 0};
    // Outside the smaller image, a pixel reads as transparent black.
    if (x >= img.width || y >= img.height) return none;
    return &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
  };
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      const uint8_t* g = at(golden, x, y);
      const uint8_t* a = at(actual, x, y);
      uint8_t* panel[3];
      for (int p = 0; p < 3; p++) panel[p] = &out.pixels[(static_cast<size_t>(y) * out.width + p * w + x) * 4];
      std::copy(g, g + 4, panel[0]);
      std::copy(a, a + 4, panel[1]);
      const bool same = std::equal(g, g + 4, a);
      // The sum (r+g+b)/12 is at most 63, so grey stays within 160..223; white gives 223.
      const uint8_t grey = static_cast<uint8_t>((g[0] + g[1] + g[2]) / 12 + 160);
      const uint8_t marked[4] = {255, 0, 0, 255};
      const uint8_t faded[4] = {grey, grey, grey, 255};
      std::copy(same ? faded : marked, (same ? faded : marked) + 4, panel[2]);
    }
  }
  return out;
}
