// Replays the kept inputs of the loaders' fuzz targets: the seed inputs
// (fuzz/corpus/<loader>/) and every input that ever crashed one
// (tests/corpus/<loader>/). Each must load or fail cleanly; the sanitizer
// runs catch anything worse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_harness.h"

namespace {

struct Loader {
  const char* folder;
  const char* resourceName;  // null: the bytes are an archive
};

void PrintTo(const Loader& loader, std::ostream* out) { *out << loader.folder; }

class CorpusReplayTest : public ::testing::TestWithParam<Loader> {};

TEST_P(CorpusReplayTest, EveryKeptInputLoadsOrFailsCleanly) {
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
        fuzz::LoadPictureBytes(scratch, loader.resourceName, bytes.data(), bytes.size());
      } else {
        fuzz::ReadZipBytes(scratch, bytes.data(), bytes.size());
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "the seed corpus of " << loader.folder << " is missing";
}

INSTANTIATE_TEST_SUITE_P(Loaders, CorpusReplayTest,
                         ::testing::Values(Loader{"png", "picture.png"}, Loader{"jpeg", "picture.jpg"},
                                           Loader{"gif", "picture.gif"}, Loader{"zip", nullptr}),
                         [](const ::testing::TestParamInfo<Loader>& info) { return std::string(info.param.folder); });

}  // namespace
