/*
 * Checks host::ChooseSaveFolder, which takes the program folder, a name, and the XDG_DATA_HOME and
 * HOME values as arguments. If the program folder is writable, it is returned as is. Otherwise the
 * result is an absolute XDG_DATA_HOME, or else an absolute HOME plus .local/share, with the name
 * added; that folder is made with its parents at mode 0700. With neither value usable, the result
 * falls back to the program folder. A further test covers the process-wide HostSaveFolder and
 * HostSetSaveFolder pair.
 */
#include "platform/host/save_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/save_folder_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(mRoot); }
  bool IsFolder(const std::string& path) const {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }
  std::string mRoot;
};

TEST_F(SaveFolderTest, AWritableProgramFolderKeepsTheSavesBesideTheProgram) {
  const std::string data = mRoot + "/data";
  // mRoot is writable, so it comes back unchanged and nothing is made under data.
  EXPECT_EQ(host::ChooseSaveFolder(mRoot, "wumblez", data.c_str(), "/home/nobody"), mRoot);
  EXPECT_FALSE(IsFolder(data + "/wumblez")) << "the user's folder is made only when it is used";
}

// A folder under /proc cannot be written, not even by the superuser, so the
// rule is exercised the same way whoever runs the tests.
TEST_F(SaveFolderTest, AReadOnlyProgramFolderSavesInTheUsersDataFolder) {
  const std::string readOnly = "/proc/self";
  ASSERT_NE(access(readOnly.c_str(), W_OK), 0);
  struct Case {
    const char* what;
    std::string xdgDataHome;  // "-": unset
    std::string home;         // "-": unset
    std::string expected;
  } cases[] = {
      {"XDG_DATA_HOME wins", mRoot + "/xdg", mRoot + "/home", mRoot + "/xdg/wumblez"},
      {"trailing slashes", mRoot + "/xdg2//", "-", mRoot + "/xdg2/wumblez"},
      {"XDG_DATA_HOME unset", "-", mRoot + "/home", mRoot + "/home/.local/share/wumblez"},
      {"a relative XDG_DATA_HOME is ignored", "relative/data", mRoot + "/home2",
       mRoot + "/home2/.local/share/wumblez"},
      {"nowhere else: the program's folder", "-", "-", readOnly},
      {"a relative HOME is not used", "", "home", readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A "-" becomes nullptr, which tells an unset variable apart from the empty XDG_DATA_HOME in
    // the last case.
    const char* xdg = c.xdgDataHome == "-" ? nullptr : c.xdgDataHome.c_str();
    const char* home = c.home == "-" ? nullptr : c.home.c_str();
    const std::string folder = host::ChooseSaveFolder(readOnly, "wumblez", xdg, home);
    EXPECT_EQ(folder, c.expected);
    if (folder != readOnly) {
      EXPECT_TRUE(IsFolder(folder)) << "the user's folder is made with its parents";
      struct stat info;
      ASSERT_EQ(stat(folder.c_str(), &info), 0);
      // The folder is made private: exactly 0700, with no group or other bits.
      EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
  }
}

TEST(HostSaveFolder, IsTheWorkingDirectoryUntilOneIsChosen) {
  EXPECT_STREQ(HostSaveFolder(), ".");
  ASSERT_TRUE(HostSetSaveFolder("/somewhere/wumblez"));
  EXPECT_STREQ(HostSaveFolder(), "/somewhere/wumblez");
  // A 5000-character path is refused, and the earlier folder stays in effect.
  EXPECT_FALSE(HostSetSaveFolder(std::string(5000, 'a').c_str()));
  EXPECT_STREQ(HostSaveFolder(), "/somewhere/wumblez");
  // nullptr puts the default "." back.
  ASSERT_TRUE(HostSetSaveFolder(nullptr));
  EXPECT_STREQ(HostSaveFolder(), ".");
}

}  // namespace
