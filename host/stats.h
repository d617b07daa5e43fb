// --stats: how many frames were shown, how fast, how evenly, the most heap
// the program held, the CPU it used and the graphics processor's set-up. Frame times are measured on the real clock between
// shown frames (the first from the start of the module), kept in a fixed
// histogram of 10 us bins so that measuring allocates nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

class FrameStats {
 public:
  static constexpr int BIN_MICROS = 10;
  static constexpr int BIN_COUNT = 100000;  // up to one second; longer frames share the last bin

  void Start();
  void FrameShown();
  // The frame time below which the given fraction of frames lie (nearest
  // rank), in microseconds; 0 without frames.
  double PercentileMicros(double fraction) const;
  uint64_t Frames() const;
  double Seconds() const;
  void Print(std::FILE* out, uint64_t framesShown, std::size_t heapHighWater) const;

  static void OnFrameShown(uint64_t framesShown, void* context);

 private:
  using Clock = std::chrono::steady_clock;
  mutable std::mutex mLock;
  Clock::time_point mStart;
  Clock::time_point mLast;
  std::clock_t mCpuStart = 0;
  uint64_t mFrames = 0;
  uint32_t mBins[BIN_COUNT] = {};
};

// Ends the run after the last frame asked for, as on the system's exit
// request. The engine thread stops right there, so a run of N frames has
// exactly N updates whichever thread the exit handler races with.
struct FrameLimit {
  uint64_t frames;
  static void OnFrameShown(uint64_t framesShown, void* context);
};

// --stats at the end of the run: a shutdown hook.
struct StatsReport {
  FrameStats stats;
  static void OnShutdown(void* context);
};
