#include "game/HighScore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/file_lock.h"
#include "platform/host/save_folder.h"

namespace {

class HighScoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/highscore_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    mPath = mDir + "/score.bin";
  }
  void TearDown() override {
    HostSetSaveFolder(nullptr);
    std::filesystem::remove_all(mDir);
  }
  int Entries() const {
    int n = 0;
    for (auto it = std::filesystem::directory_iterator(mDir); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
  }
  void Put(const std::string& bytes) { std::ofstream(mPath, std::ios::binary) << bytes; }
  std::string Contents() const {
    std::ifstream in(mPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string mDir, mPath;
};

TEST_F(HighScoreTest, MissingFileReadsAsZero) { EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 0); }

TEST_F(HighScoreTest, ReadsTheLeadingNumberAndZeroWhenThereIsNone) {
  struct Case {
    std::string bytes;
    int expected;
  } cases[] = {
      {"123", 123},      {"  42abc", 42},    {"\n\t7\n", 7},  {"-15", -15},
      {"+8", 8},         {"2147483647", 2147483647},
      {"", 0},           {"abc", 0},         {"   ", 0},      {"-", 0},
      {"99999999999", 0},  // beyond an int: no usable number
      {"-2147483648", -2147483648},  {"2147483648", 0}, {"-2147483649", 0},
      {"0000000000000000000000000000000000000000000000000000000000000000000000000012", 0},
      // The first 64 bytes are read: a number that ends inside them counts,
      // one whose last digit is the 64th might go on and does not.
      {std::string(61, ' ') + "12\n", 12},
      {std::string(62, ' ') + "12\n", 0},
  };
  for (const Case& c : cases) {
    Put(c.bytes);
    EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), c.expected) << '"' << c.bytes << '"';
  }
}

TEST_F(HighScoreTest, WriteReplacesTheFileWithTheDigitsAlone) {
  Put("9999999 and more");
  std::string error;
  ASSERT_TRUE(WriteHighScoreTo(mPath.c_str(), 42, &error)) << error;
  EXPECT_EQ(Contents(), "42");
  ASSERT_TRUE(WriteHighScoreTo(mPath.c_str(), -3, &error)) << error;
  EXPECT_EQ(Contents(), "-3");
  EXPECT_EQ(Entries(), 1) << "temporary file left behind";
}

TEST_F(HighScoreTest, WriteIntoAFolderThatCannotBeWrittenKeepsNothingAndSaysSo) {
  std::string error;
  EXPECT_FALSE(WriteHighScoreTo((mDir + "/missing/score.bin").c_str(), 5, &error));
  EXPECT_NE(error.find(mDir + "/missing/score.bin"), std::string::npos) << error;
}

// A FIFO would block a plain open until a writer comes; a huge file would be
// read whole. Neither is what the game writes, and neither may stall a frame.
TEST_F(HighScoreTest, OnlyTheStartOfARegularFileIsRead) {
  ASSERT_EQ(mkfifo(mPath.c_str(), 0644), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 0);
  ASSERT_EQ(std::remove(mPath.c_str()), 0);
  ASSERT_EQ(mkdir(mPath.c_str(), 0755), 0);
  EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 0);
  ASSERT_EQ(rmdir(mPath.c_str()), 0);

  Put("  77 and then fifty megabytes");
  ASSERT_EQ(truncate(mPath.c_str(), 50L << 20), 0);
  EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 77);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(HighScoreTest, AScoreFileThatIsASymbolicLinkIsWrittenThroughIt) {
  const std::string real = mDir + "/kept-elsewhere";
  std::ofstream(real) << "10";
  ASSERT_EQ(symlink("kept-elsewhere", mPath.c_str()), 0);
  std::string error;
  ASSERT_TRUE(WriteHighScoreTo(mPath.c_str(), 11, &error)) << error;
  struct stat info;
  ASSERT_EQ(lstat(mPath.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 11);
}

TEST_F(HighScoreTest, TheScoreFileLivesInTheFolderForSaves) {
  ASSERT_TRUE(HostSetSaveFolder(mDir.c_str()));
  EXPECT_EQ(HighScorePath(), mPath);
  WriteHighScore(31);
  EXPECT_EQ(Contents(), "31");
  EXPECT_EQ(ReadHighScore(), 31);
}

TEST_F(HighScoreTest, AFailedSaveIsReportedOnceAndNotRetriedEveryFrame) {
  const std::string missing = mDir + "/missing";
  ASSERT_TRUE(HostSetSaveFolder(missing.c_str()));
  ::testing::internal::CaptureStderr();
  for (int frame = 0; frame < 5; ++frame) WriteHighScore(500);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "high score not saved: cannot write " + missing + "/score.bin: the folder " + missing +
                      " does not exist\n");
  // The folder appears: a new best score is tried (and saved) again.
  ASSERT_EQ(mkdir(missing.c_str(), 0755), 0);
  WriteHighScore(501);
  EXPECT_EQ(ReadHighScore(), 501);
  std::filesystem::remove_all(missing);
}

// The program is stopped in the middle of writing: the file size limit lets
// only two bytes of "12345" out, and the process dies of SIGXFSZ in the write.
void WriteWithTwoBytesAllowed(const char* path, int score) {
  std::signal(SIGXFSZ, SIG_DFL);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 2;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string error;
  WriteHighScoreTo(path, score, &error);
  std::exit(0);
}

TEST_F(HighScoreTest, WriteCutShortLeavesTheOldScore) {
  Put("42");
  EXPECT_EXIT(WriteWithTwoBytesAllowed(mPath.c_str(), 12345), ::testing::KilledBySignal(SIGXFSZ),
              "");
  EXPECT_EQ(Contents(), "42");
  EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 42);
}

// A process saving scores is killed at random moments: each time the file
// holds the previous score or the new one, never a damaged or missing file.
TEST_F(HighScoreTest, AKillAtAnyMomentOfASaveLeavesTheOldScoreOrTheNew) {
  std::mt19937 random(12);
  std::uniform_int_distribution<int> delayMicros(0, 3000);
  int previous = 1000;
  Put(std::to_string(previous));
  for (int round = 0; round < 50; ++round) {
    const int next = previous + 1;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::string error;
      for (;;) WriteHighScoreTo(mPath.c_str(), next, &error);
    }
    usleep(static_cast<useconds_t>(delayMicros(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string text = Contents();
    ASSERT_TRUE(text == std::to_string(previous) || text == std::to_string(next))
        << "round " << round << ": \"" << text << '"';
    previous = ReadHighScoreFrom(mPath.c_str());
  }
}

// Two copies of the game end at once. The interleaving that lost a score is
// forced: this process takes the lock and reads the stored score as a copy
// about to save 172 would; a second process then saves 573 while this one
// still decides. Only when the second process waits for the lock does the
// 573 it saves come after the 172 and survive.
TEST_F(HighScoreTest, ASaveWaitsForAnotherCopysReadCompareWrite) {
  Put("100");
  host::FileLock lock;
  std::string error;
  ASSERT_TRUE(lock.Acquire(HighScoreLockPath(mPath), &error)) << error;
  ASSERT_LT(ReadHighScoreFrom(mPath.c_str()), 172);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string childError;
    std::_Exit(SaveHighScoreIfBetterTo(mPath.c_str(), 573, &childError) ? 0 : 1);
  }
  // Time for the other copy to reach its save (it waits there when it must).
  int status = 0;
  for (int waited = 0; waited < 50 && waitpid(child, &status, WNOHANG) == 0; ++waited) usleep(10000);
  ASSERT_TRUE(WriteHighScoreTo(mPath.c_str(), 172, &error)) << error;
  lock.Release();
  ASSERT_EQ(waitpid(child, &status, 0) == child || errno == ECHILD, true);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Contents(), "573");
}

// Many copies saving at once, each a different score: the best survives.
TEST_F(HighScoreTest, CopiesSavingAtOnceKeepTheBestScore) {
  for (int round = 0; round < 10; ++round) {
    Put("0");
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int copy = 0; copy < 6; ++copy) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(start[1]);
        char go;
        const bool started = read(start[0], &go, 1) == 0;  // all start when the pipe closes
        std::string error;
        const int score = 1000 + ((copy * 7 + round) % 6) * 100;
        std::_Exit(started && SaveHighScoreIfBetterTo(mPath.c_str(), score, &error) ? 0 : 1);
      }
      children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(Contents(), "1500") << "round " << round;
  }
}

}  // namespace
