/*
 * Checks an in-memory Ogg Vorbis file's header cost, then decodes it a piece at a time to
 * interleaved 16-bit stereo at the stream's own rate. Open runs CheckVorbisHeaders before
 * vorbisfile sees any byte. A file with pages outside its opening streams is opened without a seek
 * callback, and Seek then rewinds it by reopening and decoding forward. VorbisMemoryIo serves
 * vorbisfile's reads from mData through mAt, which OpenFile sets to 0 before each open.
 */
#include "engine/sound/vorbis_stream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/sound/vorbis_headers.h"
#include "platform/heap.h"

// vorbisfile reads the file in memory through these.
struct VorbisMemoryIo {
  static size_t Read(void* to, size_t size, size_t count, void* source) {
    auto* s = static_cast<VorbisStream*>(source);
    if (size == 0) return 0;
    // Only whole items are copied: with 10 bytes left and size 4, two items (8 bytes) are read and
    // mAt stops 2 bytes short of the end.
    const size_t items = std::min<size_t>(count, (s->mSize - s->mAt) / size);
    std::memcpy(to, s->mData + s->mAt, items * size);
    s->mAt += static_cast<uint32_t>(items * size);
    return items;
  }
  static int Seek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<VorbisStream*>(source);
    // A target outside 0 to mSize is refused and leaves mAt unchanged.
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->mAt : s->mSize;
    const ogg_int64_t to = base + offset;
    if (to < 0 || to > s->mSize) return -1;
    s->mAt = static_cast<uint32_t>(to);
    return 0;
  }
  static long Tell(void* source) { return static_cast<long>(static_cast<VorbisStream*>(source)->mAt); }
};

namespace {

// A whole number of samples from a comment, or -1.
int64_t CommentNumber(vorbis_comment* comments, const char* tag) {
  const char* text = vorbis_comment_query(comments, tag, 0);
  if (!text || *text < '0' || *text > '9') return -1;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Only digits may follow, and values above 2^40 are refused, so the sample counts stay far
  // inside int64_t.
  if (errno != 0 || *end != '\0' || value > (1ull << 40)) return -1;
  return static_cast<int64_t>(value);
}

}  // namespace

VorbisStream::~VorbisStream() {
  if (mFile) ov_clear(mFile);
  delete mFile;
  HeapFree(mData);
}

const char* VorbisStream::Open(uint8_t* data, uint32_t size) {
  mData = data;
  mSize = size;
  VorbisHeaderCost cost;
  if (const char* refusal = CheckVorbisHeaders(data, size, &cost)) return refusal;
  // Chained or stray pages turn seeking off, so vorbisfile reads the file only from the start.
  mSeekable = !cost.chained;
  if (const char* refusal = OpenFile()) return refusal;
  const vorbis_info* info = ov_info(mFile, -1);
  if (!info || (info->channels != 1 && info->channels != 2)) return "only mono and stereo are played";
  if (info->rate < 1000 || info->rate > 192000) return "sample rate outside 1000 to 192000 Hz";
  mChannels = info->channels;
  mSampleRate = static_cast<uint32_t>(info->rate);
  const ogg_int64_t total = ov_pcm_total(mFile, -1);
  mLength = total > 0 ? static_cast<uint64_t>(total) : 0;

  const int64_t loopStart = CommentNumber(ov_comment(mFile, -1), "LOOPSTART");
  const int64_t loopLength = CommentNumber(ov_comment(mFile, -1), "LOOPLENGTH");
  // With length 1000 and LOOPSTART 200, a missing or zero LOOPLENGTH gives 800, and 5000 is cut to
  // 800; a start at or past the end sets no loop.
  if (loopStart >= 0 && static_cast<uint64_t>(loopStart) < mLength) {
    mLoopStart = static_cast<uint64_t>(loopStart);
    const uint64_t rest = mLength - mLoopStart;
    mLoopLength = loopLength > 0 ? std::min<uint64_t>(static_cast<uint64_t>(loopLength), rest) : rest;
  }
  return nullptr;
}

const char* VorbisStream::OpenFile() {
  if (!mFile) mFile = new (std::nothrow) OggVorbis_File;
  if (!mFile) return "not enough memory";
  mAt = 0;
  const ov_callbacks io = {VorbisMemoryIo::Read, mSeekable ? VorbisMemoryIo::Seek : nullptr, nullptr,
                           VorbisMemoryIo::Tell};
  // On failure mFile is freed and nulled, so Decode and Seek return at once and the destructor
  // skips ov_clear.
  if (ov_open_callbacks(this, mFile, nullptr, 0, io) != 0) {
    delete mFile;
    mFile = nullptr;
    return "not an Ogg Vorbis stream";
  }
  return nullptr;
}

bool VorbisStream::Seek(uint64_t frame) {
  if (!mFile) return false;
  if (mSeekable) return ov_pcm_seek(mFile, static_cast<ogg_int64_t>(frame)) == 0;
  // The skip buffer holds 1024 stereo frames, the most Decode writes for a request of 1024.
  ov_clear(mFile);
  if (OpenFile()) return false;
  int16_t skipped[2 * 1024];
  while (frame > 0) {
    const int count = Decode(skipped, static_cast<int>(std::min<uint64_t>(frame, 1024)));
    if (count <= 0) return false;
    frame -= static_cast<uint64_t>(count);
  }
  return true;
}

int VorbisStream::Decode(int16_t* out, int frames) {
  if (!mFile) return 0;
  // Up to 64 holes are passed over in one call; after that 0 is returned as if the stream had
  // ended.
  for (int attempts = 0; attempts < 64; ++attempts) {
    int link = 0;
    // Little-endian signed 16-bit output. The byte count scales with mChannels, so mono fills only
    // the first half of out, leaving room for the spread below.
    const long bytes = ov_read(mFile, reinterpret_cast<char*>(out), frames * mChannels * 2, 0, 2, 1, &link);
    if (bytes == OV_HOLE) continue;  // a gap in the data: go on after it
    if (bytes <= 0) return 0;
    const vorbis_info* info = ov_info(mFile, link);
    if (!info || info->channels != mChannels || static_cast<uint32_t>(info->rate) != mSampleRate) return 0;
    const int count = static_cast<int>(bytes / (2 * mChannels));
    // Mono spreads to both sides, back to front so that nothing is overwritten unread.
    if (mChannels == 1) {
      for (int i = count - 1; i >= 0; --i) out[2 * i] = out[2 * i + 1] = out[i];
    }
    return count;
  }
  return 0;
}
