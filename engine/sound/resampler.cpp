/*
 * Wraps a Speex resampler state that converts interleaved frames from any input rate to
 * OUTPUT_RATE. Open replaces any earlier state, and Close frees it, as does the destructor.
 */
#include "engine/sound/resampler.h"

#include <speex/speex_resampler.h>

Resampler::~Resampler() { Close(); }

bool Resampler::Open(int channels, uint32_t inputRate) {
  Close();
  if (inputRate == 0 || channels < 1) return false;
  int error = 0;
  mState = speex_resampler_init(static_cast<spx_uint32_t>(channels), inputRate, OUTPUT_RATE, RESAMPLER_QUALITY, &error);
  if (!mState) return false;
  // Drops the filter's leading zeros, so the output starts with the first input sample; Reset
  // repeats this after clearing the state.
  speex_resampler_skip_zeros(mState);
  return true;
}

void Resampler::Close() {
  if (mState) speex_resampler_destroy(mState);
  mState = nullptr;
}

void Resampler::Reset() {
  if (!mState) return;
  speex_resampler_reset_mem(mState);
  speex_resampler_skip_zeros(mState);
}

void Resampler::Process(const float* in, uint32_t* inFrames, float* out, uint32_t* outFrames) {
  speex_resampler_process_interleaved_float(mState, in, inFrames, out, outFrames);
}

void Resampler::Process(const int16_t* in, uint32_t* inFrames, int16_t* out, uint32_t* outFrames) {
  speex_resampler_process_interleaved_int(mState, in, inFrames, out, outFrames);
}

uint32_t Resampler::InputLatency() const {
  return mState ? static_cast<uint32_t>(speex_resampler_get_input_latency(mState)) : 0;
}

uint64_t Resampler::OutputFrames(uint64_t inputFrames, uint32_t inputRate) {
  // Rounds up. For example, 1000 frames at 48000 Hz give (44100000 + 47999) / 48000 = 919.
  return inputRate ? (inputFrames * OUTPUT_RATE + inputRate - 1) / inputRate : 0;
}
