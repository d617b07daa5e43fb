// Reads that come back short (a byte at a time, or a few) still give every
// loader the whole file: each asks again until it has what it needs.
#include <gtest/gtest.h>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "platform/host/io_faults.h"
#include "tests/faults/loader_cases.h"

namespace {

class ShortReadTest : public ::testing::TestWithParam<LoaderCase> {
 protected:
  void SetUp() override {
    KRenderer::GetInstance();
    KFileSystem::GetInstance()->SetResourceRoot(ResourceFolder());
  }
  void TearDown() override {
    HostIoShortReads(0);
    KFileSystem::GetInstance()->SetResourceRoot("Res/");
  }
};

TEST_P(ShortReadTest, EveryLoaderReadsOnUntilItHasTheWholeFile) {
  for (int bytes : {1, 7, 100}) {
    SCOPED_TRACE(std::to_string(bytes) + " bytes a read");
    HostIoShortReads(bytes);
    std::string held;
    EXPECT_TRUE(GetParam().load(&held));
  }
}

// The archive is read through minizip's own stream, not the system's reads.
std::vector<LoaderCase> FolderCases() {
  std::vector<LoaderCase> cases;
  for (const LoaderCase& c : LoaderCases())
    if (c.folderRoot) cases.push_back(c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Loaders, ShortReadTest, ::testing::ValuesIn(FolderCases()),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

}  // namespace
