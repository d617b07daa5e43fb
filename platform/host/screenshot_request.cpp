// The player's screenshot requests on the desktop: one flag that the window's
// screenshot key and a program's own button both raise, taken by the desktop
// program's screenshot saver when a frame has been shown (host/screenshots),
// and the newest path it saved, for the program to show.
#include "platform/screenshot.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/host/host_control.h"

namespace {

std::atomic<bool> gRequested{false};
std::mutex gSavedLock;
unsigned gSavedCount = 0;
char gSavedPath[4096] = {};

}  // namespace

extern "C" {

void HostRequestScreenshot(void) { gRequested.store(true); }

unsigned HostScreenshotsSaved(char* path, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(gSavedLock);
  if (gSavedCount > 0 && path && capacity > 0) std::snprintf(path, capacity, "%s", gSavedPath);
  return gSavedCount;
}

bool HostTakeScreenshotRequest(void) { return gRequested.exchange(false); }

void HostNoteScreenshotSaved(const char* path) {
  std::lock_guard<std::mutex> lock(gSavedLock);
  std::snprintf(gSavedPath, sizeof gSavedPath, "%s", path);
  ++gSavedCount;
}

}  // extern "C"
