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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Result {
  int status = -1;  // the exit status, -1 when killed
  int signal = 0;   // the signal that killed it
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts the probe program headless in folder dir; it logs its frames to
// log.txt there. A size limit makes every file the program writes fail past
// that many bytes, as a full disk does.
pid_t StartProbe(const std::string& dir, std::vector<std::string> arguments, rlim_t sizeLimit = RLIM_INFINITY) {
  arguments.insert(arguments.begin(), {PROBE_PATH, "--headless"});
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const std::string errPath = dir + "/stderr.txt";
  const std::string logPath = dir + "/log.txt";
  unlink(logPath.c_str());  // a log of a run before would tell of frames not yet shown
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write past the limit fails instead
    struct rlimit limit = {sizeLimit, sizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    setenv("PROBE_LOG", logPath.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

Result WaitProbe(const std::string& dir, pid_t pid) {
  Result result;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.err = ReadFile(dir + "/stderr.txt");
  return result;
}

Result RunProbe(const std::string& dir, std::vector<std::string> arguments, rlim_t sizeLimit = RLIM_INFINITY) {
  return WaitProbe(dir, StartProbe(dir, std::move(arguments), sizeLimit));
}

// Waits until the run has shown a few frames (bounded: ten seconds).
void AwaitFrames(const std::string& dir) {
  for (int i = 0; i < 1000; ++i) {
    const std::string log = ReadFile(dir + "/log.txt");
    if (std::count(log.begin(), log.end(), '\n') >= 4) return;
    usleep(10000);
  }
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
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
  // Files in the folder besides stderr.txt, log.txt and the given ones: a
  // temporary file left behind shows here.
  int Others(std::initializer_list<const char*> known) const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(mDir)) {
      const std::string name = entry.path().filename();
      bool isKnown = name == "stderr.txt" || name == "log.txt";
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

// Ctrl+C, a termination request and a closed terminal each end the run as
// the exit request does: the recording and the sound file are finished and
// nothing temporary stays behind.
TEST_F(OutputFilesTest, AStopSignalFinishesTheOutputs) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const pid_t pid = StartProbe(mDir, {"--record", "rec.txt", "--audio-out", "sound.wav"});
    AwaitFrames(mDir);
    kill(pid, signal);
    const Result result = WaitProbe(mDir, pid);
    EXPECT_EQ(result.status, 0) << "killed by " << result.signal << ": " << result.err;
    const std::string record = ReadFile(mDir + "/rec.txt");
    EXPECT_GE(std::count(record.begin(), record.end(), '\n'), 3) << record;
    const std::string sound = ReadFile(mDir + "/sound.wav");
    ASSERT_GE(sound.size(), 44u);
    EXPECT_EQ(sound.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(sound, 40), sound.size() - 44) << "the header states the sound written";
    EXPECT_EQ(Others({"rec.txt", "sound.wav"}), 0) << "a temporary file stayed behind";
    std::filesystem::remove(mDir + "/rec.txt");
    std::filesystem::remove(mDir + "/sound.wav");
  }
}

// A second signal ends the program at once, by that signal (unless the
// first one's orderly end came first); the outputs not finished leave no
// temporary file, and the files that were there stay as they were.
TEST_F(OutputFilesTest, ASecondStopSignalLeavesNoTemporaryFile) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(mDir + "/rec.txt") << "previous";
    const pid_t pid = StartProbe(mDir, {"--record", "rec.txt", "--audio-out", "sound.wav"});
    AwaitFrames(mDir);
    kill(pid, signal);
    kill(pid, signal);
    const Result result = WaitProbe(mDir, pid);
    EXPECT_TRUE(result.signal == signal || result.status == 0) << result.status << " " << result.err;
    if (result.signal == signal) {
      EXPECT_EQ(ReadFile(mDir + "/rec.txt"), "previous");
    }
    EXPECT_EQ(Others({"rec.txt", "sound.wav"}), 0) << "a temporary file stayed behind";
    std::filesystem::remove(mDir + "/sound.wav");
  }
}

// --record and --audio-out naming one file, however spelt, would replace one
// with the other: refused before the run, and nothing is made.
TEST_F(OutputFilesTest, RecordAndAudioOutToTheSameFileAreRefused) {
  std::filesystem::create_directory(mDir + "/sub");
  ASSERT_EQ(symlink("same.out", (mDir + "/link.out").c_str()), 0);
  struct Case {
    std::string record, audio;
    bool refused;
  } cases[] = {
      {"same.out", "same.out", true},
      {"same.out", "./same.out", true},
      {"sub/../same.out", "same.out", true},
      {mDir + "/same.out", "same.out", true},
      {"link.out", "same.out", true},  // a link to it, whose target is not there yet
      {"same.out", "other.out", false},
      {"sub/same.out", "same.out", false},
  };
  for (bool exists : {false, true}) {
    if (exists) std::ofstream(mDir + "/same.out") << "previous";
    for (const Case& c : cases) {
      SCOPED_TRACE(c.record + " and " + c.audio + (exists ? ", existing" : ""));
      const Result result = RunProbe(mDir, {"--frames", "2", "--record", c.record, "--audio-out", c.audio});
      if (!c.refused) {
        EXPECT_EQ(result.status, 0) << result.err;
        continue;
      }
      EXPECT_EQ(result.status, 2) << result.err;
      EXPECT_NE(result.err.find("--record and --audio-out name the same file"), std::string::npos) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_EQ(ReadFile(mDir + "/same.out"), exists ? "previous" : "");
      EXPECT_EQ(std::filesystem::exists(mDir + "/same.out"), exists) << "nothing is made";
    }
    for (const char* made : {"other.out", "sub/same.out"}) std::filesystem::remove(mDir + "/" + made);
  }
}

}  // namespace
