// Our side of the busy-frame benchmark: the scenes drawn by our graphics
// processor through the engine's renderer, and the run that times them
// alone. The desktop benchmark (render_bench.cpp) and its web page
// (bench/web/render_bench_page.cpp) both time our frames here, so the two
// figures come from the same frames timed the same way.
#pragma once

#include <chrono>
#include <vector>

#include "bench/render/scenes.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/KTexture.h"

namespace bench {

class OurRenderer {
 public:
  // Makes a texture in video memory of each image.
  explicit OurRenderer(const std::vector<Image>& images);
  // The scene says how the frame is drawn (filter, clear).
  void DrawFrame(const Scene& scene, const std::vector<Draw>& draws);
  // The frame just drawn, as 480 x 272 RGBA bytes.
  std::vector<uint32_t> Pixels() const;

 private:
  KRenderer* mRenderer;
  KTexture* mTextures[IMG_COUNT];
  std::vector<KQuad> mQuads;
};

constexpr int WARMUP = 60;  // frames drawn before any is timed
// ... and for at least this long, over the same WARMUP frames again, so that
// both sides time the same frames: a browser first runs a program's code
// through a quick compiler and swaps in its optimised code only once each
// function has run for a while (the busy scene's first 300 frames drew a
// third slower in Chromium than its next 5000); native code is ready at once.
constexpr std::chrono::milliseconds WARMUP_TIME{500};

// The p-th quantile (0..1) of the times; v is not empty.
double Percentile(std::vector<double> v, double p);

// Times `frames` frames of each scene drawn by us alone, after its warm-up,
// and prints a line per scene:
//   busy: ours 4321 fps (median 0.231 ms, p99 0.402 ms; sse2, 1 threads)
// Frame rates come from median frame times: other processes on a shared
// machine stretch a few frames, which would swamp a mean.
void TimeOursAlone(OurRenderer& ours, const std::vector<const Scene*>& scenes, int frames);

}  // namespace bench
