/*
 * Times the gaps between shown frames into a fixed histogram under one mutex, then reads the rate,
 * the median and the 99th percentile back out of it for Print. FrameLimit and StatsReport are the
 * frame hook and the shutdown hook that end a run after a set frame count and print the report.
 * Start must run before the first FrameShown, because the first gap is measured from it.
 */
#include "host/stats.h"

#include <cmath>
#include <ctime>

#include "platform/common/ge/ge_host.h"
#include "platform/heap.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"

void FrameStats::Start() {
  std::lock_guard<std::mutex> lock(mLock);
  mStart = mLast = Clock::now();
  mCpuStart = std::clock();
}

void FrameStats::FrameShown() {
  const Clock::time_point now = Clock::now();
  std::lock_guard<std::mutex> lock(mLock);
  const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now - mLast).count();
  // Each bin is 10 us wide: a 16,667 us frame lands in bin 1666, and anything from one second up
  // is clamped into bin 99999.
  int64_t bin = micros / BIN_MICROS;
  if (bin >= BIN_COUNT) bin = BIN_COUNT - 1;
  mBins[bin]++;
  mFrames++;
  mLast = now;
}

double FrameStats::PercentileMicros(double fraction) const {
  std::lock_guard<std::mutex> lock(mLock);
  if (mFrames == 0) return 0.0;
  // Nearest rank: for the median of 7 frames, ceil(3.5) = 4, the fourth shortest; a fraction of 0
  // gives rank 0, which is raised to 1.
  uint64_t rank = static_cast<uint64_t>(std::ceil(fraction * static_cast<double>(mFrames)));
  if (rank < 1) rank = 1;
  uint64_t seen = 0;
  for (int bin = 0; bin < BIN_COUNT; ++bin) {
    seen += mBins[bin];
    // Returns the bin's midpoint, so bin 1666 reads as 16,665 us, within 5 us of the true time.
    if (seen >= rank) return (bin + 0.5) * BIN_MICROS;
  }
  return (BIN_COUNT - 0.5) * BIN_MICROS;
}

uint64_t FrameStats::Frames() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mFrames;
}

double FrameStats::Seconds() const {
  std::lock_guard<std::mutex> lock(mLock);
  return std::chrono::duration<double>(mLast - mStart).count();
}

void FrameStats::Print(std::FILE* out, uint64_t framesShown, std::size_t heapHighWater) const {
  const double seconds = Seconds();
  // Frames() counts only what FrameShown saw since Start, while the printed frame count comes from
  // the host.
  const double perSecond = seconds > 0.0 ? static_cast<double>(Frames()) / seconds : 0.0;
  std::fprintf(out, "frames: %llu\n", static_cast<unsigned long long>(framesShown));
  std::fprintf(out, "seconds: %.3f\n", seconds);
  std::fprintf(out, "frames per second: %.1f\n", perSecond);
  std::fprintf(out, "frame time median: %.2f ms\n", PercentileMicros(0.5) / 1000.0);
  std::fprintf(out, "frame time 99th percentile: %.2f ms\n", PercentileMicros(0.99) / 1000.0);
  std::fprintf(out, "heap high-water mark: %zu bytes (%.2f of %.0f MiB)\n", heapHighWater,
               static_cast<double>(heapHighWater) / (1024.0 * 1024.0),
               static_cast<double>(HEAP_BUDGET_BYTES) / (1024.0 * 1024.0));
  // CPU time of every thread of the process over the wall time since Start.
  const double wall = std::chrono::duration<double>(Clock::now() - mStart).count();
  // std::clock counts processor time across all threads, so the share can exceed 100% when several
  // cores are busy.
  const double cpu = static_cast<double>(std::clock() - mCpuStart) / CLOCKS_PER_SEC;
  std::fprintf(out, "process CPU: %.1f%% of one core\n", wall > 0.0 ? 100.0 * cpu / wall : 0.0);
  std::fprintf(out, "graphics: %s pixel loops, drawing threads: %d\n", GeHostSimdName(GeHostSimd()), GeHostWorkers());
}

void FrameStats::OnFrameShown(uint64_t framesShown, void* context) {
  static_cast<FrameStats*>(context)->FrameShown();
}

void FrameLimit::OnFrameShown(uint64_t framesShown, void* context) {
  // Fires only on the exact count; the engine thread then sleeps forever, so no update follows
  // frame N.
  if (framesShown != static_cast<FrameLimit*>(context)->frames) return;
  HostRequestExit();
  for (;;) sceKernelDelayThread(1000000);
}

void StatsReport::OnShutdown(void* context) {
  static_cast<StatsReport*>(context)->stats.Print(stdout, HostFramesShown(), HeapHighWater());
}
