// Band-limited sample-rate conversion to the output rate of 44100 Hz, on
// speexdsp's resampler (a windowed-sinc polyphase filter in plain C, which
// builds unchanged for every host, the browser included, and gives the same
// result on every run).
//
// A Resampler converts one stream: interleaved frames of 1 or 2 channels go in
// at the stream's rate and come out at 44100 Hz, delayed by nothing (the
// filter's own delay is taken off at the start) and, once Drain has been fed,
// complete to the last frame. The state carries from one call to the next, so
// a stream converted in pieces is the same as one converted whole.
#pragma once

#include <cstdint>

struct SpeexResamplerState_;

constexpr uint32_t OUTPUT_RATE = 44100;
// The quality of the filter, 0 to 10 in speexdsp's scale. At 8 a tone keeps
// its level within 0.01 dB up to 90% of the lower Nyquist frequency and
// loses 2 dB at 95% (at 6: 0.2 dB and 8 dB, which dulled the top of 11.025
// and 22.05 kHz sounds), for about 1.5 to 2 times the cost of 6; 10 costs
// twice as much again for a band edge no one hears.
constexpr int RESAMPLER_QUALITY = 8;

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Prepares the conversion of `channels` channels from `inputRate`. False
  // when there is no memory for the filter or the rate is 0.
  bool Open(int channels, uint32_t inputRate);
  void Close();
  bool IsOpen() const { return mState != nullptr; }
  // Forgets every frame fed so far, as if just opened.
  void Reset();

  // Converts up to *inFrames frames of `in` into up to *outFrames frames of
  // `out`; on return both hold the counts used and made.
  void Process(const float* in, uint32_t* inFrames, float* out, uint32_t* outFrames);
  void Process(const int16_t* in, uint32_t* inFrames, int16_t* out, uint32_t* outFrames);

  // Input frames the filter holds back: after the last frame of a stream,
  // this many frames of silence push every output frame out.
  uint32_t InputLatency() const;

  // Output frames that `inputFrames` frames of input give, rounded up.
  static uint64_t OutputFrames(uint64_t inputFrames, uint32_t inputRate);

 private:
  SpeexResamplerState_* mState = nullptr;
};
