// The audio library: four hardware output channels, each served by a thread
// of its own ("audiot0" to "audiot3") that asks the channel's fill callback for
// the next buffer of PSP_NUM_AUDIO_SAMPLES stereo frames (signed 16-bit, left
// then right, 44100 Hz) and then hands it to the hardware with a blocking
// output call, at full volume on both sides, using two buffers in turn. The
// hardware adds the four channels together.
#pragma once

enum {
  PSP_NUM_AUDIO_CHANNELS = 4,
  PSP_NUM_AUDIO_SAMPLES = 1024,  // stereo frames in one buffer
  PSP_AUDIO_SAMPLE_RATE = 44100,
  PSP_VOLUME_MAX = 0x8000,
};

// Fills buf with frames stereo frames (4 bytes each). It runs on the channel's
// own thread and must fill the whole buffer: the library outputs whatever the
// buffer holds.
using pspAudioCallback_t = void (*)(void* buf, unsigned int frames, void* userdata);

extern "C" {
// Reserves the four channels and starts their threads. 0 on success, negative
// when the channels cannot be had (the library is already running).
int pspAudioInit(void);
// Installs the fill callback of a channel (null: the channel plays silence).
void pspAudioSetChannelCallback(int channel, pspAudioCallback_t callback, void* userdata);
// Stops the channel threads and releases the channels. No callback runs after
// it returns.
void pspAudioEnd(void);
}
