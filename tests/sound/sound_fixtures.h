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
  uint16_t formatTag = 1;  // 1 PCM, 3 float, 0xFFFE extensible
  uint16_t subFormat = 0;  // the extensible format's encoding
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

// `frames` frames of a sine of `hz` at `amplitude` (16-bit scale) sampled at
// `rate`, interleaved; a second channel carries it upside down.
std::vector<int16_t> Sine(double hz, double amplitude, uint32_t rate, size_t frames, int channels);

// A WAV file of a sine: PCM of `bits` bits or 32-bit float.
struct ToneSpec {
  uint32_t sampleRate = 44100;
  uint16_t channels = 1;
  uint16_t bits = 16;
  bool isFloat = false;
  double hz = 1000;
  double amplitude = 12000;  // on the 16-bit scale
  double seconds = 0.5;
};
Bytes ToneWav(const ToneSpec& tone);

// A sine of `hz` at `amplitude` as an MP3 file (Layer III at `rate`, `kbps`
// kbit/s constant), `seconds` long, made with libmp3lame; with infoFrame the
// file starts with LAME's info frame (delay and padding).
Bytes EncodeSineMp3(double hz, double amplitude, double seconds, bool stereo, int kbps = 128, uint32_t rate = 44100,
                    bool infoFrame = false);
// The same sine as an Ogg Vorbis file, with the comments given ("TAG=value"),
// its stream numbered `serial` (files of other serials chain).
Bytes EncodeSineOgg(double hz, double amplitude, double seconds, uint32_t rate, int channels,
                    const std::vector<std::string>& comments = {}, int serial = 1);
// The whole file decoded by libmpg123 on its own, gapless (delay and padding
// cut as the info frame says), as 16-bit stereo.
std::vector<int16_t> DecodeMp3Gapless(const Bytes& mp3);
// The WAV file converted to 16-bit at 44100 Hz by sox's very-high-quality
// rate effect (the reference resampling); empty when sox is missing.
std::vector<int16_t> SoxResample(const Bytes& wav, const std::string& folder);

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
