// dbtext_bench: frames per second of a full screen of double-byte text (17
// lines of 30 hanzi at size 16, 510 glyphs) drawn by KDoubleByteFont through
// the renderer and the software graphics processor, headless, on one core
// (the processor draws on the calling thread). Goal: at least 500 frames per
// second.
//
// Rows, each measured in the same run:
//   RenderString     the text walked, measured and drawn every frame; its 188
//                    distinct glyphs stay in the 256-cell cache
//   RenderPrepared   the same screen from a list prepared once (the peer)
//   cache misses     510 distinct glyphs a frame: every glyph is rendered
//                    into the cache again each frame
//
// Glyphs are baked from the CJK font the project installs
// (fonts-wqy-microhei); without it, random bits stand in.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/text3d/one_core.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KDoubleByteFont.h"
#include "tools/glyphbake/glyph_baker.h"

namespace {

constexpr int SIZE = 16;
constexpr int LINES = 17;
constexpr int PER_LINE = 30;
constexpr double SECONDS_PER_ROW = 2.0;
constexpr double GOAL_FPS = 500.0;

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

// Glyph files in a private resource folder; returns its path.
std::string MakeGlyphFiles() {
  GlyphBakeOptions options;
  options.fontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  options.faceIndex = 1;
  options.size = SIZE;
  GlyphBakeResult glyphs;
  std::string error;
  if (!BakeGlyphs(options, &glyphs, &error)) {
    std::printf("(no CJK font: %s; random glyphs instead)\n", error.c_str());
    glyphs.singleByte.resize(size_t(GLYPHBAKE_SINGLE_BYTE_GLYPHS) * SingleByteGlyphBytes(SIZE));
    glyphs.doubleByte.resize(size_t(GLYPHBAKE_DOUBLE_BYTE_GLYPHS) * DoubleByteGlyphBytes(SIZE));
    for (auto& b : glyphs.singleByte) b = uint8_t(std::rand());
    for (auto& b : glyphs.doubleByte) b = uint8_t(std::rand() & std::rand());
  }
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("dbtext_bench." + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  if (!WriteFile(folder + "/sb.bin", glyphs.singleByte) ||
      !WriteFile(folder + "/db.bin", glyphs.doubleByte)) {
    return "";
  }
  return folder;
}

// A screen of hanzi, 30 to a line, cycling through `distinct` GB2312 level-1
// characters from 0xB0A1 on (94 to a lead byte).
std::string ScreenText(int distinct) {
  std::string text;
  int n = 0;
  for (int line = 0; line < LINES; line++) {
    for (int i = 0; i < PER_LINE; i++, n++) {
      const int k = n % distinct;
      text += char(0xB0 + k / 94);
      text += char(0xA1 + k % 94);
    }
    text += '\n';
  }
  return text;
}

double FramesPerSecond(KRenderer* renderer, const std::function<void()>& draw) {
  using Clock = std::chrono::steady_clock;
  auto frame = [&] {
    renderer->BeginScene();
    renderer->ClearScreen(0xFF000000);
    draw();
    renderer->EndScene();
  };
  for (int i = 0; i < 20; i++) frame();  // warm the cache and the list
  const auto start = Clock::now();
  int frames = 0;
  double elapsed = 0;
  do {
    for (int i = 0; i < 50; i++) frame();
    frames += 50;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < SECONDS_PER_ROW);
  return frames / elapsed;
}

}  // namespace

int main() {
  const bool pinned = PinToOneCore();
  const std::string folder = MakeGlyphFiles();
  if (folder.empty()) {
    std::printf("dbtext_bench: cannot write the glyph files\n");
    return 1;
  }
  KFileSystem::GetInstance()->SetResourceRoot(folder + "/");
  KRenderer* renderer = KRenderer::GetInstance();
  KDoubleByteFont font;
  if (!font.Load("sb.bin", "db.bin", SIZE, true)) {
    std::printf("dbtext_bench: the glyph files do not load\n");
    return 1;
  }

  const std::string cached = ScreenText(188);
  const std::string distinct = ScreenText(LINES * PER_LINE);
  std::vector<int> entries(cached.size());
  const int count = font.PrepareString(cached.c_str(), entries.data());

  const double direct = FramesPerSecond(renderer, [&] { font.RenderString(cached.c_str(), 0, 8, 8); });
  const double prepared = FramesPerSecond(renderer, [&] { font.RenderPrepared(entries.data(), count, 8, 8); });
  const double misses = FramesPerSecond(renderer, [&] { font.RenderString(distinct.c_str(), 0, 8, 8); });

  std::printf("double-byte text, %d glyphs of %d x %d on a 480 x 272 screen, %s\n",
              LINES * PER_LINE, SIZE, SIZE, pinned ? "pinned to one core" : "one thread");
  std::printf("  %-16s %8.0f fps  %s (goal %.0f)\n", "RenderString", direct,
              direct >= GOAL_FPS ? "meets" : "MISSES", GOAL_FPS);
  std::printf("  %-16s %8.0f fps  (RenderString / RenderPrepared = %.2f)\n", "RenderPrepared", prepared,
              direct / prepared);
  std::printf("  %-16s %8.0f fps  (510 glyphs rendered into the cache each frame)\n", "cache misses",
              misses);

  KRenderer::Destroy();
  KFileSystem::Destroy();
  std::filesystem::remove_all(folder);
  return 0;
}
