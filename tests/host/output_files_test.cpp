// The files the desktop program writes because the user asked (--record,
// --audio-out, --screenshot-at): each is complete or not made at all, a
// failure says which file and why in one line and makes the exit status 2,
// and whatever was there before stays as it was.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Result {
  int status = -1;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the probe program headless in folder dir. A size limit makes every
// file the program writes fail past that many bytes, as a full disk does.
Result RunProbe(const std::string& dir, std::vector<std::string> arguments, rlim_t sizeLimit = RLIM_INFINITY) {
  arguments.insert(arguments.begin(), {PROBE_PATH, "--headless"});
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string errPath = dir + "/stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write past the limit fails instead
    struct rlimit limit = {sizeLimit, sizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Result result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.err = ReadFile(errPath);
  return result;
}

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/output_files_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
  }
  void TearDown() override {
    if (!HasFailure()) std::filesystem::remove_all(mDir);
  }
  // Files in the folder besides stderr.txt and the given ones: a temporary
  // file left behind shows here.
  int Others(std::initializer_list<const char*> known) const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mDir)) {
      const std::string name = entry.path().filename();
      bool isKnown = name == "stderr.txt";
      for (const char* k : known) isKnown = isKnown || name == k;
      n += isKnown ? 0 : 1;
    }
    return n;
  }
  std::string mDir;
};

TEST_F(OutputFilesTest, OutputsThatCannotBeWrittenEndWithStatus2AndLeaveThePreviousFile) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    rlim_t sizeLimit;
    const char* file;        // the output, holding "previous" before the run
    const char* complaint;   // in the one line on standard error
  } cases[] = {
      {"record on a full disk", {"--frames", "600", "--record", "rec.txt"}, 2000, "rec.txt",
       "record: cannot write"},
      {"capture on a full disk", {"--frames", "60", "--audio-out", "sound.wav"}, 2000, "sound.wav",
       "audio capture: cannot write"},
      {"screenshot on a full disk", {"--frames", "3", "--screenshot-at", "2:shot.png"}, 300,
       "shot.png", "screenshot: cannot write"},
      {"screenshot of a frame never shown", {"--frames", "3", "--screenshot-at", "9:shot.png"},
       RLIM_INFINITY, "shot.png", "the run ended before frame 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = mDir + "/" + c.file;
    std::ofstream(file) << "previous";
    const Result result = RunProbe(mDir, c.arguments, c.sizeLimit);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.complaint), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(ReadFile(file), "previous");
    EXPECT_EQ(Others({"rec.txt", "sound.wav", "shot.png"}), 0) << "a temporary file stayed behind";
  }
}

TEST_F(OutputFilesTest, ATargetThatIsNotARegularFileIsRefusedAndKept) {
  ASSERT_EQ(mkfifo((mDir + "/fifo").c_str(), 0644), 0);
  const std::vector<std::vector<std::string>> cases = {
      {"--frames", "3", "--screenshot-at", "2:/dev/null"},
      {"--frames", "3", "--screenshot-at", "2:fifo"},
      {"--frames", "3", "--record", "/dev/null"},
      {"--frames", "3", "--audio-out", "fifo"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.back());
    const Result result = RunProbe(mDir, arguments);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
  }
  struct stat info;
  ASSERT_EQ(stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  ASSERT_EQ(stat((mDir + "/fifo").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(Others({"fifo"}), 0);
}

TEST_F(OutputFilesTest, CompleteOutputsReplaceThePreviousFiles) {
  for (const char* name : {"rec.txt", "sound.wav", "shot.png"}) std::ofstream(mDir + "/" + name) << "previous";
  const Result result = RunProbe(mDir, {"--frames", "30", "--record", "rec.txt", "--audio-out", "sound.wav",
                                   "--screenshot-at", "5:shot.png"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string record = ReadFile(mDir + "/rec.txt");
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 30) << record;
  EXPECT_EQ(ReadFile(mDir + "/sound.wav").substr(0, 4), "RIFF");
  EXPECT_EQ(ReadFile(mDir + "/shot.png").substr(1, 3), "PNG");
  EXPECT_EQ(Others({"rec.txt", "sound.wav", "shot.png"}), 0);
}

}  // namespace
