#include "host/resource_failures.h"

#include "engine/files/resource_report.h"
#include "host/window.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"

void ResourceFailures::Attach(Window* window) {
  mWindow = window;
  SetResourceReportListener(&ResourceFailures::OnReport, this);
  if (!window) HostAddFrameListener(&ResourceFailures::OnFrameShown, this);
}

void ResourceFailures::OnReport(const char* line, bool folderMissing, void* context) {
  auto* self = static_cast<ResourceFailures*>(context);
  if (!folderMissing) {
    if (self->mWindow) self->mWindow->ShowNotice(line);
    return;
  }
  // The line is on standard error already; the program's end says it too.
  HostReportOutputFailure();
  if (self->mWindow) {
    self->mWindow->ShowStop(line);
  } else {
    uint64_t none = 0;
    self->mStopAtFrame.compare_exchange_strong(none, HostFramesShown() + HEADLESS_STOP_FRAMES);
  }
}

void ResourceFailures::OnFrameShown(uint64_t framesShown, void* context) {
  const uint64_t stopAt = static_cast<ResourceFailures*>(context)->mStopAtFrame.load();
  if (stopAt == 0 || framesShown < stopAt) return;
  HostRequestExit();
  // No frame follows the exit request: this thread waits for the end.
  for (;;) sceKernelDelayThread(1000000);
}
