// The sound device (SDL2). SDL's audio thread asks for 512-frame pieces; each
// time the current period is used up it mixes the next one from the channels,
// so a buffer a channel fills now is heard after at most the device's own
// buffer. A channel that has not filled its buffer within a few milliseconds
// is left out of that period rather than letting the device run dry.
//
// ALSA, under SDL, prints its own lines on standard error whenever it finds
// no sound card; they are turned off, so that a machine without one gets only
// the program's one line (host_audio.cpp).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/common/audio/audio_output.h"
#include "platform/common/audio/host_audio.h"
#include "platform/host/os/os.h"

namespace {

constexpr int DEVICE_FRAMES = 512;
constexpr int CHANNEL_WAIT_MICROS = 4000;

SDL_AudioDeviceID gDevice = 0;
std::atomic<int> gBufferFrames{0};
std::atomic<int> gVolumePercent{100};

// Touched by SDL's audio thread, and by Start and Stop only while they hold
// the device lock, which SDL also holds around every callback.
bool gActive = false;
int gUsed = AUDIO_PERIOD_FRAMES;  // frames of gPeriod already handed to the device
int16_t gPeriod[AUDIO_PERIOD_VALUES];

void SDLCALL DeviceCallback(void*, Uint8* stream, int len) {
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  int frames = len / 4;
  while (frames > 0) {
    if (!gActive) {
      std::memset(out, 0, static_cast<size_t>(frames) * 4);
      return;
    }
    if (gUsed == AUDIO_PERIOD_FRAMES) {
      AudioMixPeriod(gPeriod, CHANNEL_WAIT_MICROS);
      gUsed = 0;
    }
    const int n = std::min(frames, AUDIO_PERIOD_FRAMES - gUsed);
    std::memcpy(out, gPeriod + 2 * gUsed, static_cast<size_t>(n) * 4);
    const int volume = gVolumePercent.load(std::memory_order_relaxed);
    if (volume != 100) {
      for (int i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(out[i] * volume / 100);
    }
    out += 2 * n;
    frames -= n;
    gUsed += n;
  }
}

void Start() {
  SDL_LockAudioDevice(gDevice);
  gActive = true;
  gUsed = AUDIO_PERIOD_FRAMES;
  SDL_UnlockAudioDevice(gDevice);
  SDL_PauseAudioDevice(gDevice, 0);
}

void Stop() {
  SDL_LockAudioDevice(gDevice);
  gActive = false;
  SDL_UnlockAudioDevice(gDevice);
  SDL_PauseAudioDevice(gDevice, 1);
}

void Close() {
  if (!gDevice) return;
  SDL_CloseAudioDevice(gDevice);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  gDevice = 0;
  gBufferFrames = 0;
}

}  // namespace

const AudioBackEnd AUDIO_DEVICE_BACK_END = {Start, Stop, Close};

bool AudioDeviceOpen() {
  host::os::QuietSoundLibraries();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = PSP_AUDIO_SAMPLE_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = DEVICE_FRAMES;
  want.callback = DeviceCallback;
  // No changes allowed: SDL converts to whatever the device wants.
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!gDevice) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  gBufferFrames = have.samples;
  return true;
}

extern "C" int HostAudioDeviceBufferFrames(void) { return gBufferFrames; }

extern "C" void HostAudioSetVolume(int percent) {
  gVolumePercent.store(percent < 0 ? 0 : percent > 100 ? 100 : percent);
}
