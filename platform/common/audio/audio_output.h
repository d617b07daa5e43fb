// How the audio library's channels meet the output back ends.
//
// The channels do not run ahead of the output: a channel thread fills its next
// buffer only when the back end asks for the next period (AudioMixPeriod), so
// what is heard lags a PlaySample by at most one period plus the back end's
// own buffering, and a back end paced by a virtual clock gets exactly the same
// output on every run.
#pragma once

#include <cstdint>

#include "platform/audio.h"

constexpr int AUDIO_PERIOD_FRAMES = PSP_NUM_AUDIO_SAMPLES;
constexpr int AUDIO_PERIOD_VALUES = 2 * AUDIO_PERIOD_FRAMES;  // left, right, left, ...

// Period p starts p * 1024 / 44100 seconds after the output started.
inline uint64_t AudioPeriodStartMicros(uint64_t period) {
  return period * AUDIO_PERIOD_FRAMES * 1000000u / PSP_AUDIO_SAMPLE_RATE;
}

// Asks every channel for its next buffer and adds the four together with
// saturation into out (AUDIO_PERIOD_VALUES values). A channel whose buffer is
// not ready within waitMicros is left out of this period; with waitMicros -1
// every channel is waited for. Returns false, with out silent, when the
// channels are not running. One period is mixed at a time.
bool AudioMixPeriod(int16_t* out, int waitMicros);

// An output back end. start runs when pspAudioInit has started the channels;
// from then on the back end asks for periods at its own pace. When stop
// returns, no AudioMixPeriod call of the back end is running and none follows.
// close gives up what the back end holds (device, file) for good.
struct AudioBackEnd {
  void (*start)(void);
  void (*stop)(void);
  void (*close)(void);
};

extern const AudioBackEnd AUDIO_NULL_BACK_END;
extern const AudioBackEnd AUDIO_DEVICE_BACK_END;
extern const AudioBackEnd AUDIO_CAPTURE_BACK_END;
extern const AudioBackEnd AUDIO_MANUAL_BACK_END;

// The back end chosen through host_audio.h (the null sink until one is chosen).
const AudioBackEnd* AudioChosenBackEnd();

// Whether the library's channels run; used by the back-end choice, which
// refuses to switch back ends under running channels.
bool AudioChannelsRunning();

// A sink that is handed each mixed period in turn.
using AudioWriteFn = void (*)(const int16_t* values, int frames);

// Paces a sink by the clock: in headless mode by the virtual clock, at each
// shown frame, on the engine's thread (so the channels fill while the engine
// waits, never beside it); in window mode by the real clock, on a thread of
// its own. write may be null (the output is discarded).
void AudioPacerStart(AudioWriteFn write);
void AudioPacerStop();
