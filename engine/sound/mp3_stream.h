// An MP3 file held wholly in memory, walked frame by frame and decoded by the
// system's audio codec, one frame per call.
//
// Every MPEG-1, 2 and 2.5 Layer III frame is played, at the stream's own rate
// (the music stream converts it to 44100 Hz). Frames are found from their
// headers: where the bytes at the read position are not a frame (junk, a
// damaged header, a trailing tag), the walk searches for the next header that
// is followed by another, as players do, and goes on; a frame the decoder
// refuses is left out. The stream ends only at the end of the file.
//
// Gapless: when the first frame is an encoder's info frame (Xing or Info,
// with LAME's delay and padding), it is not played, and the encoder's delay,
// the decoder's own delay and the end padding are cut, so the sound is exactly
// the samples that were encoded. Without an info frame every decoded sample
// is played.
#pragma once

#include <cstdint>

#include "platform/codec.h"

constexpr int MP3_MAX_FRAME_SAMPLES = 1152;                  // stereo frames from one MPEG-1 frame
constexpr int MP3_DECODED_BYTES = MP3_MAX_FRAME_SAMPLES * 4;  // 4608
constexpr int MP3_MAX_FRAME_BYTES = 1441;  // 320 kbit/s at 32000 Hz, or 160 kbit/s at 8000 Hz, with the padding byte
constexpr int MP3_DECODER_DELAY = 529;     // samples the decoder's filter banks hold back

// What a frame header says.
struct Mp3Header {
  uint32_t sampleRate;
  int samples;    // stereo frames it decodes to: 1152 (MPEG-1) or 576
  int bytes;      // the frame's length, header included
  int sideInfoBytes;
  uint32_t kind;  // version, layer and rate bits: every frame of a stream has the same
};

// False when the four bytes are not the header of a Layer III frame with a
// known bitrate (free format and index 15 are not played) and rate.
bool ParseMp3Header(uint32_t header, Mp3Header* out);

// The buffers that the stream decodes with; the music player owns one set and
// gives it to the stream it plays.
struct Mp3Codec {
  SceAudiocodecWord* block;  // the decoder's control block
  uint8_t* frame;            // MP3_MAX_FRAME_BYTES, 64-byte aligned: the frame handed to the decoder
};

struct Mp3Stream {
  // Takes the file (ownership of `data`, from HeapAlignedAlloc) and finds its
  // first frame and info frame. False, with nothing to play, when it holds no
  // frame (the caller still frees `data` through the stream).
  bool Open(uint8_t* data, uint32_t size);
  ~Mp3Stream();

  // Back to the first sample, with the decoder cleared of any other stream.
  void Rewind(const Mp3Codec& codec);
  // Decodes frames until some samples come out, into out (at most
  // MP3_MAX_FRAME_SAMPLES stereo frames, 64-byte aligned). Returns the count,
  // 0 at the end of the stream.
  int Decode(const Mp3Codec& codec, int16_t* out);

  uint32_t SampleRate() const { return mSampleRate; }
  // Samples of the whole sound when an info frame tells it; 0 when unknown.
  uint64_t Length() const { return mLength; }
  bool Gapless() const { return mGapless; }

 private:
  // The next frame from mRead on, searching past anything that is not one.
  // False at the end of the file.
  bool NextFrame(Mp3Header* header);
  // The first frame at or after `from` that another frame follows.
  bool Resync(uint32_t from, Mp3Header* header);
  bool FrameAt(uint32_t at, Mp3Header* header) const;

  uint8_t* mData = nullptr;  // owned, 64-byte aligned
  uint32_t mSize = 0;
  uint32_t mFirst = 0;       // the first audio frame, after the tag and the info frame
  uint32_t mRead = 0;        // the next byte to look for a frame at
  uint32_t mKind = 0;        // header bits every frame of this stream shares
  uint32_t mSampleRate = 0;
  bool mGapless = false;
  uint64_t mSkip = 0;        // decoded samples before the sound starts
  uint64_t mLength = 0;      // samples of sound after them (gapless only)
  uint64_t mDecoded = 0;     // samples decoded since the rewind
};
