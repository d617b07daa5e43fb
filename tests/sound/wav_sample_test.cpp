// Loading WAV files: the header walk, the derived fields and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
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

struct LoadCase {
  const char* name;
  Bytes file;
  bool loads;
  int step = 0;
  int bytesPerBuffer = 0;
  int headerLength = 0;
};

class WavFileTest : public SoundSystemTest {};

class WavLoadTest : public SoundSystemTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(WavLoadTest, LoadsOrRefuses) {
  const LoadCase& c = GetParam();
  mResources.Write("case.wav", c.file);
  KSample* sample = mSound->LoadSample("case.wav");
  ASSERT_NE(sample, nullptr);
  ASSERT_NE(sample->mData, nullptr);
  const WavData& wav = *sample->mData;
  if (c.loads) {
    EXPECT_STREQ(wav.name, "case.wav");
    EXPECT_EQ(wav.step, c.step);
    EXPECT_EQ(wav.bytesPerBuffer, c.bytesPerBuffer);
    EXPECT_EQ(wav.headerLength, c.headerLength);
    ASSERT_GT(wav.dataSize, 0u);
    EXPECT_EQ(Bytes(wav.data, wav.data + wav.dataSize),
              Bytes(c.file.begin() + c.headerLength, c.file.begin() + c.headerLength + wav.dataSize));
    EXPECT_EQ(mSound->PlaySample(sample), 0);
  } else {
    EXPECT_EQ(wav.dataSize, 0u);
    EXPECT_EQ(wav.data, nullptr);
    EXPECT_EQ(mSound->PlaySample(sample), -1);
  }
  delete sample;
}

const WavSpec STEREO16 = Spec(2, 44100, 2);

INSTANTIATE_TEST_SUITE_P(
    Header, WavLoadTest,
    ::testing::Values(
        LoadCase{"stereo16_44100", BuildWav(STEREO16), true, 1, 4096, 44},
        LoadCase{"mono16_22050", BuildWav(Spec(1, 22050, 2)), true, 2, 1024, 44},
        LoadCase{"mono8_11025", BuildWav(Spec(1, 11025, 1)), true, 4, 256, 44},
        LoadCase{"stereo16_14700_step3", BuildWav(Spec(2, 14700, 2)), true, 3, 1365, 44},
        LoadCase{"stereo8_44100", BuildWav(Spec(2, 44100, 1)), true, 1, 2048, 44},
        LoadCase{"lowest_rate_345", BuildWav(Spec(1, 345, 1)), true, 127, 8, 44},
        LoadCase{"format_chunk_18", BuildWav(With(STEREO16, [](WavSpec& s) { s.formatBytes = 18; })), true, 1, 4096, 46},
        LoadCase{"list_body_147", BuildWav(With(STEREO16, [](WavSpec& s) { s.extraChunks = Chunk("LIST", 147); })),
                 true, 1, 4096, 199},
        LoadCase{"only_three_letters_of_fmt", Patched(BuildWav(STEREO16), 15, "X"), true, 1, 4096, 44},
        LoadCase{"list_body_148", BuildWav(With(STEREO16, [](WavSpec& s) { s.extraChunks = Chunk("LIST", 148); })),
                 false},
        LoadCase{"three_channels", BuildWav(Spec(3, 44100, 2)), false},
        LoadCase{"stereo_block_alignment_6", BuildWav(With(STEREO16, [](WavSpec& s) { s.blockAlign = 6; })), false},
        LoadCase{"rate_0", BuildWav(Spec(2, 0, 2)), false},
        LoadCase{"rate_344", BuildWav(Spec(1, 344, 1)), false},
        LoadCase{"rate_44101", BuildWav(Spec(2, 44101, 2)), false},
        LoadCase{"not_riff", Patched(BuildWav(STEREO16), 0, "RIFX"), false},
        LoadCase{"not_wave", Patched(BuildWav(STEREO16), 8, "AVI "), false},
        LoadCase{"not_fmt", Patched(BuildWav(STEREO16), 12, "fnt "), false},
        LoadCase{"format_chunk_past_header_area",
                 BuildWav(With(STEREO16, [](WavSpec& s) { s.formatBytes = 240; })), false},
        // A chunk size that would wrap a 16-bit header length back into range.
        LoadCase{"skipped_chunk_size_wraps", BuildWav(With(STEREO16, [](WavSpec& s) {
                   s.extraChunks = Chunk("junk", 0);
                   s.extraChunks[4] = 0xF0;
                   s.extraChunks[5] = 0xFF;
                 })),
                 false},
        LoadCase{"skipped_chunk_past_file_end", Truncated(BuildWav(With(STEREO16, [](WavSpec& s) {
                                                     s.extraChunks = Chunk("LIST", 100);
                                                     s.data.clear();
                                                   })),
                                                   90),
                 false},
        LoadCase{"data_past_file_end", BuildWav(With(STEREO16, [](WavSpec& s) { s.dataSizeField = 65; })), false},
        LoadCase{"header_cut_short", Truncated(BuildWav(STEREO16), 30), false}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The data is written in pieces: the program's heap could not hold several
// copies of a 4 MB file.
TEST_F(WavFileTest, DataUpToTheLimitLoadsAndBeyondItIsRefused) {
  for (uint32_t size : {WAV_MAX_DATA_BYTES, WAV_MAX_DATA_BYTES + 4}) {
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
    KSample* sample = mSound->LoadSample("big.wav");
    EXPECT_EQ(sample->mData->dataSize, size <= WAV_MAX_DATA_BYTES ? size : 0u) << size;
    delete sample;
  }
}

TEST_F(WavFileTest, MissingOrUnnamedFileGivesASampleThatDoesNotPlay) {
  for (const char* name : {"missing.wav", ""}) {
    KSample* sample = mSound->LoadSample(name);
    ASSERT_NE(sample, nullptr) << name;
    EXPECT_EQ(sample->mData->dataSize, 0u) << name;
    EXPECT_EQ(mSound->PlaySample(sample), -1) << name;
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
