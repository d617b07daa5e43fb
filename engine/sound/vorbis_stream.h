// An Ogg Vorbis file held wholly in memory and decoded by libvorbisfile, a
// piece at a time, at the stream's own rate.
//
// Mono and stereo streams are played (mono on both sides). The comments
// LOOPSTART and LOOPLENGTH, in samples, as game music tools write them, give
// the part that a looping music repeats after its intro.
#pragma once

#include <cstdint>

struct OggVorbis_File;

struct VorbisStream {
  VorbisStream() = default;
  ~VorbisStream();
  VorbisStream(const VorbisStream&) = delete;
  VorbisStream& operator=(const VorbisStream&) = delete;

  // Takes the file (ownership of `data`, from HeapAlignedAlloc) and reads its
  // headers. Returns the reason it cannot be played, or null.
  const char* Open(uint8_t* data, uint32_t size);

  // Goes to sample `frame` of the sound; false when the stream cannot seek there.
  // A chained file is opened again and decoded up to the frame.
  bool Seek(uint64_t frame);
  // Decodes up to `frames` stereo frames into out. Returns the count, 0 at the
  // end of the stream (or of a part with another rate or channel count).
  int Decode(int16_t* out, int frames);

  uint32_t SampleRate() const { return mSampleRate; }
  uint64_t Length() const { return mLength; }
  uint64_t LoopStart() const { return mLoopStart; }
  uint64_t LoopLength() const { return mLoopLength; }  // 0: no loop comments

 private:
  const char* OpenFile();

  OggVorbis_File* mFile = nullptr;
  bool mSeekable = true;  // false: read as a stream, and rewound by opening again
  uint8_t* mData = nullptr;
  uint32_t mSize = 0;
  uint32_t mAt = 0;  // vorbisfile's read position in mData
  int mChannels = 0;
  uint32_t mSampleRate = 0;
  uint64_t mLength = 0;
  uint64_t mLoopStart = 0;
  uint64_t mLoopLength = 0;

  friend struct VorbisMemoryIo;
};
