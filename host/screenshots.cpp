#include "host/screenshots.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "engine/graphics/KRenderer.h"
#include "platform/host/host_control.h"

namespace {
constexpr int MAX_SHOTS = 10000;
}

std::string Screenshots::NextShotPath(const std::string& folder) {
  const std::string shots = folder + "/screenshots";
  if (mkdir(shots.c_str(), 0755) != 0 && errno != EEXIST) return std::string();
  for (int n = 1; n < MAX_SHOTS; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/shot-%04d.png", n);
    const std::string path = shots + name;
    if (access(path.c_str(), F_OK) != 0) return path;
  }
  return std::string();
}

void Screenshots::Save(const std::string& path) {
  // The renderer reports a failed file as 0, like a clean close: look for
  // the file instead.
  std::remove(path.c_str());
  KRenderer::GetInstance()->ScreenShot(path.c_str());
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || info.st_size == 0) {
    std::fprintf(stderr, "screenshot: could not save %s\n", path.c_str());
    HostNoteOutputFailed();
  } else {
    std::fprintf(stderr, "screenshot: saved %s\n", path.c_str());
  }
}

void Screenshots::FrameShown(uint64_t framesShown) {
  for (const ScreenshotAt& shot : mPlanned) {
    if (shot.frame == framesShown) Save(shot.path);
  }
  if (mRequested.exchange(false)) {
    const std::string path = NextShotPath(mProgramFolder);
    if (path.empty()) {
      std::fprintf(stderr, "screenshot: no free name in %s/screenshots\n", mProgramFolder.c_str());
    } else {
      Save(path);
    }
  }
}

void Screenshots::OnFrameShown(uint64_t framesShown, void* context) {
  static_cast<Screenshots*>(context)->FrameShown(framesShown);
}
