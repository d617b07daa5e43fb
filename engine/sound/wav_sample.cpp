#include "engine/sound/wav_sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/files/KFileSystem.h"
#include "engine/sound/resampler.h"
#include "engine/sound/sound_report.h"
#include "platform/heap.h"

namespace {

constexpr uint16_t FORMAT_PCM = 1;
constexpr uint16_t FORMAT_FLOAT = 3;
constexpr uint16_t FORMAT_EXTENSIBLE = 0xFFFE;  // the real encoding is in the sub-format
constexpr uint32_t PIECE_FRAMES = 1024;         // frames converted at a time

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | static_cast<uint32_t>(Le16(p + 2)) << 16; }

// Forward reading of the open resource; the file system has no seek.
class FileCursor {
 public:
  explicit FileCursor(KFileSystem* fs) : mFs(fs), mLeft(static_cast<uint32_t>(std::max(0, fs->GetFileSize()))) {}

  uint32_t Left() const { return mLeft; }
  bool Read(void* to, uint32_t count) { return count <= mLeft && ReadSome(to, count) == count; }
  // Reads up to count bytes; fewer when the file ends or a read fails.
  uint32_t ReadSome(void* to, uint32_t count) {
    count = std::min(count, mLeft);
    uint32_t got = 0;
    while (got < count) {
      const int n = mFs->ReadFile(static_cast<uint8_t*>(to) + got, static_cast<int>(count - got));
      if (n <= 0) {
        mLeft = 0;  // a failed read ends the file here
        break;
      }
      got += static_cast<uint32_t>(n);
      mLeft -= static_cast<uint32_t>(n);
    }
    return got;
  }
  bool Skip(uint64_t count) {
    if (count > mLeft) return false;
    uint8_t scratch[4096];
    while (count > 0) {
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, sizeof scratch));
      if (ReadSome(scratch, n) != n) return false;
      count -= n;
    }
    return true;
  }

 private:
  KFileSystem* mFs;
  uint32_t mLeft;
};

struct Format {
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t encoding = 0;  // FORMAT_PCM or FORMAT_FLOAT once checked
  uint32_t sampleBytes = 0;
};

// Walks the chunks up to the first byte of the data chunk. Returns the reason
// for a refusal, or null with *format and *dataBytes set.
const char* ReadHeader(FileCursor& file, Format* format, uint32_t* dataBytes) {
  uint8_t riff[12];
  if (!file.Read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return "not a RIFF WAVE file";
  }
  bool haveFormat = false;
  // A writer that leaves out the pad byte after a chunk of odd size makes
  // the walk lose its step: the chunks after it are not found.
  bool unpadded = false;
  auto lost = [&] {
    if (unpadded) return "a chunk of odd size is not followed by its pad byte";
    return haveFormat ? "no data chunk" : "no format chunk";
  };
  uint8_t body[40];
  for (;;) {
    uint8_t head[8];
    if (!file.Read(head, sizeof head)) return lost();
    const uint32_t size = Le32(head + 4);
    if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat) return "the data chunk comes before the format chunk";
      *dataBytes = std::min(size, file.Left());
      break;
    }
    uint64_t skip = size;
    if (std::memcmp(head, "fmt", 3) == 0) {
      const uint32_t kept = std::min<uint32_t>(size, sizeof body);
      std::memset(body, 0, sizeof body);
      if (size < 16 || !file.Read(body, kept)) return "the format chunk is cut short";
      skip -= kept;
      haveFormat = true;
    }
    if (!file.Skip(skip)) return lost();
    // A chunk of odd size is followed by a pad byte, a zero.
    uint8_t pad = 0;
    if ((size & 1) && file.Read(&pad, 1) && pad != 0) unpadded = true;
  }

  format->encoding = Le16(body);
  format->channels = Le16(body + 2);
  format->sampleRate = Le32(body + 4);
  format->blockAlign = Le16(body + 12);
  format->bitsPerSample = Le16(body + 14);
  if (format->encoding == FORMAT_EXTENSIBLE) format->encoding = Le16(body + 24);
  if (format->encoding != FORMAT_PCM && format->encoding != FORMAT_FLOAT) return "not PCM or float samples";
  if (format->channels != 1 && format->channels != 2) return "only mono and stereo are played";
  format->sampleBytes = format->blockAlign / format->channels;
  if (format->sampleBytes * format->channels != format->blockAlign || format->sampleBytes < 1 ||
      format->sampleBytes > 4 || (format->encoding == FORMAT_FLOAT && format->sampleBytes != 4)) {
    return "unsupported sample size (8, 16, 24 and 32-bit PCM and 32-bit float are played)";
  }
  if (format->sampleRate < WAV_MIN_SAMPLE_RATE || format->sampleRate > WAV_MAX_SAMPLE_RATE) {
    return "sample rate outside 1000 to 192000 Hz";
  }
  return nullptr;
}

int32_t Le24(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                              static_cast<uint32_t>(p[2]) << 24) >> 8;
}

float LeFloat(const uint8_t* p) {
  const uint32_t bits = Le32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// One sample on the 16-bit scale, with the fraction that 24 and 32-bit
// samples carry kept for the resampler. Float samples that are not numbers
// play as silence; the rest are held to four times full scale.
float SampleValue(const uint8_t* p, const Format& f) {
  switch (f.sampleBytes) {
    case 1: return static_cast<float>((p[0] - 128) * 256);
    case 2: return static_cast<int16_t>(Le16(p));
    case 3: return static_cast<float>(Le24(p)) / 256.0f;
    default:
      if (f.encoding == FORMAT_PCM) return static_cast<float>(static_cast<int32_t>(Le32(p))) / 65536.0f;
      const float v = LeFloat(p) * 32768.0f;
      return std::isfinite(v) ? std::clamp(v, -131072.0f, 131072.0f) : 0.0f;
  }
}

int16_t Round16(float v) { return static_cast<int16_t>(std::lrint(std::clamp(v, -32768.0f, 32767.0f))); }

// 44100 Hz: each sample once, rounded to 16 bits (8 and 16-bit exactly).
void Store(const uint8_t* raw, uint32_t frames, const Format& f, int16_t* to) {
  const uint32_t values = frames * f.channels;
  if (f.sampleBytes == 2) {
    for (uint32_t i = 0; i < values; ++i) to[i] = static_cast<int16_t>(Le16(raw + 2 * i));
    return;
  }
  for (uint32_t i = 0; i < values; ++i) to[i] = Round16(SampleValue(raw + i * f.sampleBytes, f));
}

// Reads `inFrames` frames from the file and writes `outFrames` frames at
// 44100 Hz to `to`. Frames the file no longer gives (a failed read) are silent.
bool Convert(FileCursor& file, const Format& f, uint32_t inFrames, uint32_t outFrames, int16_t* to) {
  const uint32_t ch = f.channels;
  uint8_t raw[PIECE_FRAMES * 8];
  float in[PIECE_FRAMES * 2];
  float out[PIECE_FRAMES * 2];
  Resampler resampler;
  const bool resample = f.sampleRate != OUTPUT_RATE;
  if (resample && !resampler.Open(static_cast<int>(ch), f.sampleRate)) return false;

  uint32_t made = 0;
  auto take = [&](const float* values, uint32_t frames) {
    frames = std::min(frames, outFrames - made);
    for (uint32_t i = 0; i < frames * ch; ++i) to[made * ch + i] = Round16(values[i]);
    made += frames;
  };
  auto feed = [&](const float* values, uint32_t frames) {
    for (uint32_t used = 0; used < frames && made < outFrames;) {
      uint32_t inCount = frames - used, outCount = PIECE_FRAMES;
      resampler.Process(values + used * ch, &inCount, out, &outCount);
      take(out, outCount);
      used += inCount;
      if (inCount == 0 && outCount == 0) break;
    }
  };

  for (uint32_t done = 0; done < inFrames;) {
    const uint32_t want = std::min(PIECE_FRAMES, inFrames - done);
    const uint32_t got = file.ReadSome(raw, want * f.blockAlign) / f.blockAlign;
    if (got == 0) break;
    if (!resample) {
      Store(raw, got, f, to + static_cast<size_t>(made) * ch);
      made += got;
    } else {
      for (uint32_t i = 0; i < got * ch; ++i) in[i] = SampleValue(raw + i * f.sampleBytes, f);
      feed(in, got);
    }
    done += got;
  }
  // The filter still holds the last frames: push them out with silence.
  std::fill(in, in + PIECE_FRAMES * 2, 0.0f);
  for (int guard = 0; resample && made < outFrames && guard < 64; ++guard) feed(in, PIECE_FRAMES);
  std::fill(to + static_cast<size_t>(made) * ch, to + static_cast<size_t>(outFrames) * ch, int16_t{0});
  return true;
}

}  // namespace

bool LoadWavData(WavData* wav, const char* name) {
  if (!name || !name[0]) {
    ReportSoundRefused("", "no name given");
    return false;
  }
  KFileSystem* fs = KFileSystem::GetInstance();
  if (!fs) {
    ReportSoundRefused(name, "no memory for the file system");
    return false;
  }
  // A file that cannot be opened is named, with the reason, by the file system.
  if (!fs->OpenFile(name)) return false;
  FileCursor file(fs);
  Format format;
  uint32_t dataBytes = 0;
  const char* refusal = ReadHeader(file, &format, &dataBytes);
  if (refusal) {
    fs->CloseFile();
    ReportSoundRefused(name, "%s", refusal);
    return false;
  }

  const uint32_t inFrames = dataBytes / format.blockAlign;
  const uint64_t outFrames =
      format.sampleRate == OUTPUT_RATE ? inFrames : Resampler::OutputFrames(inFrames, format.sampleRate);
  const uint64_t bytes = outFrames * format.channels * sizeof(int16_t);
  WavData loaded{};
  bool ok = true;
  if (bytes > WAV_MAX_PLAY_BYTES) {
    ReportSoundRefused(name, "too long: %.1f s, at most %.1f s are kept", outFrames / double(OUTPUT_RATE),
                       WAV_MAX_PLAY_BYTES / (2.0 * format.channels * OUTPUT_RATE));
    ok = false;
  } else if (outFrames > 0) {
    loaded.data = static_cast<int16_t*>(HeapAlignedAlloc(16, bytes));
    ok = loaded.data && Convert(file, format, inFrames, static_cast<uint32_t>(outFrames), loaded.data);
    if (!ok) ReportSoundRefused(name, "not enough memory for %llu bytes", static_cast<unsigned long long>(bytes));
  }
  fs->CloseFile();
  if (!ok) {
    HeapFree(loaded.data);
    return false;
  }

  std::strncpy(loaded.name, name, sizeof loaded.name - 1);
  loaded.channels = format.channels;
  loaded.sampleRate = format.sampleRate;
  loaded.bitsPerSample = static_cast<uint16_t>(8 * format.sampleBytes);
  loaded.frames = static_cast<uint32_t>(outFrames);
  *wav = loaded;
  return true;
}

void FreeWavData(WavData* wav) {
  HeapFree(wav->data);
  std::memset(static_cast<void*>(wav), 0, sizeof *wav);
}

void CopyWavFrames(const WavData& wav, uint32_t position, int16_t* out, uint32_t count) {
  const int16_t* from = wav.data + static_cast<size_t>(position) * wav.channels;
  if (wav.channels == 2) {
    std::memcpy(out, from, sizeof(int16_t) * 2 * count);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) out[2 * i] = out[2 * i + 1] = from[i];
}
