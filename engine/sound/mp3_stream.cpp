#include "engine/sound/mp3_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/heap.h"

namespace {

// Bitrates in kbit/s by index 1 to 14: MPEG-1 Layer III, then MPEG-2 and 2.5.
constexpr int BITRATES_V1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int BITRATES_V2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
constexpr uint32_t RATES_V1[3] = {44100, 48000, 32000};
constexpr uint32_t KIND_BITS = 0x001E0C00;  // version, layer and sampling-rate index

uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// The ID3v2 tag's length, footer included, from its header.
uint64_t Id3TagLength(const uint8_t* tag) {
  const uint64_t body = static_cast<uint64_t>(tag[6]) << 21 | static_cast<uint64_t>(tag[7]) << 14 |
                        static_cast<uint64_t>(tag[8]) << 7 | tag[9];
  const bool footer = tag[5] & 0x10;
  return 10 + body + (footer ? 10 : 0);
}

}  // namespace

bool ParseMp3Header(uint32_t header, Mp3Header* out) {
  const uint32_t version = (header >> 19) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const uint32_t layer = (header >> 17) & 3;    // 1: Layer III
  const uint32_t bitrateIndex = (header >> 12) & 15;
  const uint32_t rateIndex = (header >> 10) & 3;
  if ((header >> 21) != 0x7FF || version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3) {
    return false;
  }
  const bool mpeg1 = version == 3;
  const bool mono = ((header >> 6) & 3) == 3;
  const uint32_t rate = RATES_V1[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const uint32_t kbps = static_cast<uint32_t>(mpeg1 ? BITRATES_V1[bitrateIndex] : BITRATES_V2[bitrateIndex]);
  out->sampleRate = rate;
  out->samples = mpeg1 ? 1152 : 576;
  out->bytes = static_cast<int>((mpeg1 ? 144000 : 72000) * kbps / rate + ((header >> 9) & 1));
  out->sideInfoBytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  out->kind = header & KIND_BITS;
  return true;
}

Mp3Stream::~Mp3Stream() { HeapFree(mData); }

bool Mp3Stream::FrameAt(uint32_t at, Mp3Header* header) const {
  if (mSize < 4 || at > mSize - 4) return false;
  if (!ParseMp3Header(Be32(mData + at), header)) return false;
  if (mKind && header->kind != mKind) return false;
  return static_cast<uint64_t>(at) + header->bytes <= mSize;
}

bool Mp3Stream::NextFrame(Mp3Header* header) {
  // In step, the frame where the last one ended is trusted.
  return FrameAt(mRead, header) || Resync(mRead + 1, header);
}

bool Mp3Stream::Resync(uint32_t from, Mp3Header* header) {
  // A header counts only when another follows it (or the file ends with its
  // frame), so that bytes inside a frame are not taken for one.
  for (uint32_t at = from; mSize >= 4 && at <= mSize - 4; ++at) {
    if (mData[at] != 0xFF || !FrameAt(at, header)) continue;
    const uint32_t next = at + static_cast<uint32_t>(header->bytes);
    Mp3Header following;
    if (mSize - next < 4 || (FrameAt(next, &following) && following.kind == header->kind)) {
      mRead = at;
      return true;
    }
  }
  mRead = mSize;
  return false;
}

bool Mp3Stream::Open(uint8_t* data, uint32_t size) {
  mData = data;
  mSize = size;
  uint32_t start = 0;
  if (size >= 10 && std::memcmp(data, "ID3", 3) == 0) {
    start = static_cast<uint32_t>(std::min<uint64_t>(Id3TagLength(data), size));
  }
  Mp3Header first;
  if (!Resync(start, &first)) return false;
  mKind = first.kind;
  mSampleRate = first.sampleRate;
  mFirst = mRead;

  // An info frame: "Xing" or "Info" where the side information ends, with the
  // frame count and, in LAME's extension, the encoder's delay and padding.
  const uint8_t* frame = mData + mRead;
  const uint8_t* end = frame + first.bytes;
  const uint8_t* tag = frame + 4 + first.sideInfoBytes;
  if (tag + 8 > end || (std::memcmp(tag, "Xing", 4) != 0 && std::memcmp(tag, "Info", 4) != 0)) return true;
  mFirst = mRead + static_cast<uint32_t>(first.bytes);
  const uint32_t flags = Be32(tag + 4);
  const uint8_t* field = tag + 8;
  uint64_t frames = 0;
  if (flags & 1) {
    if (field + 4 > end) return true;
    frames = Be32(field);
    field += 4;
  }
  field += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
  if (!(flags & 1) || field + 24 > end) return true;
  const uint32_t delay = static_cast<uint32_t>(field[21]) << 4 | field[22] >> 4;
  const uint32_t padding = static_cast<uint32_t>(field[22] & 15) << 8 | field[23];
  const uint64_t total = frames * static_cast<uint64_t>(first.samples);
  if (total <= static_cast<uint64_t>(delay) + padding) return true;
  mGapless = true;
  mSkip = delay + MP3_DECODER_DELAY;
  mLength = total - delay - padding;
  return true;
}

void Mp3Stream::Rewind(const Mp3Codec& codec) {
  mRead = mFirst;
  mDecoded = 0;
  // The decoder forgets the previous stream's bit reservoir and filter state.
  sceAudiocodecInit(codec.block, SCE_AUDIOCODEC_MP3);
}

int Mp3Stream::Decode(const Mp3Codec& codec, int16_t* out) {
  Mp3Header header;
  while (!(mGapless && mDecoded >= mSkip + mLength) && mRead < mSize && NextFrame(&header)) {
    std::memcpy(codec.frame, mData + mRead, static_cast<size_t>(header.bytes));
    mRead += static_cast<uint32_t>(header.bytes);
    SceAudiocodecWord* block = codec.block;
    block[SCE_AUDIOCODEC_WORD_INPUT] = reinterpret_cast<SceAudiocodecWord>(codec.frame);
    block[SCE_AUDIOCODEC_WORD_INPUT_BYTES] = static_cast<SceAudiocodecWord>(header.bytes);
    block[SCE_AUDIOCODEC_WORD_OUTPUT] = reinterpret_cast<SceAudiocodecWord>(out);
    block[SCE_AUDIOCODEC_WORD_OUTPUT_BYTES] = static_cast<SceAudiocodecWord>(header.samples * 4);
    block[SCE_AUDIOCODEC_WORD_FRAME_BYTES] = static_cast<SceAudiocodecWord>(header.bytes);
    const int result = sceAudiocodecDecode(block, SCE_AUDIOCODEC_MP3);
    block[SCE_AUDIOCODEC_WORD_INPUT] = 0;
    if (result < 0) continue;  // a frame the decoder refuses is left out

    // The part of this frame's samples that lies within the sound.
    const uint64_t from = mDecoded;
    const uint64_t to = mDecoded + static_cast<uint64_t>(header.samples);
    mDecoded = to;
    const uint64_t keepFrom = mGapless ? std::max(from, mSkip) : from;
    const uint64_t keepTo = mGapless ? std::min(to, mSkip + mLength) : to;
    if (keepTo <= keepFrom) continue;
    const int count = static_cast<int>(keepTo - keepFrom);
    if (keepFrom > from) std::memmove(out, out + 2 * (keepFrom - from), sizeof(int16_t) * 2 * count);
    return count;
  }
  return 0;
}
