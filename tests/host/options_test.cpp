// The desktop program's command line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/options.h"

namespace {

// Puts a program name in front as argv[0] and passes /work/here as the folder the program was
// started from, which relative paths are joined to. The vector is a copy, so the caller's list is
// unchanged.
bool Parse(std::vector<const char*> arguments, HostOptions* options, std::string* error) {
  arguments.insert(arguments.begin(), "wumblez");
  return ParseOptions(static_cast<int>(arguments.size()), arguments.data(), "/work/here", options,
                      error);
}

// Without arguments headless is off, frames is 0 and no screenshot is asked for.
TEST(Options, DefaultsWithoutArguments) {
  HostOptions options;
  std::string error;
  ASSERT_TRUE(Parse({}, &options, &error));
  EXPECT_FALSE(options.headless);
  EXPECT_EQ(options.frames, 0u);
  EXPECT_EQ(options.scale, 0) << "the largest that fits the screen";
  EXPECT_EQ(options.workers, 0) << "the environment's or one per core";
  EXPECT_TRUE(options.screenshots.empty());
}

// A value may follow as the next argument or after =. Relative paths are joined to /work/here, and
// an absolute path such as /tmp/b.png is kept as it is. Each --screenshot-at adds an entry in the
// order given.
TEST(Options, EveryOptionIsRead) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(Parse({"--headless", "--frames", "120", "--record=rec.txt", "--screenshot-at",
                     "10:a.png", "--screenshot-at=20:/tmp/b.png", "--audio-out", "out.wav",
                     "--scale", "3", "--fullscreen", "--uncapped", "--stats", "--demo-dir",
                     "demo", "--autoplay", "--workers=3"},
                    &o, &error))
      << error;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.frames, 120u);
  // Relative paths are taken from where the program was started.
  EXPECT_EQ(o.recordPath, "/work/here/rec.txt");
  ASSERT_EQ(o.screenshots.size(), 2u);
  EXPECT_EQ(o.screenshots[0].frame, 10u);
  EXPECT_EQ(o.screenshots[0].path, "/work/here/a.png");
  EXPECT_EQ(o.screenshots[1].frame, 20u);
  EXPECT_EQ(o.screenshots[1].path, "/tmp/b.png");
  EXPECT_EQ(o.audioOutPath, "/work/here/out.wav");
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.fullscreen);
  EXPECT_TRUE(o.uncapped);
  EXPECT_TRUE(o.stats);
  EXPECT_EQ(o.demoDir, "/work/here/demo");
  EXPECT_TRUE(o.autoplay);
  EXPECT_EQ(o.workers, 3);

  // The second parse reuses o and checks only the options it names.
  ASSERT_TRUE(Parse({"--replay", "/abs/replay.txt", "--help", "--version", "--integer-scale",
                     "--write-config"},
                    &o, &error));
  EXPECT_EQ(o.replayPath, "/abs/replay.txt");
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  EXPECT_TRUE(o.integerScale);
  EXPECT_TRUE(o.writeConfig);

  // -h and -v are short for --help and --version.
  HostOptions shortly;
  ASSERT_TRUE(Parse({"-h", "-v"}, &shortly, &error)) << error;
  EXPECT_TRUE(shortly.help);
  EXPECT_TRUE(shortly.version);
}

// Each bad command line must make ParseOptions return false with the reason inside a one-line
// error. --frames needs a whole number above 0 with no sign, nothing after it and no overflow, and
// --scale and --workers take 1 to 16. A screenshot needs a frame from 1 and a file name. Flags
// refuse =value, an empty value after = counts as none, a word without dashes is unknown, and
// --autoplay cannot be combined with --replay.
TEST(Options, BadCommandLinesAreRefusedWithAReason) {
  struct Case {
    std::vector<const char*> arguments;
    const char* reason;
  };
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"headless"}, "unknown option 'headless'"},
      {{"--frames"}, "--frames needs a value"},
      {{"--frames", "0"}, "--frames needs a whole number"},
      {{"--frames", "-3"}, "--frames needs a whole number"},
      {{"--frames", "12x"}, "--frames needs a whole number"},
      {{"--frames", "99999999999999999999999"}, "--frames needs a whole number"},
      {{"--scale", "0"}, "--scale needs a whole number from 1 to 16"},
      {{"--scale", "17"}, "--scale needs a whole number from 1 to 16"},
      {{"--workers", "0"}, "--workers needs a whole number from 1 to 16"},
      {{"--workers", "17"}, "--workers needs a whole number from 1 to 16"},
      {{"--workers", "two"}, "--workers needs a whole number from 1 to 16"},
      {{"--screenshot-at", "x.png"}, "--screenshot-at needs FRAME:FILE"},
      {{"--screenshot-at", "0:x.png"}, "--screenshot-at needs FRAME:FILE"},
      {{"--screenshot-at", "5:"}, "--screenshot-at needs FRAME:FILE"},
      {{"--headless=yes"}, "--headless takes no value"},
      {{"--replay="}, "--replay needs a value"},
      {{"--autoplay", "--replay", "r.txt"}, "--autoplay and --replay"},
  };
  for (const Case& c : cases) {
    HostOptions options;
    std::string error;
    // The first argument labels a failing case.
    EXPECT_FALSE(Parse(c.arguments, &options, &error)) << c.arguments[0];
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

}  // namespace
