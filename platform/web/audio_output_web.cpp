// The sound device of the web host: Web Audio. The page's audio worklet
// (audio_worklet.js) plays from a ring of 16-bit stereo frames in the
// program's memory, which the worklet reads on the browser's audio thread;
// the pacer's thread mixes each period when the real clock reaches it and
// writes it into the ring. Without shared memory (the single-threaded
// program) the worklet cannot read the program's memory: each period is
// posted to it instead (web_audio_post, page.js), and the worklet keeps the
// ring's worth of frames itself.
//
// The worklet counts its underruns (a call for frames it did not have after
// it had started playing) into the ring's header; --stats prints them.
//
// Browsers start sound only after the player's first key or click. Until
// the page says the worklet runs, the periods are mixed and dropped, exactly
// as the null sink does, so a sound started before then is not heard late.
// When the ring is full (the two clocks drift apart) a period is dropped; when
// it runs dry the worklet plays silence.
#include <emscripten/emscripten.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/common/audio/audio_output.h"
#include "platform/common/audio/host_audio.h"

namespace {

// Four periods: about 93 ms, of which the pacer keeps the ring about half
// full.
constexpr uint32_t RING_FRAMES = 4 * AUDIO_PERIOD_FRAMES;

// The layout the worklet reads (audio_worklet.js): six 32-bit words, then
// the samples. Indices count frames since the start and wrap at 2^32.
struct AudioRing {
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> read{0};
  std::atomic<uint32_t> running{0};  // set by the page once the worklet plays
  uint32_t capacity = RING_FRAMES;
  uint32_t dropped = 0;  // periods dropped on a full ring
  std::atomic<uint32_t> underruns{0};  // counted by the worklet
  int16_t samples[2 * RING_FRAMES];
};

AudioRing gRing;

#if !defined(__EMSCRIPTEN_PTHREADS__)
EM_JS(void, web_audio_post, (const int16_t* values, int frames), {
  if (Module.postAudio) Module.postAudio(HEAP16.slice(values >> 1, (values >> 1) + 2 * frames));
});
#endif

void Write(const int16_t* values, int frames) {
  if (!gRing.running.load(std::memory_order_acquire)) return;
#if !defined(__EMSCRIPTEN_PTHREADS__)
  web_audio_post(values, frames);
#else
  const uint32_t written = gRing.written.load(std::memory_order_relaxed);
  const uint32_t read = gRing.read.load(std::memory_order_acquire);
  if (written - read + static_cast<uint32_t>(frames) > RING_FRAMES) {
    ++gRing.dropped;
    return;
  }
  for (int i = 0; i < frames; ++i) {
    const uint32_t at = (written + static_cast<uint32_t>(i)) % RING_FRAMES;
    gRing.samples[2 * at] = values[2 * i];
    gRing.samples[2 * at + 1] = values[2 * i + 1];
  }
  gRing.written.store(written + static_cast<uint32_t>(frames), std::memory_order_release);
#endif
}

void Start() { AudioPacerStart(&Write); }
void Stop() { AudioPacerStop(); }
void Close() {}

}  // namespace

const AudioBackEnd AUDIO_DEVICE_BACK_END = {Start, Stop, Close};

bool AudioDeviceOpen() { return true; }

extern "C" {

int HostAudioDeviceBufferFrames(void) { return static_cast<int>(RING_FRAMES); }

// The ring's address, for the page's audio worklet.
EMSCRIPTEN_KEEPALIVE void* web_audio_ring(void) { return &gRing; }

unsigned WebAudioUnderruns(void) { return gRing.underruns.load(std::memory_order_relaxed); }

}  // extern "C"
