// Screenshots the desktop program takes: at given frames (--screenshot-at)
// and when the player asks (F12, or a program's own button through
// HostRequestScreenshot; saved as screenshots/shot-NNNN.png in the folder
// for saves). Both are saved through the renderer on the engine
// thread, right after the frame has been shown (and again when the engine's
// debug text is printed onto that frame, so they hold it too), into a temporary file that
// replaces the target only once the picture is complete. A screenshot that
// cannot be saved says which file and why; one asked for on the command line
// also makes the program's exit status 2.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/options.h"

class Screenshots {
 public:
  Screenshots(std::vector<ScreenshotAt> planned, std::string saveFolder)
      : mPlanned(std::move(planned)), mDone(mPlanned.size(), false), mSaveFolder(std::move(saveFolder)) {}

  // Any thread: save the next shown frame (HostRequestScreenshot).
  static void Request();
  // A player's screenshot that could not be saved is said to fn too (the
  // window shows it; one saved it finds through HostScreenshotsSaved).
  using NoticeFn = void (*)(const std::string& text, void* context);
  void SetNoticeListener(NoticeFn fn, void* context) {
    mNotice = fn;
    mNoticeContext = context;
  }

  void FrameShown(uint64_t framesShown);
  static void OnFrameShown(uint64_t framesShown, void* context);
  void FrameRedrawn(uint64_t framesShown);
  static void OnFrameRedrawn(uint64_t framesShown, void* context);
  // A shutdown hook: a planned screenshot whose frame was never shown is a
  // failed output too.
  void Finish();
  static void OnShutdown(void* context);

  // The first screenshots/shot-NNNN.png of folder that does not exist yet
  // (the folder is made when missing); empty, with the reason, when none can
  // be had.
  static std::string NextShotPath(const std::string& folder, std::string* error);
  // Saves the shown frame as path; false after saying why (a success is said
  // unless quiet).
  static bool Save(const std::string& path, bool quiet = false);

 private:
  std::vector<ScreenshotAt> mPlanned;
  std::mutex mDoneLock;
  std::vector<bool> mDone;  // by mPlanned's index: saved, or failed and reported
  std::string mSaveFolder;
  // What was saved at the frame shown last (engine thread only).
  uint64_t mSavedFrame = 0;
  std::vector<std::string> mSavedPaths;
  NoticeFn mNotice = nullptr;
  void* mNoticeContext = nullptr;
};
