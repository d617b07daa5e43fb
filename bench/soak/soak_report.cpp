// Linked into a program to make its soak run: at the first frame and every
// SOAK_REPORT_EVERY frames after, one line with the heap in use and its
// high-water mark, the video memory in use and the process's resident memory.
// Run long (--headless --autoplay --frames 1000000), the lines must stay
// flat: nothing grows frame by frame.
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "engine/graphics/vram.h"
#include "platform/heap.h"
#include "platform/host/host.h"

namespace {

constexpr uint64_t SOAK_REPORT_EVERY = 100000;
constexpr unsigned VIDEO_MEMORY_BYTES = 2u << 20;

long ResidentKiB() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Report(uint64_t framesShown, void*) {
  if (framesShown != 1 && framesShown % SOAK_REPORT_EVERY != 0) return;
  std::printf("frame %8llu: heap %7zu B in use, high-water %7zu B; video memory %7u B in use; resident %6ld KiB\n",
              static_cast<unsigned long long>(framesShown), HeapBytesInUse(), HeapHighWater(),
              VIDEO_MEMORY_BYTES - VramFreeBytes(), ResidentKiB());
  std::fflush(stdout);
}

// Frame listeners may be added before the program starts its module.
[[maybe_unused]] const bool gRegistered = (HostAddFrameListener(&Report, nullptr), true);

}  // namespace
