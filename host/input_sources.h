// Controller sources of the desktop program besides the keyboard and
// gamepad: a replay file, a recording of whatever source plays, and the
// program's autopilot. Each has a HostInputFn-shaped Sample called on the
// engine thread with the index of the frame being played.
//
// Replay and record files are text, one line per frame, frame 0 first:
// "buttons(hex) stickX stickY", e.g. "4000 128 255".
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ctrl.h"
#include "platform/host/host.h"
#include "platform/host/safe_file.h"

// The idle controller: no buttons, the stick in its centre.
SceCtrlData IdleSample();

// One line of a replay file (without its newline; a trailing '\r' is
// allowed). False when it is not "hex decimal decimal" with sticks 0 to 255.
bool ParseSampleLine(const std::string& line, SceCtrlData* sample);
std::string FormatSampleLine(const SceCtrlData& sample);

// A replay of any length takes a few bytes of memory: Load checks every line
// and keeps the file open, and the lines are read as the frames come.
class ReplaySource {
 public:
  ReplaySource() = default;
  ~ReplaySource();
  ReplaySource(const ReplaySource&) = delete;
  ReplaySource& operator=(const ReplaySource&) = delete;

  // False with a one-line reason when the file cannot be read or a line is
  // malformed.
  bool Load(const std::string& path, std::string* error);
  // The sample of the frame; the idle controller after the last line.
  // Frames are asked for in order (a frame may be asked for again).
  void Sample(SceCtrlData* sample, uint64_t frame);
  uint64_t FrameCount() const { return mFrameCount; }

  static void Input(SceCtrlData* sample, uint64_t frame, void* context);

 private:
  std::mutex mLock;
  // The file's read buffer, ours: the C library's own is small, and where
  // each refill is a call to another thread (the browser's file system runs
  // on the page's thread) a whole replay is read in a few calls.
  std::unique_ptr<char[]> mBuffer;
  std::FILE* mFile = nullptr;
  uint64_t mFrameCount = 0;
  uint64_t mLinesRead = 0;  // mCurrent is line mLinesRead - 1
  SceCtrlData mCurrent{};
};

// Wraps another source: every peek within one frame gets the frame's first
// sample (so the file replays the run exactly), and each frame's sample is
// written as its line. Frames shown without a peek repeat the sample in
// effect, so line n is always frame n. The lines go to a temporary file that
// replaces the record file when the run ends, so a failed recording leaves
// the previous file as it was.
class RecordingSource {
 public:
  // False with a one-line reason when the record file is refused or no
  // temporary file can be made beside it.
  bool Open(const std::string& path, HostInputFn inner, void* innerContext, std::string* error);
  // The source it records (it may be chosen after the file is made).
  void SetInner(HostInputFn inner, void* innerContext);
  void Sample(SceCtrlData* sample, uint64_t frame);
  // Writes the last frame's line and puts the file in place; later samples
  // are not written. A recording that could not be written completely says
  // why and makes the program's exit status 2.
  void Finish();

  static void Input(SceCtrlData* sample, uint64_t frame, void* context);
  static void OnShutdown(void* context);

 private:
  std::mutex mLock;
  host::SafeFile mFile;
  HostInputFn mInner = nullptr;
  void* mInnerContext = nullptr;
  bool mHaveFrame = false;
  uint64_t mFrame = 0;
  SceCtrlData mSample{};
};

// Asks the autopilot the program registered (HostRegisterAutopilot) at each
// sample, so a program may register it late (while it makes its
// application). Without one the controller stays idle and a note says so
// once.
class AutopilotSource {
 public:
  explicit AutopilotSource(const char* program) : mProgram(program) {}
  void Sample(SceCtrlData* sample, uint64_t frame);
  static void Input(SceCtrlData* sample, uint64_t frame, void* context);

 private:
  const char* mProgram;
  bool mWarned = false;
};
