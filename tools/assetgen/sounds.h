// The game's two sound effects, synthesised, and a PCM WAV writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Sound {
  int sampleRate = 0;
  int bitsPerSample = 0;   // 8 (unsigned, silence at 128) or 16 (signed)
  std::vector<float> pcm;  // mono, -1 to 1
};

// A short rising, happy "weee": 16-bit mono at 22050 Hz.
Sound MakeBounce();
// A short falling, sad "wah-wahh": 8-bit mono at 11025 Hz.
Sound MakeLoss();

// A canonical 44-byte-header PCM WAV file, mono.
bool WriteWav(const std::string& path, const Sound& sound, std::string* error);

}  // namespace assetgen
