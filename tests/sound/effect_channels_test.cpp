// The effect channels: the conversion of each sample format, the end of a
// sample, the choice of channel, repeated starts and releases while playing.
// The channel fills are called directly, one buffer at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/sound/effect_channels.h"
#include "engine/sound/wav_sample.h"
#include "tests/sound/sound_fixtures.h"

namespace {

constexpr unsigned FRAMES = 1024;

using Buffer = std::vector<int16_t>;

Buffer Fill(int channel) {
  Buffer out(2 * FRAMES, 0x7777);  // anything not written must come out silent
  SampleChannelFill(channel, out.data(), FRAMES);
  return out;
}

bool Silent(const Buffer& b, size_t fromFrame = 0) {
  for (size_t i = 2 * fromFrame; i < b.size(); ++i) {
    if (b[i] != 0) return false;
  }
  return true;
}

WavSpec Wav(uint16_t channels, uint32_t rate, uint16_t bytesPerSample, Bytes data) {
  WavSpec s;
  s.channels = channels;
  s.sampleRate = rate;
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
  int buffer;                 // the fill probed, 0 for the first
  std::vector<Probe> probes;  // frames of that buffer
  int soundFrames;            // frames from here on are silent in that buffer
  int fillsUntilFree;         // fills after which the channel is free again
};

class FillTest : public SoundSystemTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, ConvertsToStereo16At44100) {
  const FillCase& c = GetParam();
  KSample* sample = LoadWav("fill.wav", c.wav);
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  int fills = 0;
  for (; fills <= c.buffer; ++fills) {
    const Buffer out = Fill(0);
    if (fills < c.buffer) continue;
    for (const Probe& p : c.probes) {
      EXPECT_EQ(out[2 * p.frame], p.left) << "frame " << p.frame;
      EXPECT_EQ(out[2 * p.frame + 1], p.right) << "frame " << p.frame;
    }
    EXPECT_TRUE(Silent(out, c.soundFrames));
  }
  while (EffectChannelBusy(0) && fills < 100) {
    const Buffer out = Fill(0);
    ++fills;
    if (!EffectChannelBusy(0)) {
      EXPECT_TRUE(Silent(out)) << "the fill that frees the channel is silent";
    }
  }
  EXPECT_EQ(fills, c.fillsUntilFree);
  delete sample;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FillTest,
    ::testing::Values(
        // Each source frame twice, the one value on both sides.
        FillCase{"mono16_half_rate", Wav(1, 22050, 2, MonoRamp(1024)), 0,
                 {{0, 1, 1}, {1, 1, 1}, {2, 11, 11}, {3, 11, 11}, {1022, 5111, 5111}, {1023, 5111, 5111}}, 1024, 3},
        FillCase{"mono16_half_rate_second_buffer", Wav(1, 22050, 2, MonoRamp(1024)), 1,
                 {{0, 5121, 5121}, {1023, 10231, 10231}}, 1024, 3},
        FillCase{"mono8_mapping", Wav(1, 44100, 1, {128, 0, 255}), 0, {{0, 0, 0}, {1, -32768, -32768}, {2, 32512, 32512}},
                 3, 2},
        FillCase{"stereo8_mapping", Wav(2, 44100, 1, {0, 255, 128, 128, 255, 0}), 0,
                 {{0, -32768, 32512}, {1, 0, 0}, {2, 32512, -32768}}, 3, 2},
        // 1000 bytes: 250 frames of sound, 774 silent, then the next fill frees the channel.
        FillCase{"stereo16_1000_bytes", Wav(2, 44100, 2, NumberedStereo(250)), 0, {{0, 0, 0}, {249, 249, -249}}, 250, 2},
        // 1365 bytes a buffer at step 3: the second buffer still starts on a whole frame.
        FillCase{"stereo16_step3_second_buffer", Wav(2, 14700, 2, NumberedStereo(1000)), 1,
                 {{0, 341, -341}, {2, 341, -341}, {3, 342, -342}}, 1024, 4},
        // 2.5 frames: the third group's source frame is not whole and is not read.
        FillCase{"stereo16_step3_partial_last_frame",
                 Wav(2, 14700, 2, Pcm16({1, -1, 2, -2, 3})), 0, {{0, 1, -1}, {5, 2, -2}}, 6, 2}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST_F(EffectChannelTest, Stereo16At44100PlaysByteForByte) {
  Bytes data(8192);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + (i >> 8));
  KSample* sample = LoadWav("copy.wav", Wav(2, 44100, 2, data));
  ASSERT_EQ(mSound->PlaySample(sample), 0);
  for (int b = 0; b < 2; ++b) {
    const Buffer out = Fill(0);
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
  Fill(0);
  delete sample;
  EXPECT_FALSE(EffectChannelBusy(0));
  EXPECT_TRUE(EffectChannelBusy(1));
  EXPECT_FALSE(EffectChannelBusy(2));
  EXPECT_TRUE(Silent(Fill(0)));
  EXPECT_TRUE(Silent(Fill(2)));
  EXPECT_FALSE(Silent(Fill(1)));
  EXPECT_EQ(mSound->PlaySample(other), 0);
  delete other;
}

}  // namespace
