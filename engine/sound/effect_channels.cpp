/*
 * Each effect channel has a slot behind its own mutex, because the audio callback fills a channel
 * while game code starts or stops effects. StartEffect claims the first idle slot.
 * SampleChannelFill copies the next frames of that slot's sample into the buffer. StopEffect
 * clears the slot at once but first saves a short faded tail, which the fill plays before anything
 * else.
 */
#include "engine/sound/effect_channels.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/sound/fade.h"

namespace {

struct EffectSlot {
  std::mutex lock;
  const WavData* wav = nullptr;
  uint32_t position = 0;  // the next frame of wav to play
  // Interleaved stereo, two 16-bit values per frame.
  int16_t fade[2 * FADE_FRAMES];
  int fadeFrames = 0;     // frames of fade still to play, from fadeAt
  int fadeAt = 0;
};

EffectSlot gSlots[EFFECT_CHANNELS];

}  // namespace

void ClearEffectSlots() {
  for (EffectSlot& slot : gSlots) {
    std::lock_guard<std::mutex> held(slot.lock);
    slot.wav = nullptr;
    slot.position = 0;
    slot.fadeFrames = 0;
  }
}

int StartEffect(const WavData* wav) {
  for (int c = 0; c < EFFECT_CHANNELS; ++c) {
    std::lock_guard<std::mutex> held(gSlots[c].lock);
    // A busy slot is skipped, so a playing effect is never cut short.
    if (gSlots[c].wav) continue;
    gSlots[c].position = 0;
    gSlots[c].wav = wav;
    return c;
  }
  return -1;
}

void StopEffect(const WavData* wav) {
  for (EffectSlot& slot : gSlots) {
    std::lock_guard<std::mutex> held(slot.lock);
    if (slot.wav != wav) continue;
    // The frames the fade needs are taken now: the sample is freed next.
    const uint32_t left = wav->frames > slot.position ? wav->frames - slot.position : 0;
    const int count = static_cast<int>(std::min<uint32_t>(left, FADE_FRAMES));
    CopyWavFrames(*wav, slot.position, slot.fade, static_cast<uint32_t>(count));
    FadeOut(slot.fade, count, 0);
    slot.fadeFrames = count;
    slot.fadeAt = 0;
    slot.wav = nullptr;
  }
}

bool EffectChannelBusy(int channel) {
  if (channel < 0 || channel >= EFFECT_CHANNELS) return false;
  std::lock_guard<std::mutex> held(gSlots[channel].lock);
  return gSlots[channel].wav != nullptr;
}

void SampleChannelFill(int channel, void* buffer, unsigned frames) {
  int16_t* out = static_cast<int16_t*>(buffer);
  // The buffer is silenced first (4 bytes per stereo frame), so every early return leaves silence.
  std::memset(out, 0, static_cast<size_t>(frames) * 4);
  if (channel < 0 || channel >= EFFECT_CHANNELS) return;
  EffectSlot& slot = gSlots[channel];
  std::lock_guard<std::mutex> held(slot.lock);
  uint32_t at = 0;
  // A saved fade plays first; a sample started on this slot meanwhile continues after it, at
  // offset at.
  if (slot.fadeFrames > 0) {
    const int count = std::min<int>(slot.fadeFrames, static_cast<int>(frames));
    std::memcpy(out, slot.fade + 2 * slot.fadeAt, sizeof(int16_t) * 2 * count);
    slot.fadeAt += count;
    slot.fadeFrames -= count;
    at = static_cast<uint32_t>(count);
  }
  if (!slot.wav || !slot.wav->name[0]) return;
  // The slot is freed only on the fill after the last frame, so EffectChannelBusy stays true for
  // one more callback.
  if (slot.position >= slot.wav->frames) {
    slot.wav = nullptr;
    return;
  }
  // For example, with 1024 frames asked, 100 used by the fade and 5000 left, 924 frames are
  // copied.
  const uint32_t count = std::min(frames - at, slot.wav->frames - slot.position);
  CopyWavFrames(*slot.wav, slot.position, out + 2 * at, count);
  slot.position += count;
}
