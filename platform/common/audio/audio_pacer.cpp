// Paces a sink that has no clock of its own (the null sink, the WAV capture).
//
// Headless mode: the clock is virtual and advances only when a frame is
// shown, so the periods are mixed on the engine's thread right after each
// shown frame: every period whose start time is at or before the new virtual
// time. The channel threads fill while the engine waits for them, so a
// PlaySample of frame n is heard from the first period that starts after
// frame n's time, on every run alike.
//
// Window mode: a thread "audio_out" mixes each period when the real clock
// reaches its start time.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/common/audio/audio_output.h"
#include "platform/host/host.h"

namespace {

struct Pacer {
  std::mutex lock;
  std::condition_variable wake;
  bool active = false;
  bool stop = false;
  bool headless = false;
  AudioWriteFn write = nullptr;
  uint64_t startMicros = 0;  // the virtual time at which period 0 starts
  uint64_t periodsMixed = 0;
  std::thread thread;
  alignas(64) int16_t period[AUDIO_PERIOD_VALUES];
};

Pacer gPacer;
std::once_flag gListenerOnce;

void MixOnePeriod() {
  AudioMixPeriod(gPacer.period, -1);
  if (gPacer.write) gPacer.write(gPacer.period, AUDIO_PERIOD_FRAMES);
  ++gPacer.periodsMixed;
}

void OnFrameShown(uint64_t, void*) {
  std::lock_guard<std::mutex> held(gPacer.lock);
  if (!gPacer.active || !gPacer.headless) return;
  const uint64_t now = HostClockMicros();
  if (now < gPacer.startMicros) return;
  const uint64_t elapsed = now - gPacer.startMicros;
  while (AudioPeriodStartMicros(gPacer.periodsMixed) <= elapsed) MixOnePeriod();
}

void PacerThread() {
  pthread_setname_np(pthread_self(), "audio_out");
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> held(gPacer.lock);
  for (;;) {
    const auto due = start + std::chrono::microseconds(AudioPeriodStartMicros(gPacer.periodsMixed));
    if (gPacer.wake.wait_until(held, due, [] { return gPacer.stop; })) return;
    MixOnePeriod();
  }
}

}  // namespace

void AudioPacerStart(AudioWriteFn write) {
  std::call_once(gListenerOnce, [] { HostAddFrameListener(OnFrameShown, nullptr); });
  std::lock_guard<std::mutex> held(gPacer.lock);
  gPacer.write = write;
  gPacer.periodsMixed = 0;
  gPacer.stop = false;
  gPacer.headless = HostGetVideoMode() == HOST_VIDEO_HEADLESS;
  gPacer.startMicros = HostClockMicros();
  gPacer.active = true;
  if (gPacer.headless) return;
  try {
    gPacer.thread = std::thread(PacerThread);
  } catch (const std::system_error&) {
    gPacer.active = false;  // no pacing thread: nothing is asked for, nothing is heard
  }
}

void AudioPacerStop() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> held(gPacer.lock);
    gPacer.active = false;
    gPacer.stop = true;
    thread = std::move(gPacer.thread);
  }
  gPacer.wake.notify_all();
  if (thread.joinable()) thread.join();
}
