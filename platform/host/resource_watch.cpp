#include "platform/resource_watch.h"

#include <sys/stat.h>

#include <atomic>

#include "platform/host/host_control.h"

namespace {
std::atomic<bool> gWatch{false};
}  // namespace

extern "C" void HostSetWatchResources(bool watch) { gWatch.store(watch); }

extern "C" bool HostWatchResources(void) { return gWatch.load(); }

extern "C" uint64_t HostFileStamp(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0) return 0;
  const uint64_t nanoseconds =
      static_cast<uint64_t>(info.st_mtim.tv_sec) * 1000000000u + static_cast<uint64_t>(info.st_mtim.tv_nsec);
  return (nanoseconds ^ (static_cast<uint64_t>(info.st_size) << 40)) | 1;  // never 0 for a file
}
