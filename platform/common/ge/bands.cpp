#include "platform/common/ge/bands.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/common/ge/display_list.h"
#include "platform/common/ge/processor.h"
#include "platform/common/ge/simd_arch.h"

#if GE_X86_64
#include <emmintrin.h>
#endif

namespace ge {
namespace {

inline void Pause() {
#if GE_X86_64
  _mm_pause();
#elif !defined(__EMSCRIPTEN__)
  std::this_thread::yield();
#endif
}

// Lets another thread ready on this core run. A browser's thread cannot:
// emscripten's sched_yield only serves the thread's queue of proxied calls,
// under a lock all threads share, so threads spinning side by side would
// queue on that lock (and sleep and wake on it) instead of spinning.
inline void GiveWay() {
#ifndef __EMSCRIPTEN__
  std::this_thread::yield();
#endif
}

using Clock = std::chrono::steady_clock;

// A counter threads wait on: a spin for a while, then sleep. Waking a
// sleeping thread costs tens of microseconds, a tenth of a busy frame.
class Signal {
 public:
  uint64_t Value() const { return mValue.load(std::memory_order_seq_cst); }

  void Set(uint64_t value) {
    mValue.store(value, std::memory_order_seq_cst);
    if (mSleepers.load(std::memory_order_seq_cst) > 0) {
      std::lock_guard<std::mutex> lock(mLock);
      mWake.notify_all();
    }
  }

  uint64_t Add(uint64_t n) {
    const uint64_t now = mValue.fetch_add(n, std::memory_order_seq_cst) + n;
    if (mSleepers.load(std::memory_order_seq_cst) > 0) {
      std::lock_guard<std::mutex> lock(mLock);
      mWake.notify_all();
    }
    return now;
  }

  // Returns the value once `done(value)` holds, spinning for up to `spin`
  // before sleeping. The spin gives way now and then to any other thread
  // ready on its core: on a busy machine that may be the very thread it
  // waits for.
  template <class Done>
  uint64_t WaitUntil(Done done, Clock::duration spin) {
    if (spin > Clock::duration::zero()) {
      const Clock::time_point until = Clock::now() + spin;
      for (unsigned i = 1;; ++i) {
        const uint64_t v = Value();
        if (done(v)) return v;
        Pause();
        if (i % 64 == 0) {
          if (Clock::now() >= until) break;
          GiveWay();
        }
      }
    }
    std::unique_lock<std::mutex> lock(mLock);
    mSleepers.fetch_add(1, std::memory_order_seq_cst);
    uint64_t v;
    mWake.wait(lock, [&] { return done(v = Value()); });
    mSleepers.fetch_sub(1, std::memory_order_seq_cst);
    return v;
  }

 private:
  std::atomic<uint64_t> mValue{0};
  std::atomic<int> mSleepers{0};
  std::mutex mLock;
  std::condition_variable mWake;
};

// How long a thread spins for another that is drawing: a band seldom ends
// much later than the others, and a sleeper's wake-up would cost more. Not
// longer: a thread that waits for one the system has put aside takes a core
// from the threads that draw.
constexpr Clock::duration BAND_SPIN = std::chrono::microseconds(100);
// How long a band thread spins for the next list, when the last came within
// that time: lists drawn one after another (an uncapped game, a benchmark)
// start at once, while a thread waiting a frame for each sleeps. Between
// lists the caller makes the next frame and records it, which takes a few
// hundred microseconds for thousands of quads; and waking a sleeping thread
// on a virtual machine can take longer than drawing its band.
constexpr Clock::duration LIST_SPIN = std::chrono::milliseconds(1);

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

// One stretch of the list: words [begin, end) between cuts.
struct Stretch {
  size_t begin, end;
  bool draws;     // holds a draw or a clear
  bool feedback;  // samples the buffers it draws into
};

// The stretch from words[i] on (after the cut commands there, which `state`
// takes at once). Every band finds the same stretches: they depend on the
// list and the state only.
Stretch NextStretch(State& state, const uint32_t* words, size_t count, size_t i) {
  while (i < count && IsCut(words[i] & 0xFF) && (words[i] >> 8) <= count - i - 1) {
    ExecuteOn(state, words + i, 1 + (words[i] >> 8));
    i += 1 + (words[i] >> 8);
  }
  Stretch s{i, i, false,
            state.texture.usable && SamplesTargets(state, state.texture.bits, state.texture.height, state.texture.tbw)};
  size_t end = i;
  while (end < count) {
    const uint32_t op = words[end] & 0xFF, n = words[end] >> 8;
    if (n > count - end - 1) {
      end = count;  // damaged: ExecuteOn stops at the same word
      break;
    }
    if (IsCut(op)) break;
    const uint32_t* p = words + end + 1;
    s.draws |= WritesPixels(op);
    if (op == OP_TEX_IMAGE && n >= 6 && p[0] == 0) {
      s.feedback |= SamplesTargets(state, GetPointer(p + 4), static_cast<int>(p[2]), static_cast<int>(p[3]));
    }
    end += 1 + n;
  }
  s.end = end;
  return s;
}

// Rows counted for placing the bands' edges (work below them is not
// counted).
constexpr int WORK_ROWS = ClipRect::WORK_ROWS;

// The threads that draw a list: one fewer than bands, for the caller draws
// too. Bands are taken, not assigned: each thread takes the next band not
// yet taken until none is left, and so does the caller when it waits for the
// list, so a thread the system is slow to wake costs nothing (the waiting
// caller draws its band), and a caller that goes on for long has its list
// drawn whole by the pool. Only as many threads spin for the next list as
// there are cores beside the caller's; the others sleep. A pool is never
// destroyed: its threads sleep between lists, and a pool torn down by static
// destruction could still be asked to draw by a late thread.
class BandPool {
 public:
  BandPool(int bands, int cores) : mBands(bands) {
    for (int b = 0; b <= bands; ++b) mTop[b] = b == 0 ? 0 : b == bands ? INT_MAX : b * SCREEN_HEIGHT / bands;
    mNext.store(bands);
    for (int t = 0; t + 1 < bands; ++t) mThreads.emplace_back(&BandPool::Work, this, t + 1 < cores);
  }

  // Starts drawing the list on a copy of `state`; the processor's state takes
  // the list's end state when it is drawn.
  void Submit(const State& state, const uint32_t* words, size_t count) {
    Wait();
    PlaceEdges();
    mStart = state;
    mWords = words;
    mCount = count;
    mRunning.Set(static_cast<uint64_t>(mBands));
    mNext.store(0, std::memory_order_seq_cst);
    mGeneration.Add(1);
  }

  // Draws the bands no thread has taken yet, then waits for the rest.
  void Wait() {
    DrawBands();
    mRunning.WaitUntil([](uint64_t running) { return running == 0; }, BAND_SPIN);
  }

  bool Drawing(const void* memory, size_t bytes) const {
    if (mRunning.Value() == 0) return false;
    const auto* a = static_cast<const uint8_t*>(memory);
    const auto* words = reinterpret_cast<const uint8_t*>(mWords);
    return a < words + mCount * 4 && words < a + bytes;
  }

 private:
  // Moves the bands' edges to split the last list's work evenly. A row's
  // work is counted as a pixel's worth per pixel and a fixed amount per span
  // and primitive, whatever they cost; so each band's count is weighed by
  // the time the band took for it, held near the bands' mean so that one
  // band's slow start (a thread the system put aside) moves the edges little.
  void PlaceEdges() {
    // Each row's work, from the differences every band counted.
    uint32_t work[WORK_ROWS];
    uint32_t running = 0;
    for (int y = 0; y < WORK_ROWS; ++y) {
      for (int b = 0; b < mBands; ++b) running += mWork[b][y];
      work[y] = running;
    }
    for (int b = 0; b < mBands; ++b) std::fill(mWork[b], mWork[b] + WORK_ROWS + 1, 0u);

    double weight[MAX_BANDS];
    double mean = 0;
    int timed = 0;
    for (int b = 0; b < mBands; ++b) {
      uint64_t counted = 0;
      for (int y = mTop[b]; y < std::min(mTop[b + 1], WORK_ROWS); ++y) counted += work[y];
      weight[b] = counted > 0 ? std::chrono::duration<double>(mTook[b]).count() / static_cast<double>(counted) : 0;
      if (weight[b] > 0) {
        mean += weight[b];
        ++timed;
      }
    }
    mean = timed == mBands ? mean / mBands : 0;
    for (int b = 0; b < mBands; ++b) weight[b] = mean > 0 ? std::clamp(weight[b] / mean, 0.5, 2.0) : 1.0;

    double total = 0;
    uint64_t counted = 0;
    for (int b = 0, y = 0; y < WORK_ROWS; ++y) {
      while (b + 1 < mBands && y >= mTop[b + 1]) ++b;
      total += work[y] * weight[b];
      counted += work[y];
    }
    if (counted >= 4096) {
      int top[MAX_BANDS + 1];
      double sum = 0;
      int cut = 1;
      for (int b = 0, y = 0; y < WORK_ROWS && cut < mBands; ++y) {
        while (b + 1 < mBands && y >= mTop[b + 1]) ++b;
        sum += work[y] * weight[b];
        while (cut < mBands && sum * mBands >= total * cut) top[cut++] = y + 1;
      }
      while (cut < mBands) top[cut++] = WORK_ROWS;
      std::copy(top + 1, top + mBands, mTop + 1);
    }
  }

  void Work(bool spins) {
    uint64_t seen = 0;
    Clock::duration spin = Clock::duration::zero();
    for (;;) {
      const Clock::time_point idle = Clock::now();
      seen = mGeneration.WaitUntil([seen](uint64_t g) { return g != seen; }, spin);
      spin = spins && Clock::now() - idle <= LIST_SPIN ? LIST_SPIN : Clock::duration::zero();
      DrawBands();
    }
  }

  void DrawBands() {
    for (;;) {
      int band = mNext.load(std::memory_order_seq_cst);
      while (band < mBands && !mNext.compare_exchange_weak(band, band + 1, std::memory_order_seq_cst)) {
      }
      if (band >= mBands) return;
      Draw(band);
      mRunning.Add(static_cast<uint64_t>(-1));
    }
  }

  // All bands wait here for each other; returns how long this one waited.
  Clock::duration Barrier() {
    const Clock::time_point start = Clock::now();
    const uint64_t arrived = mArrived.Add(1);
    const uint64_t target = (arrived + mBands - 1) / mBands * mBands;
    mArrived.WaitUntil([target](uint64_t n) { return n >= target; }, BAND_SPIN);
    return Clock::now() - start;
  }

  void Draw(int band) {
    const Clock::time_point start = Clock::now();
    Clock::duration waited = Clock::duration::zero();
    State state = mStart;
    state.bandTop = mTop[band];
    state.bandBottom = mTop[band + 1];
    state.rowWork = mWork[band];
    const uint32_t* words = mWords;
    const size_t count = mCount;
    bool drawn = false;  // drawn since the bands last met
    for (size_t i = 0; i < count;) {
      const Stretch s = NextStretch(state, words, count, i);
      if (s.end > s.begin) {
        if (s.draws && drawn) waited += Barrier();
        if (!s.draws) {
          ExecuteOn(state, words + s.begin, s.end - s.begin);
        } else if (!s.feedback) {
          ExecuteOn(state, words + s.begin, s.end - s.begin);
          drawn = true;
        } else {
          // Drawn whole by the first band; the others follow its state.
          if (band == 0) {
            state.bandTop = 0;
            state.bandBottom = INT_MAX;
            state.rowWork = nullptr;
            ExecuteOn(state, words + s.begin, s.end - s.begin);
            state.bandTop = mTop[0];
            state.bandBottom = mTop[1];
            state.rowWork = mWork[band];
          } else {
            ExecuteOn(state, words + s.begin, s.end - s.begin, false);
          }
          waited += Barrier();
          drawn = false;
        }
      }
      i = s.end;
    }
    if (band == 0) {
      state.bandTop = 0;
      state.bandBottom = INT_MAX;
      state.rowWork = nullptr;
      Processor() = state;
    }
    mTook[band] = Clock::now() - start - waited;
  }

  const int mBands;
  std::vector<std::thread> mThreads;
  Signal mGeneration, mRunning, mArrived;
  std::atomic<int> mNext{0};  // the next band to take; mBands: none
  // Written by Submit while no band draws; read by the bands.
  State mStart;
  const uint32_t* mWords = nullptr;
  size_t mCount = 0;
  int mTop[MAX_BANDS + 1];
  // Each band counts its rows' work in its own differences (ClipRect), and
  // sets its own time.
  uint32_t mWork[MAX_BANDS][WORK_ROWS + 1] = {};
  Clock::duration mTook[MAX_BANDS] = {};
};

int Cores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores > MAX_BANDS ? MAX_BANDS : static_cast<int>(cores);
}

int gBands = 0;  // 0: not chosen, one band per core
// One pool per band count asked for (at most MAX_BANDS, made on first use).
BandPool* gPools[MAX_BANDS + 1] = {};
BandPool* gActive = nullptr;  // the pool that drew last

BandPool& Pool() {
  BandPool*& pool = gPools[BandCount()];
  if (!pool) pool = new BandPool(BandCount(), Cores());
  return *pool;
}

}  // namespace

int SetBandCount(int bands) {
  WaitForDrawing();
  gBands = bands < 1 ? 1 : bands > MAX_BANDS ? MAX_BANDS : bands;
  return gBands;
}

int BandCount() {
  if (gBands == 0) gBands = Cores();
  return gBands;
}

void WaitForDrawing() {
  if (gActive) gActive->Wait();
}

void WaitForDrawingIn(const void* memory, size_t bytes) {
  if (gActive && gActive->Drawing(memory, bytes)) gActive->Wait();
}

void ExecuteInBands(const uint32_t* words, size_t count) {
  WaitForDrawing();
  State& state = Processor();
  if (BandCount() == 1) {
    ExecuteOn(state, words, count);
    return;
  }
  gActive = &Pool();
  gActive->Submit(state, words, count);
}

}  // namespace ge
