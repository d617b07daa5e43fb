// Screenshots the desktop program takes: at given frames (--screenshot-at)
// and when the player asks (F12, saved as screenshots/shot-NNNN.png in the
// program's folder). Both are saved through the renderer on the engine
// thread, right after the frame has been shown, and saved again when the
// engine's debug text is printed onto that frame, so they hold it too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"

class Screenshots {
 public:
  Screenshots(std::vector<ScreenshotAt> planned, std::string programFolder)
      : mPlanned(std::move(planned)), mProgramFolder(std::move(programFolder)) {}

  // Any thread: save the next shown frame.
  void Request() { mRequested.store(true); }

  void FrameShown(uint64_t framesShown);
  static void OnFrameShown(uint64_t framesShown, void* context);
  void FrameRedrawn(uint64_t framesShown);
  static void OnFrameRedrawn(uint64_t framesShown, void* context);

  // The first screenshots/shot-NNNN.png of folder that does not exist yet
  // (the folder is made when missing); empty when none is free.
  static std::string NextShotPath(const std::string& folder);

 private:
  // Whether the file was written (said on standard error unless quiet).
  static bool Save(const std::string& path, bool quiet = false);

  std::vector<ScreenshotAt> mPlanned;
  std::string mProgramFolder;
  std::atomic<bool> mRequested{false};
  // What was saved at the frame shown last (engine thread only).
  uint64_t mSavedFrame = 0;
  std::vector<std::string> mSavedPaths;
};
