/*
 * Checks host::WriteFileSafely against real files in a fresh folder that mkdtemp makes in SetUp
 * and TearDown removes. Put and Contents write and read the files directly, and Entries counts the
 * folder's names, so a test can prove that no temporary file was left. The tests expect several
 * things: a new file is made, and an old one is replaced whole with its permission bits kept. A
 * symbolic link, even a dangling one, is written through, and a link loop fails with the path in
 * the message. A fifo, folder or device is refused and left unchanged. Missing folders are
 * reported word for word, and a write cut at any byte keeps the old file.
 */
#include "platform/host/safe_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array; a nullptr
    // result stops SetUp through ASSERT_NE.
    char pattern[] = "/tmp/safe_file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(mDir); }

  std::string Path(const std::string& name) const { return mDir + "/" + name; }
  static void Put(const std::string& path, const std::string& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes are on disk before
    // the next line reads or writes the file.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A missing file gives an empty string.
    s << in.rdbuf();
    return s.str();
  }
  // Names in the folder, to see that no temporary file stays behind.
  int Entries() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mDir)) {
      (void)entry;
      ++n;
    }
    return n;
  }

  std::string mDir;
};

TEST_F(SafeFileTest, MakesAndReplacesRegularFilesKeepingTheirPermissions) {
  std::string error;
  ASSERT_TRUE(host::WriteFileSafely(Path("new"), "fresh", 5, &error)) << error;
  EXPECT_EQ(Contents(Path("new")), "fresh");

  // The old content is longer than the new one, so leftover bytes after "new" would show that the
  // file was overwritten in place rather than replaced.
  Put(Path("old"), "a much longer old content");
  ASSERT_EQ(chmod(Path("old").c_str(), 0640), 0);
  ASSERT_TRUE(host::WriteFileSafely(Path("old"), "new", 3, &error)) << error;
  EXPECT_EQ(Contents(Path("old")), "new");
  struct stat info;
  ASSERT_EQ(stat(Path("old").c_str(), &info), 0);
  // Only the permission bits are compared: the 0640 set by chmod must survive the replacement.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // The two names are "new" and "old".
  EXPECT_EQ(Entries(), 2) << "a temporary file stayed behind";
}

TEST_F(SafeFileTest, ASymbolicLinkIsWrittenThrough) {
  ASSERT_EQ(mkdir(Path("real").c_str(), 0755), 0);
  Put(Path("real/score.bin"), "1");
  // The link target is relative, so it resolves against the folder that holds the link.
  ASSERT_EQ(symlink("real/score.bin", Path("link").c_str()), 0);
  // real/absent does not exist; the write through this link is expected to create it.
  ASSERT_EQ(symlink("real/absent", Path("dangling").c_str()), 0);
  std::string error;
  ASSERT_TRUE(host::WriteFileSafely(Path("link"), "2", 1, &error)) << error;
  ASSERT_TRUE(host::WriteFileSafely(Path("dangling"), "3", 1, &error)) << error;
  struct stat info;
  ASSERT_EQ(lstat(Path("link").c_str(), &info), 0);
  // lstat does not follow the link, so this checks that the name is still a link and not a regular
  // file.
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link itself was replaced";
  EXPECT_EQ(Contents(Path("real/score.bin")), "2");
  EXPECT_EQ(Contents(Path("real/absent")), "3");

  // A link that points to itself cannot be resolved, and the error must name the path that was
  // given.
  ASSERT_EQ(symlink("loop", Path("loop").c_str()), 0);
  EXPECT_FALSE(host::WriteFileSafely(Path("loop"), "4", 1, &error));
  EXPECT_NE(error.find(Path("loop")), std::string::npos) << error;
}

TEST_F(SafeFileTest, ATargetThatIsNotARegularFileIsRefusedAndLeftAlone) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(symlink("fifo", Path("link-to-fifo").c_str()), 0);
  for (const std::string& path :
       {Path("fifo"), Path("folder"), Path("link-to-fifo"), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(host::WriteFileSafely(path, "x", 1, &error));
    // Each refusal must carry this exact phrase, whether the target is reached directly or through
    // a link.
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  struct stat info;
  ASSERT_EQ(stat(Path("fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  // Only the fifo, the folder and the link remain, so no temporary file was added by any refusal.
  EXPECT_EQ(Entries(), 3);
}

// A missing folder is named, and where it cannot be made (its parent cannot
// be written, as for a user's data folder under a read-only one) the reason
// is the parent's. /proc/self cannot be written, not even by root.
TEST_F(SafeFileTest, AFolderThatCannotBeWrittenGivesTheReason) {
  // If /proc/self were writable, the third case could not show the parent's reason.
  ASSERT_NE(access("/proc/self", W_OK), 0);
  struct Case {
    std::string target;
    std::string reason;
  } cases[] = {
      {Path("missing/file"), "cannot write " + Path("missing/file") + ": the folder " + Path("missing") +
                                 " does not exist"},
      {Path("missing/deeper/file"), "cannot write " + Path("missing/deeper/file") + ": the folder " +
                                        Path("missing") + " does not exist"},
      {"/proc/self/wumblez/score.bin",
       "cannot write /proc/self/wumblez/score.bin: the folder /proc/self/wumblez does not exist and cannot be made "
       "in /proc/self: " + std::string(std::strerror(EPERM))},
  };
  // The messages are compared exactly. For missing/deeper/file, the folder named is the first one
  // missing ("missing"), not the deepest.
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(host::WriteFileSafely(c.target, "x", 1, &error));
    EXPECT_EQ(error, c.reason);
  }
}

// The file size limit makes the write fail after `allowed` bytes, as a full
// disk would: every cut point leaves the old file and no temporary one.
TEST_F(SafeFileTest, AWriteThatFailsAtAnyByteLeavesThePreviousFile) {
  // With SIGXFSZ ignored, going past the size limit makes the write fail with EFBIG instead of
  // ending the test process.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const std::string content(300, 'n');
  Put(Path("target"), "old");
  // Each value from 0 to 299 is tried, so the write is cut at every byte of the 300-byte content.
  for (rlim_t allowed = 0; allowed < content.size(); ++allowed) {
    struct rlimit limit = saved;
    limit.rlim_cur = allowed;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::string error;
    const bool written = host::WriteFileSafely(Path("target"), content.data(), content.size(), &error);
    // The limit is restored before any assertion, so a failing ASSERT cannot leave the lowered
    // limit in place for later tests.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_FALSE(written) << "cut at " << allowed;
    // "File too large" is the system's text for EFBIG.
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    ASSERT_EQ(Contents(Path("target")), "old") << "cut at " << allowed;
    ASSERT_EQ(Entries(), 1) << "cut at " << allowed;
  }
  std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace
