// The desktop program as its users run it: a probe program made like the
// game (and the game itself, when it is in the tree) run in child processes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "tests/platform/screen_text.h"

// Runs the probe program, and the game itself, as child processes and checks what a user would
// see: the exit status, standard output and error, and the files a run leaves behind (logs,
// records, screenshots, wave files, controls files). StartProgram forks and execs with standard
// output and error sent to fresh files, and WaitProgram reaps the child and reads those files
// back; RunProgram does both in one call, and the split lets a test signal a running child. All
// tests share the current folder and tell their files apart by name. XServer starts a private Xvfb
// for the tests that need a real display.
extern char** environ;

namespace {

// Filled only by WaitProgram, after the child has exited, so out and err hold everything the child
// wrote.
struct Result {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out, err;
};

// A file that cannot be opened reads as empty text, so a poll on a file not yet written simply
// sees zero lines.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits on newlines without keeping a trailing empty line: "a\nb\n" and "a\nb" both give two
// lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// pid stays at fork's -1 when the fork fails, and WaitProgram then skips waiting and reports
// status -1.
struct Child {
  pid_t pid = -1;
  std::string outPath, errPath;
};

// Starts program with the arguments, the environment plus extra variables
// (those named in unset left out), in folder cwd when given.
Child StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& extra = {},
                   const std::vector<std::string>& unset = {}, const std::string& cwd = "") {
  // The parent's pid plus a counter keeps the output files of every run apart, both within one
  // test process and between test processes running at once.
  static int runs = 0;
  const std::string base = "run" + std::to_string(getpid()) + "_" + std::to_string(runs++);
  Child child;
  child.outPath = base + ".out";
  child.errPath = base + ".err";

  std::vector<std::string> envText;
  // A variable is dropped only on an exact name match: "DISPLAY" drops "DISPLAY=:0" but not
  // "DISPLAYX=1", because "=" is part of the compared prefix.
  for (char** e = environ; *e; ++e) {
    bool drop = false;
    for (const std::string& name : unset)
      drop = drop || std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
    if (!drop) envText.push_back(*e);
  }
  // The extra variables go after the inherited ones, so a variable meant to be replaced must also
  // be listed in unset.
  envText.insert(envText.end(), extra.begin(), extra.end());
  std::vector<char*> envp, argv;
  // envp and argv point into the strings of envText and argText, so those vectors must not change
  // between here and execve.
  for (std::string& e : envText) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argText{program};
  argText.insert(argText.end(), arguments.begin(), arguments.end());
  for (std::string& a : argText) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  // Opened before the fork so the child inherits them; the parent closes its copies once the child
  // exists.
  const int out = open(child.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = open(child.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  child.pid = fork();
  if (child.pid == 0) {
    // Replaces the child's standard output and error, which is all that RunProgram's callers read.
    dup2(out, 1);
    dup2(err, 2);
    // A failed chdir or execve ends the child with 127, which WaitProgram reports as an ordinary
    // exit status.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  close(err);
  return child;
}

// Blocks until the child ends; status stays -1 if it died from a signal, so a test expecting 0 or
// 2 fails on a crash.
Result WaitProgram(const Child& child) {
  Result result;
  int status = 0;
  if (child.pid > 0 && waitpid(child.pid, &status, 0) == child.pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  result.out = ReadFile(child.outPath);
  result.err = ReadFile(child.errPath);
  return result;
}

// Start and wait in one step, for tests that do not touch the child while it runs.
Result RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& extra = {},
                  const std::vector<std::string>& unset = {}, const std::string& cwd = "") {
  return WaitProgram(StartProgram(program, arguments, extra, unset, cwd));
}

// PROBE_PATH is set by the build to the probe binary's path.
const std::string PROBE = PROBE_PATH;

// Falls back to "." when getcwd fails, for example on a path longer than the buffer.
std::string CurrentFolderPath() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string(".");
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every option must appear in --help, and --version must begin with the program's name.
TEST(Program, HelpAndVersion) {
  const Result help = RunProgram(PROBE, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--headless", "--frames N", "--autoplay", "--replay FILE",
                             "--record FILE", "--screenshot-at N:FILE", "--audio-out FILE.wav",
                             "--scale K", "--fullscreen", "--uncapped", "--stats", "--demo-dir DIR",
                             "--version"})
    EXPECT_TRUE(Contains(help.out, option)) << option;
  const Result version = RunProgram(PROBE, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("host_probe ", 0), 0u) << version.out;
}

// Each bad command line or unreadable file must end with status 2 and exactly one line on standard
// error, prefixed "host_probe: ".
TEST(Program, BadCommandLinesAndFilesEndWithStatus2AndOneLine) {
  // The first line has the replay's "buttons x y" form and the second cannot be read as one.
  std::ofstream("bad_replay.txt") << "4000 128 128\nnot a sample\n";
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--headless", "--frames"},
      {"--headless", "--frames", "0"},
      {"--headless", "--scale", "99"},
      {"--headless", "--replay", "/no/such/replay.txt"},
      {"--headless", "--replay", "bad_replay.txt"},
      {"--headless", "--record", "/no/such/folder/rec.txt"},
      {"--headless", "--screenshot-at", "shot.png"},
      {"--headless", "--autoplay", "--replay", "bad_replay.txt"},
  };
  for (const auto& arguments : cases) {
    const Result result = RunProgram(PROBE, arguments);
    // The last argument is enough to tell the cases apart in a failure message.
    SCOPED_TRACE(arguments.back());
    EXPECT_EQ(result.status, 2);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("host_probe: ", 0), 0u) << lines[0];
  }
}

// --frames 5 ends the run the way the system's exit request does; --stats adds the summary lines
// checked below.
TEST(Program, FramesEndTheRunAsTheSystemsExitRequest) {
  const Result result = RunProgram(PROBE, {"--headless", "--frames", "5", "--stats"},
                            {"PROBE_LOG=frames_log.txt"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "frames: 5\n")) << result.out;
  for (const char* line : {"frames per second: ", "frame time median: ",
                           "frame time 99th percentile: ", "heap high-water mark: "})
    EXPECT_TRUE(Contains(result.out, line)) << line;
  // Exactly five frames, and the exit request ends the program without the
  // application's Destroy.
  const std::vector<std::string> log = Lines(ReadFile("frames_log.txt"));
  // One "create" line plus five frame lines, and no "destroy", because this way of ending skips
  // Destroy.
  ASSERT_EQ(log.size(), 6u) << ReadFile("frames_log.txt");
  EXPECT_EQ(log[0], "create");
  EXPECT_EQ(log[5].rfind("frame 5 ", 0), 0u);
}

// The probe calls Quit itself on frame 3, so the log holds create, three frames and destroy: five
// lines.
TEST(Program, QuitByTheApplicationRunsItsDestroy) {
  const Result result =
      RunProgram(PROBE, {"--headless", "--stats"}, {"PROBE_LOG=quit_log.txt", "PROBE_QUIT_FRAMES=3"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "frames: 3\n")) << result.out;
  const std::vector<std::string> log = Lines(ReadFile("quit_log.txt"));
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log.back(), "destroy");
}

// Records 40 autopilot frames, then replays them twice while recording again; both new records
// must match the source and both frame logs must match each other.
TEST(Program, SameReplayGivesTheSameRun) {
  // A recorded autopilot run is the replay.
  Result first = RunProgram(PROBE, {"--headless", "--frames", "40", "--autoplay", "--record",
                             "replay_source.txt"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string replay = ReadFile("replay_source.txt");
  // --record writes one line per frame played.
  ASSERT_EQ(Lines(replay).size(), 40u);

  std::string records[2], logs[2];
  for (int i = 0; i < 2; ++i) {
    const std::string record = "replay_again" + std::to_string(i) + ".txt";
    const std::string log = "replay_log" + std::to_string(i) + ".txt";
    const Result again = RunProgram(PROBE, {"--headless", "--frames", "40", "--replay",
                                     "replay_source.txt", "--record", record},
                             {"PROBE_LOG=" + log});
    ASSERT_EQ(again.status, 0) << again.err;
    records[i] = ReadFile(record);
    logs[i] = ReadFile(log);
  }
  EXPECT_EQ(records[0], replay);
  EXPECT_EQ(records[1], replay);
  EXPECT_EQ(logs[0], logs[1]);

  // Frame n saw line n of the replay, at 1/60 s a frame after the first.
  const std::vector<std::string> lines = Lines(replay);
  const std::vector<std::string> log = Lines(logs[0]);
  // "create" plus 40 frame lines; as with --frames, no "destroy".
  ASSERT_EQ(log.size(), 41u);
  for (int n = 0; n < 40; ++n) {
    unsigned buttons = 0, x = 0, y = 0, loggedButtons = 0, loggedX = 0, loggedY = 0;
    int frame = 0;
    double seconds = 0;
    // Replay lines hold the buttons in hex and the two stick axes in decimal, the order the probe
    // logs them.
    ASSERT_EQ(std::sscanf(lines[n].c_str(), "%x %u %u", &buttons, &x, &y), 3);
    ASSERT_EQ(std::sscanf(log[n + 1].c_str(), "frame %d seconds %lf buttons %x stick %u %u", &frame,
                          &seconds, &loggedButtons, &loggedX, &loggedY),
              5);
    EXPECT_EQ(frame, n + 1);
    EXPECT_EQ(loggedButtons, buttons) << "frame " << n;
    EXPECT_EQ(loggedX, x);
    EXPECT_EQ(loggedY, y);
    // Under replay the frame time is fixed at one sixtieth of a second, the first frame included,
    // which is what makes the two logs identical.
    EXPECT_NEAR(seconds, 1.0 / 60.0, 1e-6) << "every frame lasts one frame, the first too";
  }
}

// SIGTERM to a headless run without --frames must end it with status 0 and a finished record.
TEST(Program, TerminationSignalEndsAHeadlessRunLikeTheExitRequest) {
  unlink("signal_log.txt");
  const Child child = StartProgram(PROBE, {"--headless", "--record", "signal_record.txt"},
                                   {"PROBE_LOG=signal_log.txt"});
  // Wait until the run is under way (bounded: ten seconds).
  for (int i = 0; i < 1000 && Lines(ReadFile("signal_log.txt")).size() < 4; ++i) usleep(10000);
  kill(child.pid, SIGTERM);
  const Result result = WaitProgram(child);
  EXPECT_EQ(result.status, 0) << result.err;
  // The record was finished: it holds the frames played (the engine thread
  // may have begun one more frame, or logged one less, as the end raced it).
  const std::size_t frames = Lines(ReadFile("signal_log.txt")).size() - 1;
  const std::vector<std::string> record = Lines(ReadFile("signal_record.txt"));
  // The record may be one line shorter or longer than the log, since the signal can land between
  // recording a frame and logging it.
  EXPECT_GE(record.size() + 1, frames);
  EXPECT_LE(record.size(), frames + 1);
  EXPECT_GE(record.size(), 3u);
}

// The screenshot path is relative and the child starts in started_here, so the file must land
// there and not in the test's folder.
TEST(Program, ScreenshotPathsAreTakenFromWhereTheProgramStarted) {
  mkdir("started_here", 0755);
  unlink("started_here/shot.png");
  const Result result =
      RunProgram(PROBE, {"--headless", "--frames", "3", "--screenshot-at", "2:shot.png"}, {}, {},
          "started_here");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string png = ReadFile("started_here/shot.png");
  ASSERT_GT(png.size(), 8u);
  // The eight-byte PNG signature.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// The engine's debug text is printed onto the frame after it is shown; a
// screenshot of that frame holds it all the same.
TEST(Program, ScreenshotsHoldTheDebugText) {
  // Removed first so a file left by an earlier run cannot pass the test.
  unlink("debug_text.png");
  const Result result = RunProgram(
      PROBE, {"--headless", "--frames", "5", "--screenshot-at", "3:debug_text.png"}, {"PROBE_DEBUG_TEXT=1"});
  ASSERT_EQ(result.status, 0) << result.err;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, "debug_text.png"));
  // Asking libpng for RGBA lets each pixel fit one uint32_t; row stride 0 means rows packed with
  // no gaps.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  // The probe prints "frame N" on every frame, so the screenshot of frame 3 must show "frame 3" on
  // the top text row.
  EXPECT_EQ(screen_text::RowText(pixels.data(), static_cast<int>(image.width), 0), "frame 3");
}

// With every display variable removed the program must say so, fall back to headless and still
// honour --frames.
TEST(Program, WithoutADisplayItSaysSoAndRunsHeadless) {
  const Result result = RunProgram(PROBE, {"--frames", "2", "--stats"}, {},
                            {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "host_probe: no display")) << result.err;
  // --frames ends the run by itself, so no hint about Ctrl+C is due.
  EXPECT_FALSE(Contains(result.err, "Ctrl+C")) << "it ends by itself: " << result.err;
  EXPECT_TRUE(Contains(result.out, "frames: 2\n")) << result.out;
}

// A folder holding a copy of the probe (which reads resources from Res/
// beside itself), with a Res folder holding the given files (name, bytes)
// unless there is none.
std::string StartFolder(const std::string& name, bool withResources,
                        const std::vector<std::pair<std::string, std::string>>& files = {}) {
  // Rebuilt from scratch each time so files from an earlier run cannot leak into a case.
  const std::string folder = CurrentFolderPath() + "/" + name;
  std::system(("rm -rf '" + folder + "'").c_str());
  mkdir(folder.c_str(), 0755);
  // The copy is named host_probe so messages carry the same program name as the original.
  std::system(("cp '" + PROBE + "' '" + folder + "/host_probe'").c_str());
  if (withResources) mkdir((folder + "/Res").c_str(), 0755);
  // Files are written only into Res, so with withResources false nothing lands there because each
  // case without a folder passes no files.
  for (const auto& file : files) std::ofstream(folder + "/Res/" + file.first, std::ios::binary) << file.second;
  return folder;
}

// What a player or a script sees of resources that cannot be loaded: one
// line on standard error for each, and a missing resource folder ends the
// run with status 2 (headless, by itself after three seconds of its clock).
// The window shows the same lines (window_test.cpp).
TEST(Program, ResourceFailuresAreSaidOnceAndAMissingFolderEndsWithStatus2) {
  // One run per case: the start folder's contents, the extra environment, the arguments, the
  // expected status and the expected start of the single error line.
  struct Case {
    const char* name;
    bool resources;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    int status;
    std::string line;  // the one line said, after the folder the run started in
  };
  const Case cases[] = {
      {"res_none", false, {}, {"PROBE_PICTURE=a.png", "PROBE_SOUND=b.wav"}, {"--headless"}, 2,
       "no resource folder: looked for @/Res/"},
      {"res_none_frames", false, {}, {"PROBE_SOUND=b.wav"}, {"--headless", "--frames", "5"}, 2,
       "no resource folder: looked for @/Res/"},
      {"res_missing_picture", true, {}, {"PROBE_PICTURE=a.png"}, {"--headless", "--frames", "5"}, 0,
       "cannot load Res/a.png: No such file or directory"},
      {"res_missing_sound", true, {}, {"PROBE_SOUND=b.wav"}, {"--headless", "--frames", "5"}, 0,
       "cannot load Res/b.wav: No such file or directory"},
      {"res_refused_picture", true, {{"a.png", "not a picture"}}, {"PROBE_PICTURE=a.png"},
       {"--headless", "--frames", "5"}, 0, "cannot load Res/a.png: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = StartFolder(c.name, c.resources, c.files);
    std::vector<std::string> environment = c.environment;
    environment.push_back("PROBE_LOG=" + folder + "/log.txt");
    const Result result = RunProgram(folder + "/host_probe", c.arguments, environment, {}, folder);
    EXPECT_EQ(result.status, c.status) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    std::string line = c.line;
    // "@" stands for the folder the run started in, which is known only once StartFolder has made
    // it.
    if (line.find('@') != std::string::npos) line.replace(line.find('@'), 1, folder);
    // Only the start is compared, so the system's reason for a refused picture may follow in any
    // wording.
    EXPECT_EQ(lines[0].substr(0, line.size()), line);
    // With "--headless" alone nothing bounds the run, so it must have ended by itself: three
    // seconds at 60 frames a second is at least 180 frame lines.
    if (c.arguments.size() == 1) {
      // Ended by itself: three seconds of frames after the report.
      EXPECT_GE(Lines(ReadFile(folder + "/log.txt")).size(), 180u);
    }
  }

  // Without a display or --frames the one line about running headless says
  // how to stop it.
  const std::string folder = StartFolder("res_none_nodisplay", false);
  // No arguments and no display: one line about running headless and one about the missing folder.
  const Result result = RunProgram(folder + "/host_probe", {}, {"PROBE_PICTURE=a.png"},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, folder);
  EXPECT_EQ(result.status, 2);
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_TRUE(Contains(lines[0], "running headless until Ctrl+C")) << lines[0];
}

// Display 9999 is named but nothing answers there, so the run must fail with status 2 rather than
// fall back to headless.
TEST(Program, ADisplayThatCannotBeOpenedEndsWithStatus2) {
  // No X server listens on display 9999.
  const Result result = RunProgram(PROBE, {"--frames", "2"}, {"DISPLAY=:9999"},
                                   {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(result.status, 2);
  const std::vector<std::string> lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0].rfind("host_probe: cannot open display :9999", 0), 0u) << lines[0];
}

// A record path in a missing folder must be reported before any display is tried, so no line
// mentions the display.
TEST(Program, OptionFilesAreCheckedBeforeAnyDisplay) {
  const Result result = RunProgram(PROBE, {"--record", "/no/such/folder/rec.txt"},
                                   {"DISPLAY=:9999"}, {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.err, "/no/such/folder/rec.txt")) << result.err;
  EXPECT_FALSE(Contains(result.err, "display")) << result.err;
}

// A private X server of 1024 x 768 for the tests that need a display; skips
// the test where Xvfb is not installed.
class XServer {
 public:
  // Without Xvfb no server starts: pid_ stays -1, Ready is false and the destructor does nothing.
  XServer() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    // Display numbers 200 to 699, chosen by pid so concurrent test processes usually pick
    // different displays.
    number_ = 200 + getpid() % 500;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string display = ":" + std::to_string(number_);
      execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
            "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits up to 100 polls of 50 ms, five seconds, for the server's socket to appear.
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; ++i) usleep(50000);
    ready_ = access(socket.c_str(), F_OK) == 0;
  }
  // Stops and reaps the server so no Xvfb outlives the test.
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ready() const { return ready_; }
  std::string Display() const { return "DISPLAY=:" + std::to_string(number_); }

 private:
  pid_t pid_ = -1;
  int number_ = 0;
  bool ready_ = false;
};

// On the 1024 x 768 screen, scale 3 gives 1440 x 816, a 480 x 272 frame tripled, which is too
// wide; scale 2 gives 960 x 544, which fits.
TEST(Program, TheWindowTakesTheLargestScaleThatFitsAndRefusesALargerOne) {
  XServer server;
  if (!server.Ready()) GTEST_SKIP() << "no Xvfb";
  const std::vector<std::string> unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  // SDL_AUDIODRIVER=dummy keeps the windowed runs from needing a sound device.
  const Result tooLarge = RunProgram(PROBE, {"--frames", "2", "--scale", "3"},
                                     {server.Display(), "SDL_AUDIODRIVER=dummy"}, unset);
  EXPECT_EQ(tooLarge.status, 2);
  const std::vector<std::string> lines = Lines(tooLarge.err);
  ASSERT_EQ(lines.size(), 1u) << tooLarge.err;
  EXPECT_TRUE(Contains(lines[0], "--scale 3 makes a window of 1440 x 816")) << lines[0];
  EXPECT_TRUE(Contains(lines[0], "the largest that fits is 2")) << lines[0];

  // Without --scale the program picks the largest scale that fits and runs normally.
  const Result fits = RunProgram(PROBE, {"--frames", "2", "--stats"},
                                 {server.Display(), "SDL_AUDIODRIVER=dummy"}, unset);
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_TRUE(Contains(fits.out, "frames: 2\n")) << fits.out;
}

// --write-config writes the default controls file under XDG_CONFIG_HOME; a second call must refuse
// with status 2 and leave the edited file as it is; a normal run then reads the file and reports
// its bad key while still ending with status 0.
TEST(Program, WriteConfigWritesTheDefaultControlsOnceAndTheFileIsRead) {
  char folder[] = "/tmp/program_test_config.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string config = std::string("XDG_CONFIG_HOME=") + folder + "/config";
  const std::string file = std::string(folder) + "/config/wumblez/controls.ini";
  const Result written = RunProgram(PROBE, {"--write-config"}, {config});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_TRUE(Contains(written.out, file)) << written.out;
  const std::string text = ReadFile(file);
  EXPECT_TRUE(Contains(text, "[keyboard]\n")) << text;
  EXPECT_TRUE(Contains(text, "cross = X, Space, Return, Keypad Enter\n")) << text;

  // Appends a second [keyboard] section whose key name cannot be parsed.
  std::ofstream(file, std::ios::app) << "[keyboard]\nsquare = NoSuchKey\n";
  const std::string edited = ReadFile(file);
  const Result again = RunProgram(PROBE, {"--write-config"}, {config});
  EXPECT_EQ(again.status, 2);
  EXPECT_TRUE(Contains(again.err, "already there")) << again.err;
  EXPECT_EQ(ReadFile(file), edited) << "a file that is there is never replaced";

  const Result run = RunProgram(PROBE, {"--headless", "--frames", "1"}, {config});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Contains(run.err, file + ": line ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "no key is called 'NoSuchKey'")) << run.err;
  unlink(file.c_str());
  rmdir((std::string(folder) + "/config/wumblez").c_str());
  rmdir((std::string(folder) + "/config").c_str());
  rmdir(folder);
}

// The controls file as users write it: a byte-order mark from a Windows
// editor, a misspelt section (named once, with its line) and a file of junk
// (a few lines and a count, its bytes escaped).
TEST(Program, ControlsFileProblemsAreSaidBrieflyAndSafely) {
  // Each case rewrites the same controls file and expects exactly the listed lines on standard
  // error and status 0.
  char folder[] = "/tmp/program_test_controls.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string config = std::string("XDG_CONFIG_HOME=") + folder;
  const std::string file = std::string(folder) + "/wumblez/controls.ini";
  mkdir((std::string(folder) + "/wumblez").c_str(), 0755);
  std::string junk;
  // 10000 identical lines, none of them "name = value": five are shown and the rest are counted,
  // and 5 + 9995 is 10000.
  for (int i = 0; i < 10000; ++i) junk += "\x1b[31m\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> said;  // each line after "host_probe: FILE: "
  };
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF[keyboard]\ncross = X\n", {}},
      {"misspelt section", "[keybaord]\ncross = X\nsquare = Z\n\n[controller]\ncross = a\n",
       {"line 1: no section is called [keybaord] (there are [keyboard] and [controller]); its lines "
        "are left out"}},
      {"junk", junk,
       {"line 1: expected 'name = value'", "line 2: expected 'name = value'",
        "line 3: expected 'name = value'", "line 4: expected 'name = value'",
        "line 5: expected 'name = value'", "and 9995 more problems, not shown"}},
      {"unprintable name", "[keyboard]\ncross = \x1b[2J\x7f\xff\n",
       {"line 2: no key is called '\\x1B[2J\\x7F\\xFF'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written in binary mode so the bytes reach the file unchanged.
    std::ofstream(file, std::ios::binary) << c.text;
    const Result run = RunProgram(PROBE, {"--headless", "--frames", "1"}, {config});
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), c.said.size()) << run.err;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], "host_probe: " + file + ": " + c.said[i]);
  }
  unlink(file.c_str());
  rmdir((std::string(folder) + "/wumblez").c_str());
  rmdir(folder);
}

// A screenshot path in a missing folder is found only when the shot is taken, and it must still
// end the run with status 2.
TEST(Program, AScreenshotThatCannotBeSavedEndsTheRunWithStatus2) {
  const Result result =
      RunProgram(PROBE, {"--headless", "--frames", "3", "--screenshot-at", "2:/no/such/folder/a.png"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(Contains(result.err, "/no/such/folder/a.png")) << result.err;
}

TEST(Program, AudioOutWritesAWaveFile) {
  unlink("probe_sound.wav");
  const Result result =
      RunProgram(PROBE, {"--headless", "--frames", "30", "--audio-out", "probe_sound.wav"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string wav = ReadFile("probe_sound.wav");
  // 44 bytes is the smallest RIFF wave header; "RIFF" starts at offset 0 and "WAVE" at offset 8.
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 4), "WAVE");

  // A wave file that cannot be created is an error of the command line: status 2 and one line.
  const Result refused =
      RunProgram(PROBE, {"--headless", "--frames", "3", "--audio-out", "/no/such/folder/a.wav"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(Lines(refused.err).size(), 1u) << refused.err;
}

// WUMBLEZ_PATH is set by the build to the game's binary, which runs the same way as the probe.
TEST(Program, WumblezRunsHeadlessForAGivenNumberOfFrames) {
  const Result result = RunProgram(WUMBLEZ_PATH, {"--headless", "--frames", "120", "--stats"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(Contains(result.out, "frames: 120\n")) << result.out;
}

}  // namespace
