// KSaveData over the desktop's storage. Until a program chooses its save
// folder it is the working directory; the test chooses a fresh one.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/KSaveData.h"
#include "platform/host/save_folder.h"

namespace {

std::string SavesFolder() { return std::string(HostSaveFolder()) + "/saves"; }

// Each test saves into a fresh folder, as a program into its save folder.
class SaveData : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/save-data-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
    ASSERT_TRUE(HostSetSaveFolder(mFolder.c_str()));
  }
  void TearDown() override {
    HostSetSaveFolder(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  std::string mFolder;
};

TEST_F(SaveData, NamesAreCheckedBeforeAnythingIsTouched) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"best", true}, {"settings.v2", true}, {"a-b_c", true}, {"x", true},
      {"01234567890123456789012345678901", true},    // 32 characters
      {"012345678901234567890123456789012", false},  // 33
      {"", false}, {nullptr, false}, {".hidden", false}, {"..", false}, {"../escape", false},
      {"a/b", false}, {"a b", false}, {"tab\t", false}, {"\xc3\xa9t\xc3\xa9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(KSaveData::IsValidName(c.name), c.valid);
    if (!c.valid) {
      EXPECT_FALSE(KSaveData::Save(c.name, "x", 1));
      char buffer[4];
      EXPECT_EQ(KSaveData::Load(c.name, buffer, sizeof buffer), -1);
    }
  }
}

TEST_F(SaveData, KeepsWhatWasSavedAndReplacesItWhole) {
  const std::vector<char> first = {'1', '2', '3', '4', '5', '6'};
  ASSERT_TRUE(KSaveData::Save("round-trip", first.data(), static_cast<int>(first.size())));
  char buffer[16] = {};
  ASSERT_EQ(KSaveData::Load("round-trip", buffer, sizeof buffer), 6);
  EXPECT_EQ(std::string(buffer, 6), "123456");

  ASSERT_TRUE(KSaveData::Save("round-trip", "ab", 2));
  EXPECT_EQ(KSaveData::Load("round-trip", buffer, sizeof buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "ab");

  // A small buffer gets what fits and learns the whole size.
  ASSERT_TRUE(KSaveData::Save("round-trip", "abcdefgh", 8));
  char small[3] = {'-', '-', '-'};
  EXPECT_EQ(KSaveData::Load("round-trip", small, 2), 8);
  EXPECT_EQ(std::string(small, 3), "ab-");

  // An empty save is a save.
  ASSERT_TRUE(KSaveData::Save("round-trip", nullptr, 0));
  EXPECT_EQ(KSaveData::Load("round-trip", buffer, sizeof buffer), 0);
}

TEST_F(SaveData, NothingSavedIsMinusOne) {
  char buffer[4];
  std::remove((SavesFolder() + "/never-saved").c_str());
  EXPECT_EQ(KSaveData::Load("never-saved", buffer, sizeof buffer), -1);
}

// A blob holds 0 to 65536 bytes. One found larger (put there by something
// else) loads as 65537 bytes: more than any blob, whatever its true size.
TEST_F(SaveData, SizesOutsideTheLimitAreRefused) {
  std::vector<char> big(70000, 'x');
  EXPECT_FALSE(KSaveData::Save("too-big", big.data(), 65537));
  EXPECT_FALSE(KSaveData::Save("negative", big.data(), -1));
  EXPECT_TRUE(KSaveData::Save("largest", big.data(), 65536));
  EXPECT_EQ(KSaveData::Load("largest", big.data(), 0), 65536);

  for (size_t size : {65537, 70000}) {
    SCOPED_TRACE(size);
    FILE* f = std::fopen((SavesFolder() + "/outsized").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(big.data(), 1, size, f), size);
    std::fclose(f);
    EXPECT_EQ(KSaveData::Load("outsized", big.data(), 0), 65537);
  }
}

TEST_F(SaveData, AFailedSaveKeepsTheOldOneAndLeavesNoPartialFile) {
  ASSERT_TRUE(KSaveData::Save("blocked", "old", 3));
  // A file size limit of one byte makes the write fail as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limit = saved;
  limit.rlim_cur = 1;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool written = KSaveData::Save("blocked", "new", 3);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, SIG_DFL);
  EXPECT_FALSE(written);
  char buffer[8] = {};
  ASSERT_EQ(KSaveData::Load("blocked", buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "old");

  // A folder in the blob's place cannot be replaced by the rename.
  const std::string place = SavesFolder() + "/taken";
  mkdir(place.c_str(), 0755);
  EXPECT_FALSE(KSaveData::Save("taken", "x", 1));
  EXPECT_EQ(KSaveData::Load("taken", buffer, sizeof buffer), -1);
  rmdir(place.c_str());
  // Nothing but the saves themselves is left in the folder.
  std::vector<std::string> left;
  if (DIR* folder = opendir(SavesFolder().c_str())) {
    while (dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") left.push_back(name);
    }
    closedir(folder);
  }
  EXPECT_EQ(left, std::vector<std::string>{"blocked"});
}

}  // namespace
