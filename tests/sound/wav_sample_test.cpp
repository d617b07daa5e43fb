// Loading WAV files: the chunk walk, the sample formats, the conversion to
// 44100 Hz and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/sound/wav_sample.h"
#include "tests/sound/sound_fixtures.h"

namespace {

Bytes Frames(size_t bytes) {
  Bytes data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  return data;
}

WavSpec Spec(uint16_t channels, uint32_t rate, uint16_t bytesPerSample, size_t dataBytes = 64) {
  WavSpec s;
  s.channels = channels;
  s.sampleRate = rate;
  s.blockAlign = static_cast<uint16_t>(channels * bytesPerSample);
  s.bitsPerSample = static_cast<uint16_t>(8 * bytesPerSample);
  s.data = Frames(dataBytes);
  return s;
}

WavSpec With(WavSpec s, const std::function<void(WavSpec&)>& change) {
  change(s);
  return s;
}

Bytes Patched(Bytes file, size_t at, const char* text) {
  for (size_t i = 0; text[i]; ++i) file[at + i] = static_cast<uint8_t>(text[i]);
  return file;
}

Bytes Truncated(Bytes file, size_t size) {
  file.resize(size);
  return file;
}

// A chunk of odd size with its pad byte, or a chunk placed before "fmt ".
Bytes OddChunkWithPad() {
  Bytes chunk = Chunk("note", 3);
  chunk.push_back(0);
  return chunk;
}

Bytes JunkBeforeFormat(const WavSpec& spec) {
  Bytes file = BuildWav(spec);
  const Bytes junk = Chunk("JUNK", 28);
  file.insert(file.begin() + 12, junk.begin(), junk.end());
  const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return file;
}

struct LoadCase {
  const char* name;
  Bytes file;
  bool loads;
  uint16_t channels = 0;
  uint32_t frames = 0;        // frames at 44100 Hz
  int dataOffset = -1;        // where the 16-bit data stands in the file, to be kept bit for bit
  const char* reason = nullptr;  // of a refusal, where the case shows it
};

class WavFileTest : public SoundSystemTest {};

class WavLoadTest : public SoundSystemTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(WavLoadTest, LoadsOrRefuses) {
  const LoadCase& c = GetParam();
  mResources.Write("case.wav", c.file);
  testing::internal::CaptureStderr();
  KSample* sample = mSound->LoadSample("case.wav");
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(sample, nullptr);
  ASSERT_NE(sample->mData, nullptr);
  const WavData& wav = *sample->mData;
  if (c.loads) {
    EXPECT_EQ(said, "");
    EXPECT_STREQ(wav.name, "case.wav");
    EXPECT_EQ(wav.channels, c.channels);
    EXPECT_EQ(wav.frames, c.frames);
    if (c.dataOffset >= 0) {
      const Bytes kept(reinterpret_cast<const uint8_t*>(wav.data),
                       reinterpret_cast<const uint8_t*>(wav.data) + 2 * wav.channels * wav.frames);
      EXPECT_EQ(kept, Bytes(c.file.begin() + c.dataOffset, c.file.begin() + c.dataOffset + kept.size()));
    }
    EXPECT_EQ(mSound->PlaySample(sample), c.frames > 0 ? 0 : -1);
  } else {
    EXPECT_EQ(wav.frames, 0u);
    EXPECT_EQ(wav.data, nullptr);
    EXPECT_EQ(mSound->PlaySample(sample), -1);
    // One line that names the file and says why.
    EXPECT_EQ(said.rfind("cannot load sound \"case.wav\": ", 0), 0u) << said;
    if (c.reason) {
      EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  delete sample;
}

const WavSpec STEREO16 = Spec(2, 44100, 2);

INSTANTIATE_TEST_SUITE_P(
    Header, WavLoadTest,
    ::testing::Values(
        LoadCase{"stereo16_44100_kept_bit_for_bit", BuildWav(STEREO16), true, 2, 16, 44},
        LoadCase{"mono16_44100", BuildWav(Spec(1, 44100, 2)), true, 1, 32, 44},
        // Other rates: frames x 44100 / rate, rounded up.
        LoadCase{"mono16_22050", BuildWav(Spec(1, 22050, 2)), true, 1, 64},
        LoadCase{"mono8_11025", BuildWav(Spec(1, 11025, 1)), true, 1, 256},
        LoadCase{"stereo16_48000", BuildWav(Spec(2, 48000, 2, 4800)), true, 2, 1103},
        LoadCase{"stereo24_96000", BuildWav(Spec(2, 96000, 3, 600)), true, 2, 46},
        LoadCase{"mono32_8000", BuildWav(Spec(1, 8000, 4, 400)), true, 1, 552},
        LoadCase{"float_44100", BuildWav(With(Spec(2, 44100, 4), [](WavSpec& s) { s.formatTag = 3; })), true, 2, 8},
        LoadCase{"extensible_pcm", BuildWav(With(Spec(1, 44100, 2), [](WavSpec& s) {
                   s.formatTag = 0xFFFE;
                   s.subFormat = 1;
                   s.formatBytes = 40;
                 })),
                 true, 1, 32, 68},
        LoadCase{"extensible_unknown", BuildWav(With(Spec(1, 44100, 2), [](WavSpec& s) {
                   s.formatTag = 0xFFFE;
                   s.subFormat = 0x55;
                   s.formatBytes = 40;
                 })),
                 false},
        LoadCase{"format_chunk_18", BuildWav(With(STEREO16, [](WavSpec& s) { s.formatBytes = 18; })), true, 2, 16, 46},
        // Chunks of any length are walked, an odd one with its pad byte.
        LoadCase{"list_body_4000", BuildWav(With(STEREO16, [](WavSpec& s) { s.extraChunks = Chunk("LIST", 4000); })),
                 true, 2, 16, 4052},
        LoadCase{"odd_chunk_and_pad_byte", BuildWav(With(STEREO16, [](WavSpec& s) { s.extraChunks = OddChunkWithPad(); })),
                 true, 2, 16, 56},
        LoadCase{"junk_before_the_format_chunk", JunkBeforeFormat(STEREO16), true, 2, 16, 80},
        LoadCase{"only_three_letters_of_fmt", Patched(BuildWav(STEREO16), 15, "X"), true, 2, 16, 44},
        // A data chunk longer than the file: the whole frames that are there.
        LoadCase{"data_past_file_end", BuildWav(With(STEREO16, [](WavSpec& s) { s.dataSizeField = 1000; })), true, 2, 16,
                 44},
        LoadCase{"data_cut_mid_frame", Truncated(BuildWav(STEREO16), 44 + 30), true, 2, 7, 44},
        LoadCase{"three_channels", BuildWav(Spec(3, 44100, 2)), false},
        LoadCase{"stereo_block_alignment_6_but_16_bit", BuildWav(With(STEREO16, [](WavSpec& s) { s.blockAlign = 5; })),
                 false},
        LoadCase{"adpcm", BuildWav(With(Spec(1, 22050, 2), [](WavSpec& s) { s.formatTag = 2; })), false},
        LoadCase{"float_16_bit", BuildWav(With(Spec(1, 22050, 2), [](WavSpec& s) { s.formatTag = 3; })), false},
        // Rates from 1000 to 192000 Hz: 64 frames at 1000 Hz make 2822.4, 16
        // at 192000 Hz 3.675.
        LoadCase{"rate_0", BuildWav(Spec(2, 0, 2)), false},
        LoadCase{"rate_999", BuildWav(Spec(1, 999, 1)), false},
        LoadCase{"rate_1000", BuildWav(Spec(1, 1000, 1)), true, 1, 2823},
        LoadCase{"rate_192000", BuildWav(Spec(2, 192000, 2)), true, 2, 4},
        LoadCase{"rate_192001", BuildWav(Spec(2, 192001, 2)), false},
        LoadCase{"not_riff", Patched(BuildWav(STEREO16), 0, "RIFX"), false},
        LoadCase{"not_wave", Patched(BuildWav(STEREO16), 8, "AVI "), false},
        LoadCase{"no_format_chunk", Patched(BuildWav(STEREO16), 12, "fnt "), false},
        LoadCase{"no_data_chunk", Patched(BuildWav(STEREO16), 36, "dada"), false, 0, 0, -1, "no data chunk"},
        // A writer that leaves out the pad byte: the data chunk's name starts where the pad belongs.
        LoadCase{"odd_chunk_without_pad_byte",
                 BuildWav(With(STEREO16, [](WavSpec& s) { s.extraChunks = Chunk("note", 3); })), false, 0, 0, -1,
                 "a chunk of odd size is not followed by its pad byte"},
        LoadCase{"odd_chunk_without_pad_byte_at_the_end",
                 Truncated(BuildWav(With(STEREO16, [](WavSpec& s) {
                             s.extraChunks = Chunk("note", 3);
                             s.data.clear();
                           })),
                           36 + 8 + 3),
                 false, 0, 0, -1, "no data chunk"},
        LoadCase{"format_chunk_cut_short", BuildWav(With(STEREO16, [](WavSpec& s) { s.formatBytes = 14; })), false},
        LoadCase{"skipped_chunk_past_file_end", Truncated(BuildWav(With(STEREO16, [](WavSpec& s) {
                                                     s.extraChunks = Chunk("LIST", 100);
                                                     s.data.clear();
                                                   })),
                                                   90),
                 false},
        LoadCase{"header_cut_short", Truncated(BuildWav(STEREO16), 30), false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(WavFileTest, SamplesOfEveryWidthComeOutOnTheSixteenBitScale) {
  struct Case {
    const char* name;
    WavSpec spec;
    int16_t expected[3];
  };
  auto spec = [](uint16_t bytes, uint16_t tag, Bytes data) {
    WavSpec s = Spec(1, 44100, bytes, 0);
    s.formatTag = tag;
    s.data = std::move(data);
    return s;
  };
  const Case cases[] = {
      {"8_bit", spec(1, 1, {128, 0, 255}), {0, -32768, 32512}},
      {"16_bit", spec(2, 1, Pcm16({0, -32768, 32767})), {0, -32768, 32767}},
      // 0x123456 / 256 = 4660.34 rounds to 4660; the extremes saturate.
      {"24_bit", spec(3, 1, {0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}), {4660, -32768, 32767}},
      {"32_bit", spec(4, 1, {0x00, 0xC0, 0x00, 0x01, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F}), {257, -32768, 32767}},
      // 0.5, -1.0 and 2.0 (held to full scale).
      {"float", spec(4, 3, {0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF, 0, 0, 0, 0x40}), {16384, -32768, 32767}},
      {"float_not_a_number", spec(4, 3, {0, 0, 0xC0, 0x7F, 0, 0, 0x80, 0x7F, 0, 0, 0x80, 0x3F}), {0, 0, 32767}},
  };
  for (const Case& c : cases) {
    KSample* sample = LoadWav("width.wav", c.spec);
    ASSERT_EQ(sample->mData->frames, 3u) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sample->mData->data[i], c.expected[i]) << c.name << " sample " << i;
    delete sample;
  }
}

// The data is written in pieces: the program's heap could not hold several
// copies of a large file. At most 8192000 bytes of 16-bit stereo at 44100 Hz
// (2048000 frames, 46.4 s) are kept; one frame more is refused.
TEST_F(WavFileTest, ConvertedDataUpToTheLimitLoadsAndBeyondItIsRefused) {
  constexpr uint32_t LIMIT_BYTES = 8192000;
  for (uint32_t size : {LIMIT_BYTES, LIMIT_BYTES + 4}) {
    WavSpec spec = Spec(2, 44100, 2, 0);
    spec.dataSizeField = size;
    const Bytes header = BuildWav(spec);
    const std::string path = mResources.Root() + "big.wav";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(header.data(), 1, header.size(), f);
    const Bytes piece(64000, 0x11);
    for (uint32_t written = 0; written < size; written += piece.size()) {
      std::fwrite(piece.data(), 1, std::min<size_t>(piece.size(), size - written), f);
    }
    std::fclose(f);
    testing::internal::CaptureStderr();
    KSample* sample = mSound->LoadSample("big.wav");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sample->mData->frames, size <= LIMIT_BYTES ? 2048000u : 0u) << size;
    if (size <= LIMIT_BYTES) {
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(said.rfind("cannot load sound \"big.wav\": ", 0), 0u) << said;
    }
    delete sample;
  }
}

TEST_F(WavFileTest, MissingOrUnnamedFileGivesASampleThatDoesNotPlay) {
  for (const char* name : {"missing.wav", ""}) {
    testing::internal::CaptureStderr();
    KSample* sample = mSound->LoadSample(name);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(sample, nullptr) << name;
    EXPECT_EQ(sample->mData->frames, 0u) << name;
    EXPECT_EQ(mSound->PlaySample(sample), -1) << name;
    // One line for the file, from the file system when it is missing.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(*name ? std::string(name) + ": No such file or directory" : std::string("\"\"")),
              std::string::npos)
        << said;
    delete sample;
  }
  EXPECT_EQ(mSound->PlaySample(nullptr), -1);
}

TEST_F(WavFileTest, EmptyDataChunkLoadsButDoesNotPlay) {
  KSample* sample = LoadWav("empty.wav", Spec(2, 44100, 2, 0));
  EXPECT_STREQ(sample->mData->name, "empty.wav");
  EXPECT_EQ(mSound->PlaySample(sample), -1);
  delete sample;
}

}  // namespace

namespace {

// The RMS level of converted mono data against the tone's, in dB, away from
// the two ends.
double LevelDb(const WavData& wav, double amplitude) {
  double sum = 0;
  size_t count = 0;
  for (uint32_t i = 2000; i + 2000 < wav.frames; ++i, ++count) sum += double(wav.data[i]) * wav.data[i];
  return count ? 20 * std::log10(std::sqrt(sum / count) / (amplitude / std::sqrt(2.0))) : -999;
}

}  // namespace

// Conversion to 44100 Hz keeps the top of the band: a tone up to 90% of the
// lower of the two Nyquist frequencies keeps its level within 0.5 dB, and
// one at 95% within 3 dB (a shorter filter dulled it by 8 dB).
TEST_F(WavFileTest, TonesNearTheTopOfTheBandKeepTheirLevel) {
  struct Case {
    double fraction;   // of the lower Nyquist frequency
    double allowedDb;  // loss allowed
  };
  const Case tones[] = {{0.1, 0.5}, {0.5, 0.5}, {0.8, 0.5}, {0.9, 0.5}, {0.95, 3.0}};
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 48000u, 88200u, 96000u, 192000u}) {
    const double nyquist = std::min(rate, 44100u) / 2.0;
    for (const Case& c : tones) {
      ToneSpec tone;
      tone.sampleRate = rate;
      tone.hz = c.fraction * nyquist;
      tone.amplitude = 16000;
      tone.seconds = 0.25;
      mResources.Write("tone.wav", ToneWav(tone));
      WavData wav{};
      ASSERT_TRUE(LoadWavData(&wav, "tone.wav"));
      const double level = LevelDb(wav, tone.amplitude);
      FreeWavData(&wav);
      EXPECT_LE(level, 0.5) << rate << " Hz, tone at " << tone.hz << " Hz";
      EXPECT_GE(level, -c.allowedDb) << rate << " Hz, tone at " << tone.hz << " Hz";
    }
  }
}
