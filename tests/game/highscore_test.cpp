#include "game/HighScore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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
    std::remove(mPath.c_str());
    std::remove((mPath + ".tmp").c_str());
    rmdir(mDir.c_str());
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
    const char* bytes;
    int expected;
  } cases[] = {
      {"123", 123},      {"  42abc", 42},    {"\n\t7\n", 7},  {"-15", -15},
      {"+8", 8},         {"2147483647", 2147483647},
      {"", 0},           {"abc", 0},         {"   ", 0},      {"-", 0},
      {"99999999999", 0},  // beyond an int: no usable number
  };
  for (const Case& c : cases) {
    Put(c.bytes);
    EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), c.expected) << '"' << c.bytes << '"';
  }
}

TEST_F(HighScoreTest, WriteReplacesTheFileWithTheDigitsAlone) {
  Put("9999999 and more");
  ASSERT_TRUE(WriteHighScoreTo(mPath.c_str(), 42));
  EXPECT_EQ(Contents(), "42");
  ASSERT_TRUE(WriteHighScoreTo(mPath.c_str(), -3));
  EXPECT_EQ(Contents(), "-3");
  EXPECT_EQ(access((mPath + ".tmp").c_str(), F_OK), -1) << "temporary file left behind";
}

TEST_F(HighScoreTest, WriteIntoAFolderThatCannotBeWrittenKeepsNothingAndSaysSo) {
  EXPECT_FALSE(WriteHighScoreTo((mDir + "/missing/score.bin").c_str(), 5));
}

// The program is stopped in the middle of writing: the file size limit lets
// only two bytes of "12345" out, and the process dies of SIGXFSZ in the write.
void WriteWithTwoBytesAllowed(const char* path, int score) {
  std::signal(SIGXFSZ, SIG_DFL);
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = 2;
  setrlimit(RLIMIT_FSIZE, &limit);
  WriteHighScoreTo(path, score);
  std::exit(0);
}

TEST_F(HighScoreTest, WriteCutShortLeavesTheOldScore) {
  Put("42");
  EXPECT_EXIT(WriteWithTwoBytesAllowed(mPath.c_str(), 12345), ::testing::KilledBySignal(SIGXFSZ),
              "");
  EXPECT_EQ(Contents(), "42");
  EXPECT_EQ(ReadHighScoreFrom(mPath.c_str()), 42);
}

}  // namespace
