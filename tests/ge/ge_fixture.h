// A processor set up the way the renderer sets it up (480 x 272, 32-bit draw
// buffer at offset 0, display buffer at 0x88000, scissor on, blending on),
// with helpers to draw and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/ge.h"
#include "platform/gu.h"
#include "platform/common/ge/ge_host.h"

namespace getest {

struct TexVertex {
  float u, v;
  uint32_t color;
  float x, y, z;
};

struct ColorVertex {
  uint32_t color;
  float x, y, z;
};

constexpr int TEX_VERTEX = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;
constexpr int COLOR_VERTEX = GU_COLOR_8888 | GU_VERTEX_32BITF | GU_TRANSFORM_2D;
constexpr int STRIDE = 512;

inline uint32_t* List() {
  alignas(64) static uint32_t list[GU_LIST_BYTES / 4];
  return list;
}

// The frame buffer drawn into (offset 0 of video memory).
inline uint32_t* Frame() { return static_cast<uint32_t*>(sceGeEdramGetAddr()); }
inline uint32_t Pixel(int x, int y) { return Frame()[y * STRIDE + x]; }

// `count` pixels of a fixed pseudo-random sequence: every channel and alpha.
inline std::vector<uint32_t> Noise(size_t count, uint32_t seed) {
  std::vector<uint32_t> out(count);
  for (uint32_t& t : out) {
    seed = seed * 1664525u + 1013904223u;
    t = seed;
  }
  return out;
}

// Swizzles a plain width x height texture (width a multiple of 4, height of 8).
inline std::vector<uint32_t> Swizzle(const std::vector<uint32_t>& plain, int width, int height) {
  std::vector<uint32_t> out(plain.size());
  size_t o = 0;
  for (int by = 0; by < height; by += 8)
    for (int bx = 0; bx < width; bx += 4)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) out[o++] = plain[(by + y) * width + bx + x];
  return out;
}

class GeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GeHostSetListBytes(GU_LIST_BYTES);
    sceGuInit();
    sceGuStart(GU_DIRECT, List());
    sceGuDrawBuffer(GU_PSM_8888, nullptr, STRIDE);
    sceGuDispBuffer(480, 272, reinterpret_cast<void*>(0x88000), STRIDE);
    sceGuOffset(2048 - 240, 2048 - 136);
    sceGuViewport(2048, 2048, 480, 272);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_SCISSOR_TEST);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuShadeModel(GU_SMOOTH);
    sceGuTexWrap(GU_REPEAT, GU_REPEAT);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuClearColor(0);
    sceGuClear(GU_COLOR_BUFFER_BIT);
    Flush();
  }

  void TearDown() override { GeHostSetSimd(GeHostBestSimd()); }

  // Draws what is recorded and opens the list again.
  void Flush() {
    sceGuFinish();
    sceGuSync(GU_SYNC_FINISH, GU_SYNC_WAIT);
    sceGuStart(GU_DIRECT, List());
  }

  void Clear(uint32_t color) {
    sceGuClearColor(color);
    sceGuClear(GU_COLOR_BUFFER_BIT);
  }

  void SetTexture(const std::vector<uint32_t>& pixels, int width, int height, bool swizzled) {
    // Each texture set stays as it is for the test's length: the processor
    // may draw what is recorded while the list goes on.
    mTextures.push_back(swizzled ? Swizzle(pixels, width, height) : pixels);
    sceGuTexMode(GU_PSM_8888, 0, 0, swizzled ? 1 : 0);
    sceGuTexImage(0, width, height, width, mTextures.back().data());
  }

  template <class V>
  void DrawArray(int prim, int vtype, std::initializer_list<V> vertices) {
    auto* memory = static_cast<V*>(sceGuGetMemory(static_cast<int>(vertices.size() * sizeof(V))));
    ASSERT_NE(memory, nullptr);
    std::copy(vertices.begin(), vertices.end(), memory);
    sceGuDrawArray(prim, vtype, static_cast<int>(vertices.size()), nullptr, memory);
  }

  // A textured quad as the renderer draws it: a strip TL, BL, TR, BR.
  void Quad(float x, float y, float w, float h, float u0, float v0, float u1, float v1, uint32_t color = 0xFFFFFFFF) {
    DrawArray<TexVertex>(GU_TRIANGLE_STRIP, TEX_VERTEX,
                         {{u0, v0, color, x, y, 0},
                          {u0, v1, color, x, y + h, 0},
                          {u1, v0, color, x + w, y, 0},
                          {u1, v1, color, x + w, y + h, 0}});
  }

  void FillRect(float x0, float y0, float x1, float y1, uint32_t color) {
    sceGuDisable(GU_TEXTURE_2D);
    DrawArray<ColorVertex>(GU_SPRITES, COLOR_VERTEX, {{color, x0, y0, 0}, {color, x1, y1, 0}});
    sceGuEnable(GU_TEXTURE_2D);
  }

  // Pixels in the rectangle [x0, x1) x [y0, y1) that differ from `expected`.
  int CountNot(int x0, int y0, int x1, int y1, uint32_t expected) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += Pixel(x, y) != expected;
    return n;
  }

  std::deque<std::vector<uint32_t>> mTextures;
};

}  // namespace getest
