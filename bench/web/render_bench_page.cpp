// The busy-frame benchmark's page: the scenes of bench/render drawn by our
// graphics processor alone, timed as the desktop's
// `render_bench --only ours` times them, one line per scene on the page's
// output. The page (render_bench.html) turns its address into the options:
//
//   render_bench [--frames N] [--scene NAME] [--workers 1..16]
//
// The pixel loops and drawing threads are chosen as everywhere: the best
// loops and a thread per core, unless WUMBLEZ_GE_SIMD (the page's ?simd=),
// --workers or WUMBLEZ_GE_WORKERS say otherwise. (The game's page draws on
// one thread, as the desktop's paced window does: at 60 frames a second a
// second thread saves nothing. Flat out, as here, it pays in the browser
// too.)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/render/our_renderer.h"
#include "bench/render/scenes.h"
#include "platform/common/ge/ge_host.h"

int main(int argc, char** argv) {
  int frames = 300;
  int workers = 0;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc && std::atoi(argv[i + 1]) >= 1) {
      frames = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--scene") && i + 1 < argc) {
      only = argv[++i];
    } else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc && std::atoi(argv[i + 1]) >= 1 &&
               std::atoi(argv[i + 1]) <= 16) {
      workers = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: render_bench [--frames N] [--scene NAME] [--workers 1..16]\n");
      return 2;
    }
  }
  std::vector<const bench::Scene*> scenes;
  for (const bench::Scene& scene : bench::SCENES)
    if (only.empty() || only == scene.name) scenes.push_back(&scene);
  if (scenes.empty()) {
    std::fprintf(stderr, "render_bench: no scene named %s\n", only.c_str());
    return 2;
  }
  if (workers > 0) GeHostSetWorkers(workers);

  bench::OurRenderer ours(bench::MakeImages());
  bench::TimeOursAlone(ours, scenes, frames);
  KRenderer::Destroy();
  return 0;
}
