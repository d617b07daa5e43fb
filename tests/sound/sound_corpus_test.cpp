// Replays the kept inputs of the sound loaders' fuzz targets: the seed inputs
// (fuzz/corpus/<loader>/) and every input that ever crashed one
// (tests/corpus/<loader>/), through the same load-and-play as the fuzzers.
// Each must load or be refused cleanly; the sanitizer runs catch anything worse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/sound_harness.h"

namespace {

struct Loader {
  const char* folder;
  const char* resourceName;  // null: a WAV effect
};

void PrintTo(const Loader& loader, std::ostream* out) { *out << loader.folder; }

class SoundCorpusTest : public ::testing::TestWithParam<Loader> {};

TEST_P(SoundCorpusTest, EveryKeptInputLoadsAndPlaysOrIsRefusedCleanly) {
  const Loader& loader = GetParam();
  fuzz::Scratch scratch;
  int replayed = 0;
  for (const char* root : {"fuzz/corpus/", "tests/corpus/"}) {
    const std::filesystem::path folder = std::filesystem::path(KENGINE_SOURCE_DIR) / root / loader.folder;
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (loader.resourceName) {
        fuzz::PlayMusicBytes(scratch, loader.resourceName, bytes.data(), bytes.size());
      } else {
        fuzz::PlaySampleBytes(scratch, bytes.data(), bytes.size());
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "the seed corpus of " << loader.folder << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Loaders, SoundCorpusTest,
                         ::testing::Values(Loader{"wav", nullptr}, Loader{"mp3", "m.mp3"}, Loader{"vorbis", "v.ogg"}),
                         [](const ::testing::TestParamInfo<Loader>& info) { return std::string(info.param.folder); });

}  // namespace
