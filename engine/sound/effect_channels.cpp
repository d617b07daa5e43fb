#include "engine/sound/effect_channels.h"

#include <cstring>
#include <mutex>

namespace {

struct EffectSlot {
  std::mutex lock;
  const WavData* wav = nullptr;
  uint32_t position = 0;  // byte offset in wav->data of the next frame to play
};

EffectSlot gSlots[EFFECT_CHANNELS];

}  // namespace

void ClearEffectSlots() {
  for (EffectSlot& slot : gSlots) {
    std::lock_guard<std::mutex> held(slot.lock);
    slot.wav = nullptr;
    slot.position = 0;
  }
}

int StartEffect(const WavData* wav) {
  for (int c = 0; c < EFFECT_CHANNELS; ++c) {
    std::lock_guard<std::mutex> held(gSlots[c].lock);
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
    if (slot.wav == wav) slot.wav = nullptr;
  }
}

bool EffectChannelBusy(int channel) {
  if (channel < 0 || channel >= EFFECT_CHANNELS) return false;
  std::lock_guard<std::mutex> held(gSlots[channel].lock);
  return gSlots[channel].wav != nullptr;
}

void SampleChannelFill(int channel, void* buffer, unsigned frames) {
  std::memset(buffer, 0, static_cast<size_t>(frames) * 4);
  if (channel < 0 || channel >= EFFECT_CHANNELS) return;
  EffectSlot& slot = gSlots[channel];
  std::lock_guard<std::mutex> held(slot.lock);
  if (!slot.wav || !slot.wav->name[0]) return;
  if (!ConvertWavBuffer(*slot.wav, &slot.position, static_cast<int16_t*>(buffer), frames)) slot.wav = nullptr;
}
