// Shared by the graphics tests: a freshly set-up renderer per test, the shown
// frame read back from video memory, and a PNG reader for screenshots.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "engine/graphics/vram.h"
#include "platform/display.h"

// Each test gets a renderer made afresh over an empty video memory.
class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KRenderer::Destroy();
    VramResetForTests();
    mRenderer = KRenderer::GetInstance();
    ASSERT_NE(mRenderer, nullptr);
  }
  void TearDown() override {
    KRenderer::Destroy();
    VramResetForTests();
  }
  KRenderer* mRenderer = nullptr;
};

// The frame the display shows, as PixelColor words (format 3, stride 512).
struct ShownFrame {
  const uint32_t* pixels = nullptr;
  int stride = 0;
  int format = -1;

  static ShownFrame Get() {
    ShownFrame frame;
    void* top = nullptr;
    sceDisplayGetFrameBuf(&top, &frame.stride, &frame.format, PSP_DISPLAY_SETBUF_IMMEDIATE);
    frame.pixels = static_cast<const uint32_t*>(top);
    return frame;
  }
  uint32_t At(int x, int y) const { return pixels[y * stride + x]; }
};

// A decoded PNG: rows of 3 (RGB) or 4 (RGBA) bytes per pixel.
struct DecodedPng {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int colorType = -1, bitDepth = 0;
  std::vector<uint8_t> pixels;

  const uint8_t* At(int x, int y) const {
    const int channels = colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
    return &pixels[(size_t(y) * width + x) * channels];
  }
};

// Fills *out from an open PNG stream; false on any libpng error.
inline bool ReadPngStream(std::FILE* file, png_structp png, png_infop info, DecodedPng* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  out->colorType = png_get_color_type(png, info);
  out->bitDepth = png_get_bit_depth(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  out->pixels.resize(rowBytes * out->height);
  for (uint32_t y = 0; y < out->height; ++y) png_read_row(png, &out->pixels[y * rowBytes], nullptr);
  png_read_end(png, nullptr);
  return true;
}

inline DecodedPng ReadPngFile(const std::string& path) {
  DecodedPng out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  out.ok = png && info && ReadPngStream(file, png, info, &out);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}
