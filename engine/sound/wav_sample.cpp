#include "engine/sound/wav_sample.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/files/KFileSystem.h"

namespace {

constexpr int HEADER_AREA = 256;
constexpr int DATA_CHUNK_BEFORE = 192;  // the "data" chunk must be found before this offset
constexpr uint32_t OUTPUT_RATE = 44100;
constexpr uint32_t BUFFER_BYTES = 4096;  // one output buffer: 1024 frames of 16-bit stereo

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }

// The start of the file, held at the same offsets as in the file. The header
// is read front to back, so the file position always equals the offset read
// at.
class HeaderArea {
 public:
  explicit HeaderArea(KFileSystem* fs) : mFs(fs) {}

  // False when the bytes would not fit in the area or the file ends first.
  bool Read(int offset, uint32_t count) {
    if (offset < 0 || offset > HEADER_AREA || count > static_cast<uint32_t>(HEADER_AREA - offset)) return false;
    return mFs->ReadFile(mBytes + offset, static_cast<int>(count)) == static_cast<int>(count);
  }
  const uint8_t* At(int offset) const { return mBytes + offset; }

 private:
  KFileSystem* mFs;
  uint8_t mBytes[HEADER_AREA] = {};
};

// Walks the RIFF header up to the first data byte and fills every field but
// name and data.
bool ReadHeader(KFileSystem* fs, WavData* wav) {
  HeaderArea area(fs);
  if (!area.Read(0, 20)) return false;
  if (std::memcmp(area.At(0), "RIFF", 4) != 0 || std::memcmp(area.At(8), "WAVE", 4) != 0 ||
      std::memcmp(area.At(12), "fmt", 3) != 0) {
    return false;
  }
  const uint32_t formatBytes = Le32(area.At(16));
  if (!area.Read(20, formatBytes)) return false;
  const uint8_t* format = area.At(20);
  const uint16_t channels = Le16(format + 2);
  const uint32_t sampleRate = Le32(format + 4);
  const uint16_t blockAlign = Le16(format + 12);

  int length = 20 + static_cast<int>(formatBytes);
  uint32_t dataSize = 0;
  for (;;) {
    if (!area.Read(length, 4)) return false;
    const bool isData = std::memcmp(area.At(length), "data", 4) == 0;
    length += 4;
    if (!area.Read(length, 4)) return false;
    const uint32_t chunkBytes = Le32(area.At(length));
    length += 4;
    if (isData) {
      dataSize = chunkBytes;
      break;
    }
    // No pad byte follows a chunk of odd size.
    if (!area.Read(length, chunkBytes)) return false;
    length += static_cast<int>(chunkBytes);
    if (length >= DATA_CHUNK_BEFORE) return false;
  }

  if (channels != 1 && channels != 2) return false;
  const uint16_t bytesPerSample = blockAlign / channels;
  if (bytesPerSample != 1 && bytesPerSample != 2) return false;
  if (sampleRate < WAV_MIN_SAMPLE_RATE || sampleRate > WAV_MAX_SAMPLE_RATE) return false;
  const int step = static_cast<int>(OUTPUT_RATE / sampleRate);
  if (dataSize > WAV_MAX_DATA_BYTES) return false;
  const int fileSize = fs->GetFileSize();
  if (fileSize < length || dataSize > static_cast<uint32_t>(fileSize - length)) return false;

  wav->headerLength = static_cast<int16_t>(length);
  wav->channels = channels;
  wav->sampleRate = sampleRate;
  wav->bytesPerSample = bytesPerSample;
  wav->dataSize = dataSize;
  wav->step = static_cast<int8_t>(step);
  wav->bytesPerBuffer = static_cast<int32_t>(((BUFFER_BYTES / step * channels) / 2 * bytesPerSample) / 2);
  return true;
}

// One output frame from the source frame at p.
template <int Channels, int BytesPerSample>
inline void DecodeFrame(const uint8_t* p, int16_t* left, int16_t* right) {
  if (BytesPerSample == 2) {
    *left = static_cast<int16_t>(Le16(p));
    *right = Channels == 2 ? static_cast<int16_t>(Le16(p + 2)) : *left;
  } else {
    *left = static_cast<int16_t>((p[0] - 128) * 256);
    *right = Channels == 2 ? static_cast<int16_t>((p[1] - 128) * 256) : *left;
  }
}

// Writes the groups of `step` output frames that the source frames at src
// cover, up to `count` output frames, stopping at the last whole source
// frame of the `left` bytes.
template <int Channels, int BytesPerSample>
void ConvertGroups(const uint8_t* src, uint32_t left, int step, uint32_t count, int16_t* out, unsigned frames) {
  constexpr uint32_t FRAME_BYTES = Channels * BytesPerSample;
  const uint32_t wholeFrames = left / FRAME_BYTES;
  uint32_t source = 0;
  for (uint32_t g = 0; g < count && source < wholeFrames; g += step, ++source) {
    int16_t l, r;
    DecodeFrame<Channels, BytesPerSample>(src + source * FRAME_BYTES, &l, &r);
    const uint32_t end = std::min<uint32_t>(g + step, frames);
    for (uint32_t k = g; k < end; ++k) {
      out[2 * k] = l;
      out[2 * k + 1] = r;
    }
  }
}

}  // namespace

bool LoadWavData(WavData* wav, const char* name) {
  if (!name || !name[0]) return false;
  KFileSystem* fs = KFileSystem::GetInstance();
  if (!fs || !fs->OpenFile(name)) return false;

  WavData loaded{};
  bool ok = ReadHeader(fs, &loaded);
  if (ok && loaded.dataSize > 0) {
    loaded.data = new (std::nothrow) uint8_t[loaded.dataSize]();
    // A read that comes back short leaves the rest of the data silent.
    if (loaded.data) fs->ReadFile(loaded.data, static_cast<int>(loaded.dataSize));
    ok = loaded.data != nullptr;
  }
  fs->CloseFile();
  if (!ok) return false;

  std::strncpy(loaded.name, name, sizeof loaded.name - 1);
  *wav = loaded;
  return true;
}

void FreeWavData(WavData* wav) {
  delete[] wav->data;
  std::memset(static_cast<void*>(wav), 0, sizeof *wav);
}

bool ConvertWavBuffer(const WavData& wav, uint32_t* position, int16_t* out, unsigned frames) {
  if (*position >= wav.dataSize) return false;
  const uint32_t perBuffer = static_cast<uint32_t>(wav.bytesPerBuffer);
  const uint32_t left = wav.dataSize - *position;
  const uint32_t available = std::min(perBuffer, left);
  const uint32_t count = static_cast<uint32_t>(static_cast<uint64_t>(frames) * available / perBuffer);
  const uint8_t* src = wav.data + *position;
  // The last group of a buffer may take the source frame that starts right
  // after this buffer's bytes; it is read when the data holds it.
  if (wav.channels == 2) {
    if (wav.bytesPerSample == 2) {
      ConvertGroups<2, 2>(src, left, wav.step, count, out, frames);
    } else {
      ConvertGroups<2, 1>(src, left, wav.step, count, out, frames);
    }
  } else {
    if (wav.bytesPerSample == 2) {
      ConvertGroups<1, 2>(src, left, wav.step, count, out, frames);
    } else {
      ConvertGroups<1, 1>(src, left, wav.step, count, out, frames);
    }
  }
  // A buffer's worth of bytes need not be whole frames (1365 bytes at step 3,
  // 16-bit stereo); the position stays on a frame boundary so that the next
  // buffer reads whole samples.
  const uint32_t frameBytes = static_cast<uint32_t>(wav.channels) * wav.bytesPerSample;
  *position += perBuffer - perBuffer % frameBytes;
  return true;
}
