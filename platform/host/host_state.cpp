// The choices the desktop program makes before the module starts (video mode,
// pacing, input source, autopilot, demo folder), the clock, and the lists of
// frame listeners and shutdown hooks.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/host/host.h"
#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

namespace {

// Headless by default; HostClockMicros and HostDemoDir both read it to choose between the virtual
// clock and the real one, and to decide whether a demo folder applies.
std::atomic<HostVideoMode> gVideoMode{HOST_VIDEO_HEADLESS};
std::atomic<bool> gUncapped{false};

// A function and its context, published as one unit.
template <typename Fn>
struct Binding {
  Fn fn = nullptr;
  void* context = nullptr;
};

// Guards the input source, the autopilot and the demo folder, so each function is always read
// together with the context stored with it.
std::mutex gBindingLock;
Binding<HostInputFn> gInputSource;
Binding<HostInputFn> gAutopilot;
char gDemoDir[4096] = {};  // empty: none

// Append-only lists read without a lock: an entry is written before the
// count that makes it visible.
template <typename Fn>
class HookList {
 public:
  static constexpr int CAPACITY = 32;

  // The lock only makes adders wait for one another. Readers never take it, which is why the
  // relaxed load of the count is enough here: only this locked path writes the count.
  bool Add(Fn fn, void* context) {
    std::lock_guard<std::mutex> lock(mAddLock);
    const int count = mCount.load(std::memory_order_relaxed);
    if (count == CAPACITY) return false;
    mEntries[count] = {fn, context};
    // The release store makes the entry written just above visible before any reader can see the
    // larger count.
    mCount.store(count + 1, std::memory_order_release);
    return true;
  }
  // This acquire pairs with the release in Add, so every entry below the returned count is fully
  // written.
  int Count() const { return mCount.load(std::memory_order_acquire); }
  const Binding<Fn>& operator[](int i) const { return mEntries[i]; }

 private:
  std::mutex mAddLock;
  Binding<Fn> mEntries[CAPACITY];
  std::atomic<int> mCount{0};
};

HookList<HostFrameFn> gFrameListeners;
HookList<HostFrameFn> gRedrawListeners;
HookList<HostShutdownFn> gShutdownHooks;
// Set by the first HostExitProcess; any later call, from another thread or from a hook, sleeps
// instead.
std::atomic<bool> gShutdownRun{false};
std::atomic<bool> gOutputFailed{false};

constexpr int EXIT_OUTPUT_FAILED = 2;

using Clock = std::chrono::steady_clock;
const Clock::time_point gClockStart = Clock::now();
std::atomic<uint64_t> gVirtualClockSkip{0};

}  // namespace

namespace host {

void RunFrameListeners(uint64_t framesShown) {
  // The count is read once, so a listener added while the loop runs is first called on the next
  // frame.
  const int count = gFrameListeners.Count();
  for (int i = 0; i < count; ++i) gFrameListeners[i].fn(framesShown, gFrameListeners[i].context);
}

void RunRedrawListeners(uint64_t framesShown) {
  const int count = gRedrawListeners.Count();
  for (int i = 0; i < count; ++i) gRedrawListeners[i].fn(framesShown, gRedrawListeners[i].context);
}

}  // namespace host

extern "C" {

void HostSetVideoMode(HostVideoMode mode) { gVideoMode.store(mode); }
HostVideoMode HostGetVideoMode(void) { return gVideoMode.load(); }

void HostSetUncapped(bool uncapped) { gUncapped.store(uncapped); }
bool HostGetUncapped(void) { return gUncapped.load(); }

uint64_t HostClockMicros(void) {
  if (gVideoMode.load(std::memory_order_relaxed) == HOST_VIDEO_HEADLESS) {
    // Counted from the frames so the virtual clock never drifts: frame n is
    // shown at exactly n/60 s.
    return HostFramesShown() * 1000000u / 60u + gVirtualClockSkip.load();
  }
  // Microseconds since static initialisation on a steady clock, so this value never goes
  // backwards.
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - gClockStart).count());
}

void HostAdvanceVirtualClock(uint64_t micros) { gVirtualClockSkip.fetch_add(micros); }

void HostSetInputSource(HostInputFn fn, void* context) {
  std::lock_guard<std::mutex> lock(gBindingLock);
  gInputSource = {fn, context};
}

// context must point to writable storage; it is written without a check.
HostInputFn HostGetInputSource(void** context) {
  std::lock_guard<std::mutex> lock(gBindingLock);
  *context = gInputSource.context;
  return gInputSource.fn;
}

void HostRegisterAutopilot(HostInputFn fn, void* context) {
  std::lock_guard<std::mutex> lock(gBindingLock);
  gAutopilot = {fn, context};
}

HostInputFn HostGetAutopilot(void** context) {
  std::lock_guard<std::mutex> lock(gBindingLock);
  *context = gAutopilot.context;
  return gAutopilot.fn;
}

bool HostSetDemoDir(const char* dir) {
  std::lock_guard<std::mutex> lock(gBindingLock);
  // At most 4095 characters plus the NUL fit. A longer path is refused and the old folder is kept;
  // a null dir clears the folder.
  if (dir && std::strlen(dir) >= sizeof gDemoDir) return false;
  std::strcpy(gDemoDir, dir ? dir : "");
  return true;
}

const char* HostDemoDir(void) {
  std::lock_guard<std::mutex> lock(gBindingLock);
  if (gDemoDir[0] == '\0') return nullptr;
  // The demo folder counts only in headless mode; in any other mode callers get null, as if no
  // folder were set.
  if (gVideoMode.load() != HOST_VIDEO_HEADLESS) return nullptr;
  return gDemoDir;
}

void HostAddRedrawListener(HostFrameFn fn, void* context) {
  // A null function is ignored without a message.
  if (fn && !gRedrawListeners.Add(fn, context))
    std::fprintf(stderr, "host: too many redraw listeners; one was not added\n");
}

void HostAddFrameListener(HostFrameFn fn, void* context) {
  if (fn && !gFrameListeners.Add(fn, context))
    std::fprintf(stderr, "host: too many frame listeners; one was not added\n");
}

void HostAddShutdownHook(HostShutdownFn fn, void* context) {
  if (fn && !gShutdownHooks.Add(fn, context))
    std::fprintf(stderr, "host: too many shutdown hooks; one was not added\n");
}

void HostReportOutputFailure(void) { gOutputFailed.store(true); }
bool HostOutputFailed(void) { return gOutputFailed.load(); }

[[noreturn]] void HostExitProcess(int status) {
  if (gShutdownRun.exchange(true)) host::SleepForever();
  // Hooks run in reverse order of registration, so the last one added runs first.
  for (int i = gShutdownHooks.Count() - 1; i >= 0; --i)
    gShutdownHooks[i].fn(gShutdownHooks[i].context);
  // A failed output only replaces a successful status; a nonzero status passes through unchanged.
  if (status == 0 && gOutputFailed.load()) status = EXIT_OUTPUT_FAILED;
  // _Exit skips atexit handlers and the C library's flushing, so all C streams are flushed here
  // first.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // extern "C"
