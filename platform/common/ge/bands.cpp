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
// How long a band thread spins for the next list, when lists come that close
// one after another (an uncapped game, a benchmark: each starts at once),
// and for the next words of a list being recorded; a thread that gets a list
// a frame (60 a second) sleeps between them. Waking a sleeping thread on a
// virtual machine can take longer than drawing its band.
constexpr Clock::duration LIST_SPIN = std::chrono::milliseconds(2);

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

// Whether a draw in this state reads the buffers it draws into (which rows
// of which band would it see?).
bool DrawsOnItsTexture(const State& s) {
  return s.texture.usable && SamplesTargets(s, s.texture.bits, s.texture.height, s.texture.tbw);
}

void SetRows(State& state, int top, int bottom, uint32_t* rowWork) {
  state.bandTop = top;
  state.bandBottom = bottom;
  state.rowWork = rowWork;
}

// The words of a list handed to the bands so far, and whether they are all.
uint64_t Handed(size_t count, bool last) { return static_cast<uint64_t>(count) << 1 | (last ? 1 : 0); }
size_t HandedCount(uint64_t handed) { return static_cast<size_t>(handed >> 1); }
bool HandedAll(uint64_t handed) { return (handed & 1) != 0; }

// Rows counted for placing the bands' edges (work below them is not
// counted).
constexpr int WORK_ROWS = ClipRect::WORK_ROWS;

// The threads that draw a list: one fewer than bands, for the caller draws
// too. Bands are taken, not assigned: the pool's threads take the first
// bands not yet taken, the caller the last ones once it waits for the list
// (and any thread done with its own takes what is left). So a thread the
// system is slow to wake costs nothing (the waiting caller draws its band),
// a caller that goes on for long has its list drawn whole by the pool, and
// the band the caller draws is the same from list to list, so the edges can
// give it fewer rows. Only as many threads spin for the next list as there
// are cores beside the caller's; the others sleep. A pool is never
// destroyed: its threads sleep between lists, and a pool torn down by static
// destruction could still be asked to draw by a late thread.
class BandPool {
 public:
  BandPool(int bands, int cores) : mBands(bands) {
    for (int b = 0; b <= bands; ++b) mTop[b] = b == 0 ? 0 : b == bands ? INT_MAX : b * SCREEN_HEIGHT / bands;
    for (int b = 0; b < bands; ++b) mTaken[b].store(true);
    for (int t = 0; t + 1 < bands; ++t) mThreads.emplace_back(&BandPool::Work, this, t + 1 < cores);
  }

  // Starts drawing words[0, count) on a copy of `state`; unless `last`, more
  // words of the same list follow (Extend). The processor's state takes the
  // list's end state when it is drawn.
  void Submit(const State& state, const uint32_t* words, size_t count, bool last) {
    Wait();
    PlaceEdges();
    mStart = state;
    mWords = words;
    mHanded.Set(Handed(count, last));
    mBegun = Clock::now();
    mRunning.Set(static_cast<uint64_t>(mBands));
    for (int b = 0; b < mBands; ++b) mTaken[b].store(false, std::memory_order_seq_cst);
    mGeneration.Add(1);
  }

  // Whether `words` continue the list, whose next words are still to come.
  bool Continues(const uint32_t* words) const {
    const uint64_t handed = mHanded.Value();
    return !HandedAll(handed) && words == mWords + HandedCount(handed);
  }

  // Hands the list's next `count` words (Continues).
  void Extend(size_t count, bool last) { mHanded.Set(Handed(HandedCount(mHanded.Value()) + count, last)); }

  // Takes the list as it stands for whole, draws the bands no thread has
  // taken yet, then waits for the rest.
  void Wait() {
    const uint64_t handed = mHanded.Value();
    if (!HandedAll(handed)) mHanded.Set(Handed(HandedCount(handed), true));
    DrawBands(false, Clock::duration::zero());
    mRunning.WaitUntil([](uint64_t running) { return running == 0; }, BAND_SPIN);
  }

  bool Drawing(const void* memory, size_t bytes) const {
    if (mRunning.Value() == 0) return false;
    const auto* a = static_cast<const uint8_t*>(memory);
    const auto* words = reinterpret_cast<const uint8_t*>(mWords);
    return a < words + HandedCount(mHanded.Value()) * 4 && words < a + bytes;
  }

 private:
  static double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  // Moves the bands' edges to where the last list's work would have ended in
  // every band at once. A row's work is counted as a pixel's worth per pixel
  // and a fixed amount per span and primitive, whatever they cost; so each
  // band's count is weighed by the time the band was busy with it (held near
  // the mean, so that one band's slow start, a thread the system put aside,
  // moves the edges little). A band taken late (by the caller, once it has
  // recorded the list) is given that much less work.
  void PlaceEdges() {
    // Each row's work, from the differences every band counted.
    uint32_t work[WORK_ROWS];
    uint32_t running = 0;
    for (int y = 0; y < WORK_ROWS; ++y) {
      for (int b = 0; b < mBands; ++b) running += mWork[b][y];
      work[y] = running;
    }
    for (int b = 0; b < mBands; ++b) std::fill(mWork[b], mWork[b] + WORK_ROWS + 1, 0u);

    // Seconds per unit of work in each band.
    double perUnit[MAX_BANDS];
    double busy = 0;
    uint64_t counted = 0;
    for (int b = 0; b < mBands; ++b) {
      uint64_t n = 0;
      for (int y = mTop[b]; y < std::min(mTop[b + 1], WORK_ROWS); ++y) n += work[y];
      perUnit[b] = n > 0 ? Seconds(mBusy[b]) / static_cast<double>(n) : 0;
      busy += Seconds(mBusy[b]);
      counted += n;
    }
    if (counted < 4096 || busy <= 0) return;
    const double mean = busy / static_cast<double>(counted);
    for (int b = 0; b < mBands; ++b) perUnit[b] = perUnit[b] > 0 ? std::clamp(perUnit[b], mean / 2, mean * 2) : mean;

    // Each row's time; every band then ends at `end` seconds from the list's
    // start, when it starts when it did.
    double rowTime[WORK_ROWS];
    double total = 0;
    for (int b = 0, y = 0; y < WORK_ROWS; ++y) {
      while (b + 1 < mBands && y >= mTop[b + 1]) ++b;
      rowTime[y] = work[y] * perUnit[b];
      total += rowTime[y];
    }
    double late[MAX_BANDS];
    double lateSum = 0;
    for (int b = 0; b < mBands; ++b) {
      late[b] = std::clamp(Seconds(mLate[b]), 0.0, total);
      lateSum += late[b];
    }
    const double end = (total + lateSum) / mBands;
    int top[MAX_BANDS + 1];
    double sum = 0;
    double share = std::max(0.0, end - late[0]);  // rows' time up to the next edge
    int cut = 1;
    for (int y = 0; y < WORK_ROWS && cut < mBands; ++y) {
      sum += rowTime[y];
      while (cut < mBands && sum >= share) {
        top[cut] = y + 1;
        share += std::max(0.0, end - late[cut]);
        ++cut;
      }
    }
    while (cut < mBands) top[cut++] = WORK_ROWS;
    std::copy(top + 1, top + mBands, mTop + 1);
  }

  void Work(bool spins) {
    uint64_t seen = 0;
    Clock::duration spin = Clock::duration::zero();
    Clock::time_point last{};  // when the last list came
    for (;;) {
      seen = mGeneration.WaitUntil([seen](uint64_t g) { return g != seen; }, spin);
      const Clock::time_point now = Clock::now();
      spin = spins && now - last <= LIST_SPIN ? LIST_SPIN : Clock::duration::zero();
      last = now;
      DrawBands(true, spins ? LIST_SPIN : Clock::duration::zero());
    }
  }

  // Draws the bands not yet taken, from the first (a pool's thread) or from
  // the last (the caller). `spin`: how long a band spins for words not yet
  // recorded before it sleeps.
  void DrawBands(bool fromFirst, Clock::duration spin) {
    for (int i = 0; i < mBands; ++i) {
      const int band = fromFirst ? i : mBands - 1 - i;
      if (mTaken[band].load(std::memory_order_seq_cst) || mTaken[band].exchange(true, std::memory_order_seq_cst)) {
        continue;
      }
      Draw(band, spin);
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

  // Runs the list's commands on the band's own copy of the state, as they
  // come. Draws reach only the band's rows, except where the list draws
  // into a buffer it samples: from there to the next cut, the first band
  // draws whole and the others only follow the state. The bands meet before
  // a draw whose rows may depend on another band's: the first after a cut,
  // the first drawn whole, the first after the cut that ends that.
  void Draw(int band, Clock::duration spin) {
    const Clock::time_point start = Clock::now();
    Clock::duration waited = Clock::duration::zero();  // for other bands or for words
    State state = mStart;
    SetRows(state, mTop[band], mTop[band + 1], mWork[band]);
    const uint32_t* words = mWords;
    uint64_t handed = mHanded.Value();
    bool drawn = false;  // drawn since the bands last met
    bool cut = false;    // a cut passed since this band last drew
    bool whole = false;  // drawing whole (the first band) or not at all
    for (size_t i = 0;;) {
      const size_t count = HandedCount(handed);
      if (i >= count || (words[i] >> 8) > count - i - 1) {
        // The list's end, or a command longer than what is handed: a damaged
        // one at the end (every band stops at this word, as with the list
        // handed whole), else one whose words are to come.
        if (HandedAll(handed)) break;
        const Clock::time_point idle = Clock::now();
        handed = mHanded.WaitUntil([count](uint64_t h) { return HandedCount(h) > count || HandedAll(h); }, spin);
        waited += Clock::now() - idle;
        continue;
      }
      const uint32_t op = words[i] & 0xFF, n = words[i] >> 8;
      const uint32_t* payload = words + i + 1;
      i += 1 + n;
      if (IsCut(op)) {
        if (whole) {
          waited += Barrier();
          whole = false;
          drawn = false;
          SetRows(state, mTop[band], mTop[band + 1], mWork[band]);
        }
        cut = true;
        ApplyCommand(state, op, payload, n);
      } else if (WritesPixels(op)) {
        if (!whole && DrawsOnItsTexture(state)) {
          if (drawn) waited += Barrier();
          whole = true;
          drawn = false;
          if (band == 0) SetRows(state, 0, INT_MAX, nullptr);
        } else if (!whole && cut && drawn) {
          waited += Barrier();
          drawn = false;
        }
        cut = false;
        if (!whole || band == 0) ApplyCommand(state, op, payload, n);
        drawn = !whole;
      } else if (op != OP_MEMORY) {
        ApplyCommand(state, op, payload, n);
      }
    }
    if (band == 0) {
      SetRows(state, 0, INT_MAX, nullptr);
      Processor() = state;
    }
    mLate[band] = start - mBegun;
    mBusy[band] = Clock::now() - start - waited;
  }

  const int mBands;
  std::vector<std::thread> mThreads;
  Signal mGeneration, mRunning, mArrived;
  Signal mHanded;  // Handed(): the list's words the bands may run
  std::atomic<bool> mTaken[MAX_BANDS];  // by a thread, since Submit
  // Written by Submit while no band draws; read by the bands.
  State mStart;
  const uint32_t* mWords = nullptr;
  Clock::time_point mBegun;
  int mTop[MAX_BANDS + 1];
  // Each band counts its rows' work in its own differences (ClipRect), and
  // sets its own times: how long after the list's start it was taken, and
  // how long it drew (not counting waits for other bands or for words).
  uint32_t mWork[MAX_BANDS][WORK_ROWS + 1] = {};
  Clock::duration mLate[MAX_BANDS] = {}, mBusy[MAX_BANDS] = {};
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
  if (gActive && gActive->Drawing(memory, bytes)) WaitForDrawing();
}

void DrawInBands(const uint32_t* words, size_t count, bool more) {
  if (gActive && gActive->Continues(words)) {
    gActive->Extend(count, !more);
    return;
  }
  if (count == 0) return;
  WaitForDrawing();
  State& state = Processor();
  if (BandCount() == 1) {
    ExecuteOn(state, words, count);
    return;
  }
  gActive = &Pool();
  gActive->Submit(state, words, count, !more);
}

}  // namespace ge
