// The three effect channels (audio channels 0 to 2) and their slots.
//
// A slot holds the record its channel plays and that channel's own playback
// position. The main thread fills an empty slot; the channel's thread empties
// it when the sample ends; releasing a sample empties every slot that plays
// it. Each slot has a lock, held by its channel's thread for one buffer, so a
// sample is never freed while a channel reads it.
//
// A sample cut short (released while it plays) fades out over FADE_FRAMES:
// the slot keeps those frames, faded, and plays them before anything else.
#pragma once

#include "engine/sound/wav_sample.h"

constexpr int EFFECT_CHANNELS = 3;

// Empties the three slots (the sound system's start; no channel runs).
void ClearEffectSlots();

// Puts the record on the first free effect channel, in the order 0, 1, 2, to
// play from its start. Returns the channel, or -1 when all three are busy.
int StartEffect(const WavData* wav);

// Empties every slot that plays wav, keeping its fade-out. When it returns,
// no channel reads wav.
void StopEffect(const WavData* wav);

// Whether the channel's slot holds a record.
bool EffectChannelBusy(int channel);

// Fills one buffer of effect channel `channel` (frames stereo 16-bit frames):
// a pending fade-out, then the next part of its sample; silence where there
// is nothing. The call that finds the sample played to its end empties the
// slot.
void SampleChannelFill(int channel, void* buffer, unsigned frames);
