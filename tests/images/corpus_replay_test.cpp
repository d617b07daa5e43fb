// Replays the kept inputs of the loaders' fuzz targets: the seed inputs
// (fuzz/corpus/<loader>/) and every input that ever crashed one
// (tests/corpus/<loader>/). Each must load or fail cleanly; the sanitizer
// runs catch anything worse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/text/KBitmapFont.h"
#include "fuzz/fuzz_harness.h"
#include "game/HighScore.h"
#include "host/input_sources.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pairs the corpus folder of one fuzz target with the function that feeds it one input's bytes.
// The folder name also names the test instance, and it is what PrintTo prints.
struct Loader {
  const char* folder;
  void (*load)(fuzz::Scratch& scratch, const Bytes& bytes);
};

// The file name is a template argument, so each picture format gets its own function that fits the
// plain function pointer Loader holds.
template <const char* NAME>
void Picture(fuzz::Scratch& scratch, const Bytes& bytes) {
  fuzz::LoadPictureBytes(scratch, NAME, bytes.data(), bytes.size());
}
constexpr char PNG_NAME[] = "picture.png";
constexpr char JPEG_NAME[] = "picture.jpg";
constexpr char GIF_NAME[] = "picture.gif";

void Archive(fuzz::Scratch& scratch, const Bytes& bytes) { fuzz::ReadZipBytes(scratch, bytes.data(), bytes.size()); }

void Font(fuzz::Scratch& scratch, const Bytes& bytes) {
  // An empty path from Write means the bytes never reached a file, and the input is skipped.
  // Otherwise the resource root points at the scratch folder so the font opens "f.fnt" from there,
  // and the root is set back to "Res/" afterwards.
  if (scratch.Write("f.fnt", bytes.data(), bytes.size()).empty()) return;
  KFileSystem::GetInstance()->SetResourceRoot(scratch.Folder() + "/");
  { KBitmapFont font("f.fnt"); }
  KFileSystem::GetInstance()->SetResourceRoot("Res/");
}

void DoubleByteFont(fuzz::Scratch& scratch, const Bytes& bytes) {
  fuzz::LoadDoubleByteFontBytes(scratch, bytes.data(), bytes.size());
}

void Replay(fuzz::Scratch& scratch, const Bytes& bytes) {
  const std::string path = scratch.Write("run.replay", bytes.data(), bytes.size());
  ReplaySource replay;
  std::string error;
  // A file the replay source refuses ends the case. A loaded one is sampled at every frame from 0
  // up to FrameCount, both ends included.
  if (path.empty() || !replay.Load(path, &error)) return;
  SceCtrlData sample;
  for (uint64_t frame = 0; frame <= replay.FrameCount(); ++frame) ReplaySource::Input(&sample, frame, &replay);
}

void Score(fuzz::Scratch& scratch, const Bytes& bytes) {
  const std::string path = scratch.Write("score.bin", bytes.data(), bytes.size());
  if (!path.empty()) ReadHighScoreFrom(path.c_str());
}

void PrintTo(const Loader& loader, std::ostream* out) { *out << loader.folder; }

class CorpusReplayTest : public ::testing::TestWithParam<Loader> {};

TEST_P(CorpusReplayTest, EveryKeptInputLoadsOrFailsCleanly) {
  const Loader& loader = GetParam();
  fuzz::Scratch scratch;
  int replayed = 0;
  // Both roots are optional, and a missing folder is skipped. The check at the end still needs at
  // least one input from either root.
  for (const char* root : {"fuzz/corpus/", "tests/corpus/"}) {
    const std::filesystem::path folder = std::filesystem::path(KENGINE_SOURCE_DIR) / root / loader.folder;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      // Reads the whole file as bytes. The extra parentheses keep the declaration from being
      // parsed as a function.
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      loader.load(scratch, bytes);
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "the seed corpus of " << loader.folder << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Loaders, CorpusReplayTest,
                         ::testing::Values(Loader{"png", Picture<PNG_NAME>}, Loader{"jpeg", Picture<JPEG_NAME>},
                                           Loader{"gif", Picture<GIF_NAME>}, Loader{"zip", Archive},
                                           Loader{"font", Font}, Loader{"dbfont", DoubleByteFont},
                                           Loader{"replay", Replay}, Loader{"score", Score}),
                         [](const ::testing::TestParamInfo<Loader>& info) { return std::string(info.param.folder); });

}  // namespace
