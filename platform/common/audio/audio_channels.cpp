// The audio library's four channels on the desktop.
//
// Each channel has a thread named "audiot<n>" that runs the library's loop:
// fill a buffer through the channel's callback, hand it over with a blocking
// output call, and go on with the other of its two buffers. The output call
// blocks until the back end asks for the next period, so a channel fills
// exactly one buffer per period, just before it is mixed. The mixer adds the
// channels at full volume (32768, unity gain) with saturation to the 16-bit
// range, as the hardware adds its channels.
//
// All shared state is under gLibrary.lock; the mixer reads a delivered buffer
// only while its channel waits for the next request, so a channel never
// writes a buffer that is being mixed.
//
// A host where waking a thread costs more than a fill (the browser, where
// each is a Web Worker) can ask for the channels without threads of their
// own: then the thread that mixes a period calls the four callbacks itself,
// in channel order, at the moment a channel thread would have been asked, so
// every channel fills the same samples for the same period.
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/audio.h"
#include "platform/common/audio/audio_output.h"
#include "platform/common/audio/host_audio.h"

namespace {

struct Channel {
  pspAudioCallback_t callback = nullptr;
  void* userdata = nullptr;
  std::thread thread;
  uint64_t delivered = 0;              // the last period this channel has output
  const int16_t* output = nullptr;     // the buffer it output for that period
  alignas(64) int16_t buffers[2][AUDIO_PERIOD_VALUES];
};

struct Library {
  std::mutex lock;
  std::condition_variable requested;  // a new period is wanted, or the library stops
  std::condition_variable delivered;  // a channel has output its buffer
  std::mutex mixing;                  // one AudioMixPeriod at a time
  bool running = false;
  bool stopping = false;
  bool channelThreads = true;         // chosen while the library is not running
  uint64_t period = 0;                // the newest period asked for
  const AudioBackEnd* backEnd = nullptr;
  Channel channels[PSP_NUM_AUDIO_CHANNELS];
};

Library gLibrary;
std::mutex gInitLock;  // pspAudioInit and pspAudioEnd, from any thread

// Waits until a period newer than `served` is asked for. False when the
// library stops instead.
bool AwaitRequest(std::unique_lock<std::mutex>& held, uint64_t served, uint64_t* next) {
  gLibrary.requested.wait(held, [&] { return gLibrary.stopping || gLibrary.period > served; });
  if (gLibrary.stopping) return false;
  *next = gLibrary.period;
  return true;
}

// Whether every channel has output its buffer for `period`; lock held.
bool AllDelivered(uint64_t period) {
  for (const Channel& c : gLibrary.channels) {
    if (c.delivered != period) return false;
  }
  return true;
}

// The blocking output call: hands the buffer over for `period` and returns
// when the hardware wants the next one (false when the library stops). Only
// the last channel of a period wakes the mixer, which waits for them all.
bool OutputBlocking(int channel, const int16_t* buffer, uint64_t period, uint64_t* next) {
  std::unique_lock<std::mutex> held(gLibrary.lock);
  Channel& c = gLibrary.channels[channel];
  c.delivered = period;
  c.output = buffer;
  if (AllDelivered(gLibrary.period)) gLibrary.delivered.notify_all();
  return AwaitRequest(held, period, next);
}

void FillBuffer(int channel, int16_t* buffer) {
  pspAudioCallback_t callback;
  void* userdata;
  {
    std::lock_guard<std::mutex> held(gLibrary.lock);
    callback = gLibrary.channels[channel].callback;
    userdata = gLibrary.channels[channel].userdata;
  }
  if (callback) {
    callback(buffer, PSP_NUM_AUDIO_SAMPLES, userdata);
  } else {
    std::memset(buffer, 0, sizeof(int16_t) * AUDIO_PERIOD_VALUES);
  }
}

void ChannelThread(int channel) {
  char name[16];
  std::snprintf(name, sizeof name, "audiot%d", channel);
  pthread_setname_np(pthread_self(), name);

  Channel& c = gLibrary.channels[channel];
  uint64_t period = 0;
  {
    std::unique_lock<std::mutex> held(gLibrary.lock);
    if (!AwaitRequest(held, 0, &period)) return;
  }
  for (int half = 0;; half ^= 1) {
    FillBuffer(channel, c.buffers[half]);
    if (!OutputBlocking(channel, c.buffers[half], period, &period)) return;
  }
}

inline int16_t Saturate(int32_t v) {
  return static_cast<int16_t>(std::min<int32_t>(32767, std::max<int32_t>(-32768, v)));
}

void StopChannelThreads() {
  {
    std::lock_guard<std::mutex> held(gLibrary.lock);
    gLibrary.stopping = true;
  }
  gLibrary.requested.notify_all();
  gLibrary.delivered.notify_all();
  for (Channel& c : gLibrary.channels) {
    if (c.thread.joinable()) c.thread.join();
  }
  // A period being filled on the mixing thread ends before the library does.
  std::lock_guard<std::mutex> drained(gLibrary.mixing);
  std::lock_guard<std::mutex> held(gLibrary.lock);
  gLibrary.running = false;
}

// The callbacks run on this thread, outside the library's lock (a callback
// may call into the library); `mixing` keeps pspAudioEnd from returning while
// one runs.
int FillOnThisThread(const int16_t** inputs) {
  for (int c = 0; c < PSP_NUM_AUDIO_CHANNELS; ++c) {
    int16_t* buffer = gLibrary.channels[c].buffers[0];
    FillBuffer(c, buffer);
    inputs[c] = buffer;
  }
  return PSP_NUM_AUDIO_CHANNELS;
}

// Asks the channel threads for `period` and collects what they deliver.
int CollectFromThreads(std::unique_lock<std::mutex>& held, int waitMicros, const int16_t** inputs) {
  const uint64_t period = ++gLibrary.period;
  gLibrary.requested.notify_all();
  auto allDelivered = [&] { return gLibrary.stopping || AllDelivered(period); };
  if (waitMicros < 0) {
    gLibrary.delivered.wait(held, allDelivered);
  } else {
    gLibrary.delivered.wait_for(held, std::chrono::microseconds(waitMicros), allDelivered);
  }
  int count = 0;
  for (const Channel& c : gLibrary.channels) {
    if (c.delivered == period) inputs[count++] = c.output;
  }
  return count;
}

}  // namespace

bool AudioMixPeriod(int16_t* out, int waitMicros) {
  std::lock_guard<std::mutex> oneMixer(gLibrary.mixing);
  std::unique_lock<std::mutex> held(gLibrary.lock);
  if (!gLibrary.running || gLibrary.stopping) {
    std::memset(out, 0, sizeof(int16_t) * AUDIO_PERIOD_VALUES);
    return false;
  }
  const int16_t* inputs[PSP_NUM_AUDIO_CHANNELS];
  int count;
  if (gLibrary.channelThreads) {
    count = CollectFromThreads(held, waitMicros, inputs);
  } else {
    held.unlock();
    count = FillOnThisThread(inputs);
  }
  for (int i = 0; i < AUDIO_PERIOD_VALUES; ++i) {
    int32_t sum = 0;
    for (int k = 0; k < count; ++k) sum += inputs[k][i];
    out[i] = Saturate(sum);
  }
  return true;
}

bool AudioChannelsRunning() {
  std::lock_guard<std::mutex> held(gLibrary.lock);
  return gLibrary.running;
}

bool HostAudioSetChannelThreads(bool threads) {
  std::lock_guard<std::mutex> serial(gInitLock);
  std::lock_guard<std::mutex> held(gLibrary.lock);
  if (gLibrary.running) return false;
  gLibrary.channelThreads = threads;
  return true;
}

extern "C" {

int pspAudioInit(void) {
  std::lock_guard<std::mutex> serial(gInitLock);
  {
    std::lock_guard<std::mutex> held(gLibrary.lock);
    if (gLibrary.running) return -1;
    gLibrary.running = true;
    gLibrary.stopping = false;
    gLibrary.period = 0;
    for (Channel& c : gLibrary.channels) {
      c.callback = nullptr;
      c.userdata = nullptr;
      c.delivered = 0;
      c.output = nullptr;
    }
  }
  try {
    for (int i = 0; i < PSP_NUM_AUDIO_CHANNELS && gLibrary.channelThreads; ++i) {
      gLibrary.channels[i].thread = std::thread(ChannelThread, i);
    }
  } catch (const std::system_error&) {
    StopChannelThreads();
    return -1;
  }
  gLibrary.backEnd = AudioChosenBackEnd();
  gLibrary.backEnd->start();
  return 0;
}

void pspAudioSetChannelCallback(int channel, pspAudioCallback_t callback, void* userdata) {
  if (channel < 0 || channel >= PSP_NUM_AUDIO_CHANNELS) return;
  std::lock_guard<std::mutex> held(gLibrary.lock);
  gLibrary.channels[channel].callback = callback;
  gLibrary.channels[channel].userdata = userdata;
}

void pspAudioEnd(void) {
  std::lock_guard<std::mutex> serial(gInitLock);
  {
    std::lock_guard<std::mutex> held(gLibrary.lock);
    if (!gLibrary.running) return;
  }
  gLibrary.backEnd->stop();
  StopChannelThreads();
}

}  // extern "C"
