#include "engine/sound/mp3_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/files/KFileSystem.h"
#include "engine/sound/music_player.h"
#include "platform/heap.h"

namespace {

constexpr size_t FILE_ALIGNMENT = 64;
constexpr int BITRATES_KBPS[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int HALF_VALUES = 2 * MP3_FRAMES_PER_FRAME;

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The ID3v2 tag's length from its four size bytes, taken as they stand.
uint32_t Id3TagLength(const uint8_t* tag) {
  return static_cast<uint32_t>(tag[6]) << 21 | static_cast<uint32_t>(tag[7]) << 14 |
         static_cast<uint32_t>(tag[8]) << 7 | tag[9];
}

}  // namespace

int Mp3FrameLength(uint32_t header, uint32_t sampleRate) {
  const bool sync = (header >> 21) == 0x7FF;
  const bool mpeg1 = ((header >> 19) & 3) == 3;
  const bool layer3 = ((header >> 17) & 3) == 1;
  const bool rate44100 = ((header >> 10) & 3) == 0;
  const uint32_t bitrateIndex = (header >> 12) & 15;
  // Index 0 is free format (no length in the header) and 15 is not allowed.
  if (!sync || !mpeg1 || !layer3 || !rate44100 || bitrateIndex == 0 || bitrateIndex == 15) return 0;
  const uint32_t padding = (header >> 9) & 1;
  return static_cast<int>(BITRATES_KBPS[bitrateIndex] * 144000u / sampleRate + padding);
}

Mp3Stream::~Mp3Stream() { HeapFree(fileData); }

bool Mp3Stream::Load(const char* name) {
  if (!MusicDecoderReady() || !name) return false;
  KFileSystem* fs = KFileSystem::GetInstance();
  if (!fs || !fs->OpenFile(name)) return false;

  HeapFree(fileData);
  const int size = fs->GetFileSize();
  fileData = size > 0 ? static_cast<uint8_t*>(HeapAlignedAlloc(FILE_ALIGNMENT, static_cast<size_t>(size))) : nullptr;
  if (!fileData) {
    fs->CloseFile();
    ended = true;
    return false;
  }
  fileSize = size;
  if (fs->ReadFile(fileData, size) != size) {
    fs->CloseFile();
    ended = true;
    return false;
  }
  fs->CloseFile();

  streamStart = fileData;
  if (fileSize >= 10 && std::memcmp(fileData, "ID3", 3) == 0) {
    // A tag longer than the file leaves no frames to play.
    const uint64_t tagEnd = 10 + static_cast<uint64_t>(Id3TagLength(fileData));
    streamStart = fileData + std::min<uint64_t>(tagEnd, static_cast<uint64_t>(fileSize));
  }
  ended = false;
  loaded = true;
  return true;
}

bool Mp3Stream::Start(bool loopAtEnd) {
  if (!loaded) {
    playing = false;
    return false;
  }
  playing = true;
  loop = loopAtEnd;
  readPointer = streamStart;
  writeHalf = 0;
  bytesConsumed = 0;
  framesAvailable = 0;
  ringReadIndex = 0;
  ended = false;  // a stream that has played to its end starts again
  DecodeFrame();
  return playing;
}

void Mp3Stream::DecodeFrame() {
  if (ended) return;
  const int writeOffset = HALF_VALUES * writeHalf;
  // The half must hold no unplayed values.
  if (framesAvailable != 0 && !(ringReadIndex < writeOffset || ringReadIndex > writeOffset + HALF_VALUES)) return;
  std::memset(decodeBuffer, 0, MP3_DECODED_BYTES);

  const uint8_t* end = fileData + fileSize;
  const int length = end - readPointer >= 4 ? Mp3FrameLength(Be32(readPointer), sampleRate) : 0;
  if (length < 4 || length > end - readPointer || length > MP3_MAX_FRAME_BYTES) {
    ended = true;
    return;
  }
  // The decoder reads the frame from an aligned buffer of its own.
  std::memcpy(frameBuffer, readPointer, static_cast<size_t>(length));
  codecBlock[SCE_AUDIOCODEC_WORD_INPUT] = reinterpret_cast<SceAudiocodecWord>(frameBuffer);
  codecBlock[SCE_AUDIOCODEC_WORD_INPUT_BYTES] = static_cast<SceAudiocodecWord>(length);
  codecBlock[SCE_AUDIOCODEC_WORD_OUTPUT] = reinterpret_cast<SceAudiocodecWord>(decodeBuffer);
  codecBlock[SCE_AUDIOCODEC_WORD_OUTPUT_BYTES] = MP3_DECODED_BYTES;
  codecBlock[SCE_AUDIOCODEC_WORD_FRAME_BYTES] = static_cast<SceAudiocodecWord>(length);
  const int result = sceAudiocodecDecode(codecBlock, SCE_AUDIOCODEC_MP3);
  codecBlock[SCE_AUDIOCODEC_WORD_INPUT] = 0;
  if (result < 0) {
    ended = true;
    return;
  }

  std::memcpy(ring + writeOffset, decodeBuffer, MP3_DECODED_BYTES);
  writeHalf ^= 1;
  bytesConsumed += length;
  readPointer += length;
  framesAvailable += samplesPerFrame;
  if (readPointer >= end) ended = true;
}

void Mp3Stream::Fill(int16_t* out, unsigned frames) {
  if (!playing) return;
  if (framesAvailable > 0) {
    const int count = static_cast<int>(std::min<unsigned>(frames, static_cast<unsigned>(framesAvailable)));
    // 2 x count values from the read index, wrapping at the end of the ring.
    const int values = 2 * count;
    const int first = std::min(values, MP3_RING_VALUES - ringReadIndex);
    std::memcpy(out, ring + ringReadIndex, sizeof(int16_t) * first);
    std::memcpy(out + first, ring, sizeof(int16_t) * (values - first));
    ringReadIndex = (ringReadIndex + values) % MP3_RING_VALUES;
    framesAvailable -= count;
  }
  DecodeFrame();
  if (ended && framesAvailable <= 0) {
    if (loop) {
      framesAvailable = 0;
      ended = false;
      readPointer = streamStart;
      bytesConsumed = 0;
      DecodeFrame();
    } else {
      playing = false;
    }
  }
}

bool Mp3Stream::CanResume() const { return loaded && (!ended || framesAvailable > 0 || loop); }
