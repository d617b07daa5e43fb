/*
 * Keeps an atomic process-wide flag for watching resources, and passes file stamps through to the
 * host, with 0 for a null path.
 */
#include "platform/resource_watch.h"

#include <atomic>

#include "platform/host/host_control.h"
#include "platform/host/os/os.h"

namespace {
std::atomic<bool> gWatch{false};
}  // namespace

extern "C" void HostSetWatchResources(bool watch) { gWatch.store(watch); }

extern "C" bool HostWatchResources(void) { return gWatch.load(); }

extern "C" uint64_t HostFileStamp(const char* path) {
  return path ? host::os::FileStamp(path) : 0;
}
