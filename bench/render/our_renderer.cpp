/*
 * Draws and times benchmark frames through the engine's renderer. The constructor uploads each
 * image once as a video-memory texture. DrawFrame rebuilds one quad per draw, sets filtering,
 * begins the scene, clears if the scene asks and renders each quad with its own blend. Pixels
 * reads the frame buffer back. TimeOursAlone warms each scene up, times DrawFrame alone and
 * reports medians through Percentile.
 */
#include "bench/render/our_renderer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/common/ge/ge_host.h"
#include "platform/display.h"
#include "platform/gu.h"

namespace bench {

OurRenderer::OurRenderer(const std::vector<Image>& images) : mRenderer(KRenderer::GetInstance()) {
  for (int i = 0; i < IMG_COUNT; ++i) {
    const Image& im = images[i];
    mTextures[i] = mRenderer->CreateTexture(im.texWidth, im.texHeight, TEXTURE_VIDEO_MEMORY);
    mTextures[i]->UpdatePixels(0, 0, im.texWidth, im.texHeight, im.pixels.data());
  }
}

void OurRenderer::DrawFrame(const Scene& scene, const std::vector<Draw>& draws) {
  mQuads.clear();
  for (const Draw& d : draws) {
    mQuads.emplace_back(mTextures[d.image], d.sx, d.sy, d.sw, d.sh);
    // The hot spot goes at the quad's centre, as the peers centre each rectangle on the draw's (x,
    // y).
    mQuads.back().SetHotSpot(d.sw / 2, d.sh / 2);
    mQuads.back().SetColor(d.color);
  }
  mRenderer->EnableTextureFilter(!scene.nearest);
  mRenderer->BeginScene();
  if (scene.cleared) mRenderer->ClearScreen(0xFF000000);
  for (size_t i = 0; i < draws.size(); ++i) {
    mRenderer->SetTexBlend(GU_SRC_ALPHA, draws[i].additive ? int{BLEND_ONE} : int{GU_ONE_MINUS_SRC_ALPHA});
    mRenderer->RenderQuad(&mQuads[i], draws[i].x, draws[i].y, draws[i].angle, 1, 1);
  }
  mRenderer->EndScene();
}

std::vector<uint32_t> OurRenderer::Pixels() const {
  void* top = nullptr;
  int stride = 0, format = 0;
  sceDisplayGetFrameBuf(&top, &stride, &format, 0);
  std::vector<uint32_t> out(W * H);
  // Rows step by the frame buffer's stride, which may be wider than W.
  for (int y = 0; y < H; ++y) std::memcpy(&out[y * W], static_cast<uint32_t*>(top) + y * stride, W * 4);
  return out;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Rank rounded to nearest: 300 times at p 0.99 give 0.99 * 299 + 0.5 = 296.51, so index 296.
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

void TimeOursAlone(OurRenderer& ours, const std::vector<const Scene*>& scenes, int frames) {
  std::vector<Draw> draws;
  std::vector<double> times;
  using Clock = std::chrono::steady_clock;
  for (const Scene* scene : scenes) {
    const Clock::time_point warming = Clock::now();
    // Runs at least WARMUP frames and at least WARMUP_TIME; f % WARMUP cycles over frames 0 to
    // WARMUP - 1, so timing starts on frame WARMUP.
    for (int f = 0; f < WARMUP || Clock::now() - warming < WARMUP_TIME; ++f) {
      ours.DrawFrame(*scene, scene->Make(f % WARMUP, draws));
    }
    times.clear();
    for (int f = WARMUP; f < WARMUP + frames; ++f) {
      // The draws are made before t0, so only drawing is timed.
      scene->Make(f, draws);
      const Clock::time_point t0 = Clock::now();
      ours.DrawFrame(*scene, draws);
      const Clock::time_point t1 = Clock::now();
      times.push_back(std::chrono::duration<double>(t1 - t0).count());
    }
    std::printf("%s: ours %.0f fps (median %.3f ms, p99 %.3f ms; %s, %d threads)\n", scene->name,
                1.0 / Percentile(times, 0.5), 1e3 * Percentile(times, 0.5), 1e3 * Percentile(times, 0.99),
                GeHostSimdName(GeHostSimd()), GeHostWorkers());
    std::fflush(stdout);
  }
}

}  // namespace bench
