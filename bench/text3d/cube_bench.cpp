// cube_bench: frames per second of a textured, turning cube (12 triangles,
// about a third of the screen, depth test and face culling on) drawn by the
// renderer's 3D mode and the software graphics processor, headless, on one
// core. Goal: at least 500 frames per second.
//
//   build/bench/cube_bench [--frames N] [--out DIR]
// (--out writes one frame as DIR/cube_bench.png.)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/text3d/one_core.h"
#include "engine/graphics/KRenderer.h"
#include "platform/display.h"
#include "tests/ge/cube_mesh.h"

namespace {

constexpr int WARMUP = 60;
constexpr double GOAL_FPS = 500.0;
constexpr float DISTANCE = 2.6f;  // eye to cube centre; puts the cube over about a third of the screen

// A 64 x 64 crate-like texture: a frame, planks and a gradient.
KTexture* MakeTexture(KRenderer* renderer) {
  std::vector<PixelColor> pixels(64 * 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool frame = x < 5 || x > 58 || y < 5 || y > 58 || std::abs(x - y) < 3;
      const int grain = (y / 8) % 2 ? 20 : 0;
      const int r = frame ? 120 : 190 + grain - x / 4, g = frame ? 80 : 140 + grain - y / 4, b = frame ? 40 : 70;
      pixels[y * 64 + x] = 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
    }
  KTexture* texture = renderer->CreateTexture(64, 64, TEXTURE_VIDEO_MEMORY);
  texture->UpdatePixels(0, 0, 64, 64, pixels.data());
  return texture;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--out DIR]\n", argv[0]);
      return 2;
    }
  }
  PinToOneCore();
  KRenderer::Set3D(true);
  KRenderer* renderer = KRenderer::GetInstance();
  KTexture* texture = MakeTexture(renderer);
  const std::vector<KTriangle3D> cube = Cube();

  auto frame = [&](int n) {
    renderer->BeginScene();
    renderer->Enable3DMode();
    renderer->Translate(0, 0, -DISTANCE);
    renderer->RotateY(n * 0.013f + 0.5f);
    renderer->RotateX(n * 0.007f + 0.4f);
    renderer->RenderTriangles(texture, cube.data(), 0, static_cast<int>(cube.size()));
    renderer->Enable2DMode();
    renderer->EndScene();
  };

  std::vector<double> times;
  for (int n = 0; n < WARMUP + frames; ++n) {
    const auto t0 = std::chrono::steady_clock::now();
    frame(n);
    const auto t1 = std::chrono::steady_clock::now();
    if (n >= WARMUP) times.push_back(std::chrono::duration<double>(t1 - t0).count());
  }

  // Coverage of the last frame: pixels that are not the clear colour.
  void* top = nullptr;
  int stride = 0, format = 0;
  sceDisplayGetFrameBuf(&top, &stride, &format, 0);
  int covered = 0;
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) covered += (static_cast<uint32_t*>(top)[y * stride + x] & 0xFFFFFF) != 0xFF0000;

  const double median = Percentile(times, 0.5);
  std::printf("textured cube, 12 triangles, depth and culling on, %.0f%% of the screen, %d frames, one core\n",
              100.0 * covered / (480.0 * 272.0), frames);
  std::printf("%10s %10s %10s %8s\n", "fps", "median ms", "p99 ms", "goal");
  std::printf("%10.0f %10.3f %10.3f %8.0f %s\n", 1.0 / median, 1e3 * median, 1e3 * Percentile(times, 0.99), GOAL_FPS,
              1.0 / median >= GOAL_FPS ? "met" : "MISSED");
  if (!out.empty()) {
    const std::string png = out + "/cube_bench.png";
    renderer->ScreenShot(png.c_str());
    std::printf("frame: %s\n", png.c_str());
  }
  delete texture;
  KRenderer::Destroy();
  return 0;
}
