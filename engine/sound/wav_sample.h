// A sound effect read wholly into memory from a PCM WAV file.
#pragma once

#include <cstdint>

// The sample data stands as in the file: unsigned 8-bit (silence at 128) or
// signed 16-bit little-endian, left then right for stereo. The playback
// position is not here: each effect channel that plays the record keeps its
// own, so one record can play on several channels at once.
struct WavData {
  char name[256];          // the resource name, NUL-terminated; empty: never plays
  int16_t headerLength;    // file bytes before the sample data
  uint16_t channels;       // 1 or 2
  uint32_t sampleRate;     // 345 to 44100 frames per second
  uint16_t bytesPerSample; // of one channel: 1 or 2
  uint32_t dataSize;       // bytes of sample data; 0 plays nothing
  uint8_t* data;           // owned, dataSize bytes
  int8_t step;             // output frames per source frame: 44100 / sampleRate
  int32_t bytesPerBuffer;  // source bytes one 1024-frame output buffer consumes
};

constexpr uint32_t WAV_MAX_DATA_BYTES = 4096000;
constexpr uint32_t WAV_MIN_SAMPLE_RATE = 345;  // the slowest rate whose step fits in 8 bits
constexpr uint32_t WAV_MAX_SAMPLE_RATE = 44100;

// Loads the resource `name` into wav, which must be all zero. The RIFF header
// is read into a 256-byte area that mirrors the start of the file; the chunks
// after the format chunk are skipped until "data", which must begin before
// byte 192. Returns false, leaving wav with dataSize 0 and nothing allocated,
// when the resource does not open or the file is refused: not "RIFF"/"WAVE"/
// "fmt", a header read that would pass the area or the end of the file, no
// "data" chunk in time, channels other than 1 or 2, bytes per sample (block
// alignment / channels) other than 1 or 2, a sample rate outside 345 to
// 44100, data larger than WAV_MAX_DATA_BYTES or running past the end of the
// file, or no memory for the data.
bool LoadWavData(WavData* wav, const char* name);

// Frees the data and clears the record to all zero bytes. The caller makes
// sure no channel plays it.
void FreeWavData(WavData* wav);

// Converts the next buffer of the sample to 16-bit stereo at 44100 Hz into
// out (frames stereo frames, already cleared), starting at *position, a byte
// offset in the data, and advances *position by one buffer's worth of whole
// frames. Each source frame is held for `step` output frames. Returns false,
// writing nothing, when *position has reached the end of the data.
bool ConvertWavBuffer(const WavData& wav, uint32_t* position, int16_t* out, unsigned frames);
