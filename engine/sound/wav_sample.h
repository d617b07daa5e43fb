// A sound effect read wholly into memory from a WAV file and converted once,
// as it is loaded, to what the effect channels play: signed 16-bit values at
// 44100 Hz with the file's own channels (mono stays mono, which halves its
// memory). A 16-bit 44100 Hz file is kept bit for bit; any other rate goes
// through the band-limited resampler, so every file plays at its true pitch
// and length and the channels only copy.
#pragma once

#include <cstdint>

// The playback position is not here: each effect channel that plays the
// record keeps its own, so one record can play on several channels at once.
struct WavData {
  char name[256];          // the resource name, NUL-terminated; empty: never plays
  uint16_t channels;       // 1 or 2
  uint32_t sampleRate;     // the file's frames per second
  uint16_t bitsPerSample;  // the file's: 8, 16, 24 or 32 (integer or float)
  uint32_t frames;         // frames of data at 44100 Hz; 0 plays nothing
  int16_t* data;           // owned (the program's heap): frames x channels values, left first
};

constexpr uint32_t WAV_MIN_SAMPLE_RATE = 1000;
constexpr uint32_t WAV_MAX_SAMPLE_RATE = 192000;
// The converted data may take at most this much of the 18 MiB heap: 46 s of
// stereo, 92 s of mono.
constexpr uint32_t WAV_MAX_PLAY_BYTES = 8192000;

// Loads the resource `name` into wav, which must be all zero. Returns false,
// leaving wav all zero with nothing allocated and one line on standard error
// naming the file and the reason, when the resource does not open or is
// refused: not a RIFF "WAVE" file, no format chunk before the data chunk, no
// data chunk, an encoding other than PCM (8, 16, 24 or 32-bit) or 32-bit
// float, channels other than 1 or 2, a rate outside WAV_MIN_SAMPLE_RATE to
// WAV_MAX_SAMPLE_RATE, converted data above WAV_MAX_PLAY_BYTES, or no memory.
// Chunks are walked as RIFF lays them out (an odd-sized chunk is followed by
// a pad byte); a data chunk that runs past the end of the file gives the
// whole frames that are there.
bool LoadWavData(WavData* wav, const char* name);

// Frees the data and clears the record to all zero bytes. The caller makes
// sure no channel plays it.
void FreeWavData(WavData* wav);

// Copies `count` frames from frame `position` into out as stereo (a mono
// value goes to both sides). The caller keeps position + count within frames.
void CopyWavFrames(const WavData& wav, uint32_t position, int16_t* out, uint32_t count);
