// The effect channels: the conversion of each sample format, the end of a
// sample, the choice of channel, repeated starts and releases while playing.
// The channel fills are called directly, one buffer at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/sound/effect_channels.h"
#include "engine/sound/wav_sample.h"
#include "tests/sound/sound_fixtures.h"

namespace {

// The number of frames in each buffer that Fill asks a channel for.
constexpr unsigned FRAMES = 1024;

using Buffer = std::vector<int16_t>;

Buffer Fill(int channel) {
  // Every value starts at 0x7777, so any frame the fill leaves unwritten is caught by Silent.
  Buffer out(2 * FRAMES, 0x7777);  // anything not written must come out silent
  SampleChannelFill(channel, out.data(), FRAMES);
  return out;
}

bool Silent(const Buffer& b, size_t fromFrame = 0) {
  // Values are interleaved, so frame n starts at index 2n.
  for (size_t i = 2 * fromFrame; i < b.size(); ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

WavSpec Wav(uint16_t channels, uint32_t rate, uint16_t bytesPerSample, Bytes data) {
  WavSpec s;
  s.channels = channels;
  s.sampleRate = rate;
  // For example, stereo 16-bit gives blockAlign 4 and 16 bits per sample.
  s.blockAlign = static_cast<uint16_t>(channels * bytesPerSample);
  s.bitsPerSample = static_cast<uint16_t>(8 * bytesPerSample);
  s.data = std::move(data);
  return s;
}

// Stereo 16-bit frames whose left value is the frame number and right its negative.
Bytes NumberedStereo(int frames) {
  std::vector<int16_t> v;
  for (int f = 0; f < frames; ++f) {
    v.push_back(static_cast<int16_t>(f));
    v.push_back(static_cast<int16_t>(-f));
  }
  return Pcm16(v);
}

Bytes MonoRamp(int frames) {
  std::vector<int16_t> v;
  // The ramp starts at 1, not 0, so frame 0 is told apart from silence.
  for (int f = 0; f < frames; ++f) v.push_back(static_cast<int16_t>(10 * f + 1));
  return Pcm16(v);
}

class EffectChannelTest : public SoundSystemTest {};

struct Probe {
  int frame;
  int16_t left, right;
};

struct FillCase {
  const char* name;
  WavSpec wav;
  std::vector<Probe> probes;  // frames of the first buffer
  int soundFrames;            // frames from here on are silent in that buffer
};

class FillTest : public SoundSystemTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, ConvertsToStereo16At44100) {
  const FillCase& c = GetParam();
  KSample* sample = LoadWav("fill.wav", c.wav);
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  const Buffer out = Fill(0);
  for (const Probe& p : c.probes) {
    EXPECT_EQ(out[2 * p.frame], p.left) << "frame " << p.frame;
    EXPECT_EQ(out[2 * p.frame + 1], p.right) << "frame " << p.frame;
  }
  // All frames after the sound, up to the end of the buffer, must be zero.
  EXPECT_TRUE(Silent(out, c.soundFrames));
  // The channel stays busy after the buffer in which the sound ends; only the next, silent fill
  // frees it.
  EXPECT_TRUE(EffectChannelBusy(0));
  EXPECT_TRUE(Silent(Fill(0))) << "the fill that frees the channel is silent";
  EXPECT_FALSE(EffectChannelBusy(0));
  delete sample;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FillTest,
    ::testing::Values(
        FillCase{"mono16_both_sides", Wav(1, 44100, 2, MonoRamp(1024)), {{0, 1, 1}, {1, 11, 11}, {1023, 10231, 10231}},
                 1024},
        FillCase{"mono8_mapping", Wav(1, 44100, 1, {128, 0, 255}), {{0, 0, 0}, {1, -32768, -32768}, {2, 32512, 32512}}, 3},
        FillCase{"stereo8_mapping", Wav(2, 44100, 1, {0, 255, 128, 128, 255, 0}),
                 {{0, -32768, 32512}, {1, 0, 0}, {2, 32512, -32768}}, 3},
        // 1000 bytes: 250 frames of sound, 774 silent, then the next fill frees the channel.
        FillCase{"stereo16_1000_bytes", Wav(2, 44100, 2, NumberedStereo(250)), {{0, 0, 0}, {249, 249, -249}}, 250}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

// Plays the sample on channel 0 to its end; returns every frame of sound.
Buffer PlayToTheEnd(KSoundSystem* sound, KSample* sample) {
  Buffer all;
  if (sound->PlaySample(sample) != 0) return all;
  // The cap of 10000 fills ends the loop even if a channel is never freed.
  for (int fills = 0; EffectChannelBusy(0) && fills < 10000; ++fills) {
    const Buffer out = Fill(0);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

// Frames up to the last one that is not silent.
size_t SoundLength(const Buffer& b) {
  size_t frames = b.size() / 2;
  while (frames > 0 && b[2 * frames - 2] == 0 && b[2 * frames - 1] == 0) --frames;
  return frames;
}

struct PitchCase {
  uint32_t rate;
  uint16_t channels, bits;
  bool isFloat;
};

void PrintTo(const PitchCase& c, std::ostream* out) { *out << c.rate << " Hz " << c.bits << " bit"; }

class PitchTest : public SoundSystemTest, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(PitchTest, EveryRatePlaysAtItsTruePitchAndLength) {
  const PitchCase& c = GetParam();
  ToneSpec tone;
  tone.sampleRate = c.rate;
  tone.channels = c.channels;
  tone.bits = c.bits;
  tone.isFloat = c.isFloat;
  // The tone is 1000 Hz at rates of 16000 or more and 440 Hz below that.
  tone.hz = c.rate >= 16000 ? 1000 : 440;
  tone.seconds = 0.5;
  mResources.Write("tone.wav", ToneWav(tone));
  KSample* sample = mSound->LoadSample("tone.wav");
  const Buffer played = PlayToTheEnd(mSound, sample);
  delete sample;
  // For example, 0.5 s at 44100 Hz gives 22050 frames.
  const double expected = tone.seconds * 44100;
  EXPECT_NEAR(static_cast<double>(SoundLength(played)), expected, 1024) << "length within one buffer";
  // The frequency is measured away from the first and last 1000 frames, where the sound starts and
  // stops.
  const Buffer steady(played.begin() + 2 * 1000, played.begin() + 2 * (static_cast<size_t>(expected) - 1000));
  for (int side = 0; side < 2; ++side) {
    // The pitch must be within 0.1% on each side.
    EXPECT_NEAR(MeasureFrequency(steady, side), tone.hz, tone.hz * 0.001) << "side " << side;
  }
  if (c.channels == 1) {
    for (size_t i = 0; i < played.size(); i += 2) ASSERT_EQ(played[i], played[i + 1]) << "mono on both sides";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PitchTest,
                         ::testing::Values(PitchCase{8000, 1, 16, false}, PitchCase{11025, 1, 8, false},
                                           PitchCase{16000, 2, 16, false}, PitchCase{22050, 1, 16, false},
                                           PitchCase{32000, 2, 24, false}, PitchCase{44100, 2, 16, false},
                                           PitchCase{48000, 2, 16, false}, PitchCase{48000, 1, 32, true},
                                           PitchCase{96000, 2, 24, false}),
                         [](const ::testing::TestParamInfo<PitchCase>& info) {
                           return std::to_string(info.param.rate) + "_" + std::to_string(info.param.channels) + "ch_" +
                                  std::to_string(info.param.bits) + (info.param.isFloat ? "_float" : "_bit");
                         });

// The conversion against sox's very-high-quality one: what differs is noise
// at least 60 dB below the tone.
TEST_F(EffectChannelTest, ResamplingIsCloseToTheReference) {
  for (uint32_t rate : {22050u, 32000u, 48000u}) {
    ToneSpec tone;
    tone.sampleRate = rate;
    tone.hz = 997;
    tone.amplitude = 16000;
    tone.seconds = 0.5;
    const Bytes file = ToneWav(tone);
    const std::vector<int16_t> reference = SoxResample(file, mResources.Root());
    if (reference.empty()) GTEST_SKIP() << "sox is not installed";
    mResources.Write("tone.wav", file);
    KSample* sample = mSound->LoadSample("tone.wav");
    const Buffer played = PlayToTheEnd(mSound, sample);
    delete sample;
    double signal = 0, noise = 0;
    // Away from the two ends, where the filters see the sound start and stop.
    for (size_t i = 500; i + 500 < reference.size() && 2 * i < played.size(); ++i) {
      signal += double(reference[i]) * reference[i];
      const double d = double(played[2 * i]) - reference[i];
      noise += d * d;
    }
    ASSERT_GT(signal, 0) << rate;
    // Taking at least 1 for the noise avoids dividing by zero when the two signals match exactly.
    const double snr = 10 * std::log10(signal / std::max(noise, 1.0));
    EXPECT_GE(snr, 60.0) << rate << " Hz";
    std::printf("  %u Hz: %.1f dB against sox rate -v\n", rate, snr);
  }
}

// The largest change from one value to the next on one side.
int LargestStep(const Buffer& b, size_t fromFrame, size_t toFrame) {
  int largest = 0;
  // Starting at frame 1 gives every frame a predecessor, and the bound keeps 2f + 1 inside the
  // buffer.
  for (size_t f = std::max<size_t>(fromFrame, 1); f < toFrame && 2 * f + 1 < b.size(); ++f) {
    // The int16 values are promoted to int before subtracting, so the difference cannot overflow.
    for (int side = 0; side < 2; ++side) largest = std::max(largest, std::abs(b[2 * f + side] - b[2 * f - 2 + side]));
  }
  return largest;
}

TEST_F(EffectChannelTest, ASampleCutShortFadesOutInsteadOfClicking) {
  ToneSpec tone;
  tone.hz = 440;
  tone.amplitude = 20000;
  tone.seconds = 1;
  tone.channels = 2;
  mResources.Write("tone.wav", ToneWav(tone));
  KSample* sample = mSound->LoadSample("tone.wav");
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  Buffer heard = Fill(0);
  const int ownStep = LargestStep(heard, 0, 1024);
  // Deleting the sample after one buffer cuts it short while it is playing; the next fill holds
  // its fade.
  delete sample;
  const Buffer after = Fill(0);
  heard.insert(heard.end(), after.begin(), after.end());
  // The window from frame 1000 to 2048 spans the cut at 1024. The jump there may exceed the tone's
  // own largest step by at most 1%.
  EXPECT_LE(LargestStep(heard, 1000, 2048), ownStep * 1.01) << "no step beyond the tone's own";
  EXPECT_NE(after[2], 0) << "the tone goes on into its fade";
  // 220 frames at 44100 Hz is about 5 ms.
  EXPECT_TRUE(Silent(after, 220)) << "and is gone after 5 ms";
  EXPECT_FALSE(EffectChannelBusy(0));
  EXPECT_TRUE(Silent(Fill(0)));
}

TEST_F(EffectChannelTest, Stereo16At44100PlaysByteForByte) {
  Bytes data(8192);
  // The bytes vary irregularly, so any misplaced or converted byte shows up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  KSample* sample = LoadWav("copy.wav", Wav(2, 44100, 2, data));
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  for (int b = 0; b < 2; ++b) {
    const Buffer out = Fill(0);
    // 4096 bytes is one buffer: 1024 frames x 4 bytes.
    EXPECT_EQ(std::memcmp(out.data(), data.data() + 4096 * b, 4096), 0) << "buffer " << b;
  }
  EXPECT_TRUE(Silent(Fill(0)));
  EXPECT_FALSE(EffectChannelBusy(0));
  delete sample;
}

TEST_F(EffectChannelTest, FourEffectsAtOnceTakeTheThreeChannelsInOrder) {
  KSample* shortSample = LoadWav("short.wav", Wav(2, 44100, 2, NumberedStereo(10)));
  KSample* longSample = LoadWav("long.wav", Wav(2, 44100, 2, NumberedStereo(5000)));
  EXPECT_EQ(mSound->PlaySample(longSample), 0);
  EXPECT_EQ(mSound->PlaySample(shortSample), 1);
  EXPECT_EQ(mSound->PlaySample(longSample), 2);
  // Only channels 0 to 2 exist, so a fourth effect gets -1.
  EXPECT_EQ(mSound->PlaySample(shortSample), -1);
  // The short sample ends on channel 1, which takes the next effect.
  Fill(1);
  Fill(1);
  EXPECT_FALSE(EffectChannelBusy(1));
  EXPECT_TRUE(EffectChannelBusy(0));
  EXPECT_EQ(mSound->PlaySample(shortSample), 1);
  delete shortSample;
  delete longSample;
}

TEST_F(EffectChannelTest, SampleStartedAgainPlaysFromItsStartOnAnotherChannel) {
  KSample* sample = LoadWav("again.wav", Wav(2, 44100, 2, NumberedStereo(3000)));
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  const Buffer first = Fill(0);
  ASSERT_EQ(mSound->PlaySample(sample), 1);
  EXPECT_EQ(Fill(1), first) << "the second start begins at frame 0";
  const Buffer second = Fill(0);
  // With NumberedStereo, the second buffer starts at frame 1024, whose left value is 1024.
  EXPECT_EQ(second[0], 1024) << "the first start goes on where it was";
  EXPECT_EQ(Fill(1), second);
  delete sample;
}

TEST_F(EffectChannelTest, ReleasingAPlayingSampleFreesEveryChannelItPlaysOn) {
  KSample* sample = LoadWav("gone.wav", Wav(2, 44100, 2, NumberedStereo(5000)));
  KSample* other = LoadWav("other.wav", Wav(2, 44100, 2, NumberedStereo(5000)));
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  ASSERT_EQ(mSound->PlaySample(other), 1);
  ASSERT_EQ(mSound->PlaySample(sample), 2);
  // After one fill, the sample is deleted while it plays on channels 0 and 2, and the other sample
  // keeps channel 1.
  Fill(0);
  delete sample;
  EXPECT_FALSE(EffectChannelBusy(0));
  EXPECT_TRUE(EffectChannelBusy(1));
  EXPECT_FALSE(EffectChannelBusy(2));
  // Channels 0 and 2 play the 5 ms fade of the sample, then nothing.
  EXPECT_TRUE(Silent(Fill(0), 220));
  EXPECT_TRUE(Silent(Fill(2), 220));
  EXPECT_TRUE(Silent(Fill(0)));
  EXPECT_FALSE(Silent(Fill(1)));
  // The lowest free channel, 0, takes the next effect.
  EXPECT_EQ(mSound->PlaySample(other), 0);
  delete other;
}

}  // namespace
