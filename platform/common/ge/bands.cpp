#include "platform/common/ge/bands.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/common/ge/display_list.h"
#include "platform/common/ge/processor.h"

namespace ge {
namespace {

// The threads that help draw the bands. Bands are taken, not assigned: the
// caller and the helpers each take the next band not yet taken until none is
// left, so a helper the system is slow to wake costs nothing (the caller
// draws its share) and the frame never waits for a thread that is not
// drawing. The pool is never destroyed at exit: its threads are asleep then,
// and a pool torn down by static destruction could still be asked to draw by
// a late thread.
class BandPool {
 public:
  explicit BandPool(int bands) : mBands(bands) {
    for (int helper = 1; helper < bands; ++helper) mThreads.emplace_back(&BandPool::Work, this);
  }

  int Bands() const { return mBands; }

  // Draws the stretch in every band; `state` ends as a single band would
  // leave it.
  void Run(State& state, const uint32_t* words, size_t count) {
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(mLock);
      mStart = state;
      mWords = words;
      mCount = count;
      mNext = 0;
      mFinished = 0;
      generation = ++mGeneration;
    }
    mWake.notify_all();
    DrawBands(generation);
    std::unique_lock<std::mutex> lock(mLock);
    mDone.wait(lock, [this] { return mFinished == mBands; });
    state = mEnd;  // what the stretch did to the state, the same in every band
  }

 private:
  // Takes and draws bands of the given stretch until none is left. A thread
  // that comes back for more after the stretch is done must not take a band
  // of the next one with this one's commands: the generation tells them apart.
  void DrawBands(uint64_t generation) {
    for (;;) {
      int band;
      const uint32_t* words;
      size_t count;
      {
        std::lock_guard<std::mutex> lock(mLock);
        if (mGeneration != generation || mNext == mBands) return;
        band = mNext++;
        words = mWords;
        count = mCount;
      }
      // mStart stays as it is until every band of the stretch is finished.
      State state = mStart;
      state.band = band;
      state.bands = mBands;
      ExecuteOn(state, words, count);
      bool last;
      {
        std::lock_guard<std::mutex> lock(mLock);
        last = ++mFinished == mBands;
        if (band == 0) {
          mEnd = state;
          mEnd.band = 0;
          mEnd.bands = 1;
        }
      }
      if (last) mDone.notify_one();
    }
  }

  void Work() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mLock);
        mWake.wait(lock, [&] { return mGeneration != seen; });
        seen = mGeneration;
      }
      DrawBands(seen);
    }
  }

  const int mBands;
  std::vector<std::thread> mThreads;
  std::mutex mLock;
  std::condition_variable mWake, mDone;
  uint64_t mGeneration = 0;
  int mNext = 0, mFinished = 0;
  State mStart, mEnd;
  const uint32_t* mWords = nullptr;
  size_t mCount = 0;
};

int DefaultBands() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores > MAX_BANDS ? MAX_BANDS : static_cast<int>(cores);
}

int gBands = 0;  // 0: not chosen, one band per core
// One pool per band count asked for (at most MAX_BANDS, made on first use):
// a pool's helpers may still be on their way back to sleep when the count
// changes, so a pool is never destroyed.
BandPool& Pool() {
  static BandPool* pools[MAX_BANDS + 1] = {};
  BandPool*& pool = pools[BandCount()];
  if (!pool) pool = new BandPool(BandCount());
  return *pool;
}

bool IsCut(uint32_t op) { return op == OP_DRAW_BUFFER || op == OP_DEPTH_BUFFER || op == OP_REGION; }

// Whether [offset, offset + bytes) of video memory overlaps what a draw in
// this state may write.
bool InTargets(const State& s, uint64_t offset, uint64_t bytes) {
  const uint64_t rows = static_cast<uint64_t>(s.regionHeight > 0 ? s.regionHeight : 0);
  const uint64_t fbEnd = s.fbOffset + rows * static_cast<uint64_t>(s.fbWidth > 0 ? s.fbWidth : 0) * 4;
  const uint64_t zbEnd = s.zbOffset + rows * static_cast<uint64_t>(s.zbWidth > 0 ? s.zbWidth : 0) * 2;
  const uint64_t end = offset + bytes;
  return (offset < fbEnd && end > s.fbOffset) || (offset < zbEnd && end > s.zbOffset);
}

bool SamplesTargets(const State& s, const void* bits, int height, int bufferWidth) {
  const auto* p = static_cast<const uint8_t*>(bits);
  const uint8_t* vram = Vram();
  if (!p || p < vram || p >= vram + VRAM_BYTES || height <= 0 || bufferWidth <= 0) return false;
  return InTargets(s, static_cast<uint64_t>(p - vram), static_cast<uint64_t>(height) * bufferWidth * 4);
}

}  // namespace

int SetBandCount(int bands) {
  gBands = bands < 1 ? 1 : bands > MAX_BANDS ? MAX_BANDS : bands;
  return gBands;
}

int BandCount() {
  if (gBands == 0) gBands = DefaultBands();
  return gBands;
}

void ExecuteInBands(const uint32_t* words, size_t count) {
  State& state = Processor();
  if (BandCount() == 1) {
    ExecuteOn(state, words, count);
    return;
  }
  size_t i = 0;
  while (i < count) {
    // Buffer commands only set state: the live state takes them at once.
    while (i < count && IsCut(words[i] & 0xFF) && (words[i] >> 8) <= count - i - 1) {
      ExecuteOn(state, words + i, 1 + (words[i] >> 8));
      i += 1 + (words[i] >> 8);
    }
    // The stretch up to the next cut: does it draw, does it read its targets?
    bool draws = false;
    bool feedback = state.texture.usable && SamplesTargets(state, state.texture.bits, state.texture.height,
                                                           state.texture.tbw);
    size_t end = i;
    while (end < count) {
      const uint32_t op = words[end] & 0xFF, n = words[end] >> 8;
      if (n > count - end - 1) {
        end = count;  // damaged: ExecuteOn stops at the same word
        break;
      }
      if (IsCut(op)) break;
      const uint32_t* p = words + end + 1;
      draws |= op == OP_DRAW || op == OP_CLEAR;
      if (op == OP_TEX_IMAGE && n >= 6 && p[0] == 0) {
        feedback |= SamplesTargets(state, GetPointer(p + 4), static_cast<int>(p[2]), static_cast<int>(p[3]));
      }
      end += 1 + n;
    }
    if (end > i) {
      if (draws && !feedback) {
        Pool().Run(state, words + i, end - i);
      } else {
        ExecuteOn(state, words + i, end - i);
      }
    }
    i = end;
  }
}

}  // namespace ge
