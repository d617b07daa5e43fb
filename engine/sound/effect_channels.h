// The three effect channels (audio channels 0 to 2) and their slots.
//
// A slot holds the record its channel plays and that channel's own playback
// position. The main thread fills an empty slot; the channel's thread empties
// it when the sample ends; releasing a sample empties every slot that plays
// it. Each slot has a lock, held by its channel's thread for the conversion of
// one buffer, so a sample is never freed while a channel reads it.
#pragma once

#include "engine/sound/wav_sample.h"

constexpr int EFFECT_CHANNELS = 3;

// Empties the three slots (the sound system's start; no channel runs).
void ClearEffectSlots();

// Puts the record on the first free effect channel, in the order 0, 1, 2, to
// play from its start. Returns the channel, or -1 when all three are busy.
int StartEffect(const WavData* wav);

// Empties every slot that plays wav. When it returns, no channel reads wav.
void StopEffect(const WavData* wav);

// Whether the channel's slot holds a record.
bool EffectChannelBusy(int channel);

// Fills one buffer of effect channel `channel` (frames stereo 16-bit frames):
// the next part of its sample, converted; silence when the slot is empty. At
// the end of the sample the slot is emptied and the buffer is silent.
void SampleChannelFill(int channel, void* buffer, unsigned frames);
