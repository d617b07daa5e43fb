// The desktop program's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScreenshotAt {
  uint64_t frame;    // after this frame has been shown (1 is the first)
  std::string path;  // absolute
};

struct HostOptions {
  bool headless = false;
  uint64_t frames = 0;  // 0: no limit
  bool autoplay = false;
  std::string replayPath;  // paths are absolute once parsed
  std::string recordPath;
  std::vector<ScreenshotAt> screenshots;
  std::string audioOutPath;
  int scale = 0;  // 0: the largest that fits the screen (at most 4)
  bool fullscreen = false;
  bool integerScale = false;
  bool uncapped = false;
  bool stats = false;
  int workers = 0;  // threads drawing a frame; 0: WUMBLEZ_GE_WORKERS or one per core
  std::string demoDir;
  bool writeConfig = false;
  bool watch = false;
  bool help = false;
  bool version = false;
};

constexpr int HOST_MAX_SCALE = 16;
constexpr int HOST_MAX_WORKERS = 16;  // the graphics processor's most (ge_host.h)

// Reads argv[1..argc-1] into options. Options take their value as the next
// argument or after '=' (--frames 60, --frames=60). Relative paths are made
// absolute against cwd. False with a one-line reason in error.
bool ParseOptions(int argc, const char* const argv[], const std::string& cwd, HostOptions* options,
                  std::string* error);

// The --help text.
std::string UsageText(const char* program);
