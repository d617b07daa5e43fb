/*
 * Saves screenshots on the engine thread as frames are shown. FrameShown saves every planned shot
 * whose frame number matches, then any pending player request. FrameRedrawn saves those same paths
 * again, quietly, when that frame is redrawn. Finish, the shutdown hook, reports planned shots
 * whose frame never came. mDone, guarded by mDoneLock, is shared between FrameShown and Finish, so
 * each planned shot is reported exactly once.
 */
#include "host/screenshots.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/graphics/KRenderer.h"
#include "platform/host/host_control.h"
#include "platform/host/os/os.h"
#include "platform/host/safe_file.h"
#include "platform/screenshot.h"

namespace {
// Numbers run from 1 to 9999, so each name fits the four digits of shot-%04d.
constexpr int MAX_SHOTS = 10000;
}

void Screenshots::Request() { HostRequestScreenshot(); }

std::string Screenshots::NextShotPath(const std::string& folder, std::string* error) {
  const std::string shots = folder + "/screenshots";
  if (!host::os::MakeFolder(shots)) {
    // When making the folder fails but the path exists, something else holds the name, and errno
    // would not explain it; only a missing path reports errno.
    const bool blocked = host::os::KindOf(shots) != host::os::PathKind::MISSING;
    *error = "cannot make the folder " + shots + ": " +
             (blocked ? std::string("something that is not a folder has its name") : std::strerror(errno));
    return std::string();
  }
  for (int n = 1; n < MAX_SHOTS; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/shot-%04d.png", n);
    const std::string path = shots + name;
    // The first missing name is taken, so a gap is reused: with shot-0001 and shot-0003 present,
    // shot-0002 is returned.
    if (host::os::KindOf(path) == host::os::PathKind::MISSING) return path;
  }
  *error = "no free name left in " + shots;
  return std::string();
}

bool Screenshots::Save(const std::string& path, bool quiet) {
  host::SafeFile file;
  std::string error;
  if (file.Begin(path, &error)) {
    KRenderer::GetInstance()->ScreenShot(file.TemporaryPath().c_str());
    // The renderer's result does not tell a failed file from a clean close;
    // after a failure it has removed the file.
    if (host::os::FileSize(file.TemporaryPath()) <= 0) {
      error = "cannot write " + path + ": the picture could not be written";
    } else if (file.Commit(&error)) {
      if (!quiet) std::fprintf(stderr, "screenshot: saved %s\n", path.c_str());
      return true;
    }
  }
  std::fprintf(stderr, "screenshot: %s\n", error.c_str());
  return false;
}

void Screenshots::FrameShown(uint64_t framesShown) {
  mSavedFrame = framesShown;
  mSavedPaths.clear();
  for (std::size_t i = 0; i < mPlanned.size(); ++i) {
    if (mPlanned[i].frame != framesShown) continue;
    // Held while saving, so that the end of the program waits for the picture.
    std::lock_guard<std::mutex> lock(mDoneLock);
    if (Save(mPlanned[i].path)) {
      mSavedPaths.push_back(mPlanned[i].path);
    } else {
      HostReportOutputFailure();
    }
    // Marked whether the save worked or not, so Finish skips it either way; a failure was already
    // reported above.
    mDone[i] = true;
  }
  if (HostTakeScreenshotRequest()) {
    std::string error;
    const std::string path = NextShotPath(mSaveFolder, &error);
    bool saved = false;
    if (path.empty()) {
      std::fprintf(stderr, "screenshot: %s\n", error.c_str());
    } else if ((saved = Save(path))) {
      mSavedPaths.push_back(path);
      HostNoteScreenshotSaved(path.c_str());
    }
    // The notice names the path when saving failed, or gives the reason when no path could be had.
    if (!saved && mNotice) mNotice("Screenshot not saved: " + (path.empty() ? error : path), mNoticeContext);
  }
}

void Screenshots::FrameRedrawn(uint64_t framesShown) {
  // Only a redraw of the frame saved last rewrites its files; quiet, so each success is printed
  // once.
  if (framesShown != mSavedFrame) return;
  for (const std::string& path : mSavedPaths) Save(path, true);
}

void Screenshots::OnFrameRedrawn(uint64_t framesShown, void* context) {
  static_cast<Screenshots*>(context)->FrameRedrawn(framesShown);
}

void Screenshots::OnFrameShown(uint64_t framesShown, void* context) {
  static_cast<Screenshots*>(context)->FrameShown(framesShown);
}

void Screenshots::Finish() {
  // Takes the lock FrameShown holds while saving, so a save in progress ends before the unsaved
  // shots are listed.
  std::lock_guard<std::mutex> lock(mDoneLock);
  for (std::size_t i = 0; i < mPlanned.size(); ++i) {
    if (mDone[i]) continue;
    mDone[i] = true;
    std::fprintf(stderr, "screenshot: %s not saved: the run ended before frame %llu\n",
                 mPlanned[i].path.c_str(), static_cast<unsigned long long>(mPlanned[i].frame));
    HostReportOutputFailure();
  }
}

void Screenshots::OnShutdown(void* context) { static_cast<Screenshots*>(context)->Finish(); }
