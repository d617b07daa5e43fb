// What the program does with the resources the engine cannot load
// (engine/files/resource_report.h says each on standard error): a missing
// resource folder means the program cannot go on, so the window says why
// until it is closed (headless, the run ends after three seconds of its
// clock) and the program ends with status 2; a file that cannot be loaded
// is shown over the window's picture for a few seconds.
#pragma once

#include <atomic>
#include <cstdint>

class Window;

class ResourceFailures {
 public:
  // Listens to the engine's reports from now on; window is null headless.
  void Attach(Window* window);

  static void OnReport(const char* line, bool folderMissing, void* context);
  static void OnFrameShown(uint64_t framesShown, void* context);

  // Frames shown from the report of a missing folder to the end of a
  // headless run: three seconds at 60 Hz.
  static constexpr uint64_t HEADLESS_STOP_FRAMES = 180;

 private:
  Window* mWindow = nullptr;
  std::atomic<uint64_t> mStopAtFrame{0};  // 0: none
};
