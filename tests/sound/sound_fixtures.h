// Fixtures of the sound tests: WAV and MP3 files built in the test, a
// temporary resource folder, a running sound system on the manual back end
// (nothing is mixed unless the test pumps), and measurements of decoded sound.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/KSoundSystem.h"

using Bytes = std::vector<uint8_t>;

// A PCM WAV file: a format chunk of formatBytes bytes (16 standard), the
// extra chunks as given, then the data chunk. dataSizeField overrides the
// data chunk's size word when not -1.
struct WavSpec {
  uint16_t channels = 2;
  uint32_t sampleRate = 44100;
  uint16_t blockAlign = 4;
  uint16_t bitsPerSample = 16;
  uint32_t formatBytes = 16;
  Bytes extraChunks;
  Bytes data;
  int64_t dataSizeField = -1;
};
Bytes BuildWav(const WavSpec& spec);
// A chunk: its four-character name, a size word of `size`, and size body bytes.
Bytes Chunk(const char* name, uint32_t size);

// 16-bit values as little-endian bytes.
Bytes Pcm16(const std::vector<int16_t>& values);

// A sine of `hz` at `amplitude` as an MP3 file (MPEG-1 Layer III, 44100 Hz,
// `kbps` kbit/s constant, no info frame), `seconds` long, made with libmp3lame.
Bytes EncodeSineMp3(double hz, double amplitude, double seconds, bool stereo, int kbps = 128);

// The frequency of a sine in interleaved stereo samples (one side) from its
// rising zero crossings, and its RMS level.
double MeasureFrequency(const std::vector<int16_t>& stereo, int side);
double MeasureRms(const std::vector<int16_t>& stereo, int side);

// A temporary folder whose path (with a trailing slash) is the resource root.
class TempResources {
 public:
  TempResources();
  ~TempResources();
  void Write(const std::string& name, const Bytes& bytes) const;
  const std::string& Root() const { return mRoot; }

 private:
  std::string mRoot;
};

// A sound system on the manual back end, reading resources from a fresh
// temporary folder.
class SoundSystemTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads a sample from a file written first.
  KSample* LoadWav(const std::string& name, const WavSpec& spec);
  // Mixes `periods` periods of all four channels.
  std::vector<int16_t> Pump(int periods);

  TempResources mResources;
  KSoundSystem* mSound = nullptr;
};
