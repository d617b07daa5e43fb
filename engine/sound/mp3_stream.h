// An MP3 file held wholly in memory and decoded one frame at a time into a
// ring of two decoded frames, from which the music channel plays.
//
// Only MPEG-1 Layer III at 44100 Hz is played: its frames are found by their
// length (bitrate x 144000 / 44100, plus the padding byte) one after another
// from the first byte after an ID3v2 tag. A frame that is not of that kind,
// whose length is unknown (free format, bitrate index 15) or that runs past
// the end of the file ends the stream, as does a frame the decoder refuses.
//
// The stream's playback fields are used by one thread at a time: the music
// player's lock serialises the music channel's fill with start, pause, resume
// and release (music_player.h).
#pragma once

#include <cstdint>

#include "platform/codec.h"

constexpr int MP3_FRAMES_PER_FRAME = 1152;                      // stereo frames decoded from one MP3 frame
constexpr int MP3_DECODED_BYTES = MP3_FRAMES_PER_FRAME * 4;     // 4608
constexpr int MP3_RING_VALUES = 4 * MP3_FRAMES_PER_FRAME;       // two decoded frames of 16-bit values
constexpr int MP3_MAX_FRAME_BYTES = 320 * 144000 / 44100 + 1;   // 1045: 320 kbit/s with the padding byte

struct Mp3Stream {
  Mp3Stream() = default;
  ~Mp3Stream();
  Mp3Stream(const Mp3Stream&) = delete;
  Mp3Stream& operator=(const Mp3Stream&) = delete;

  // Reads the resource into memory and skips an ID3v2 tag. False, with the
  // stream unloaded, when the decoder is not ready or the file cannot be read.
  bool Load(const char* name);
  // Plays from the first frame after the tag, decoding that frame now.
  // Returns whether the stream plays (false when it is not loaded).
  bool Start(bool loopAtEnd);
  // Decodes the next frame into the ring half that is free, if there is one.
  void DecodeFrame();
  // Fills out (frames stereo frames, already cleared) from the ring, then
  // decodes the next frame; at the end of the data stops or starts again.
  void Fill(int16_t* out, unsigned frames);
  // Whether ResumeMusic may set it playing: loaded and not finished.
  bool CanResume() const;

  bool playing = false;
  uint8_t* fileData = nullptr;           // owned, 64-byte aligned
  const uint8_t* streamStart = nullptr;  // the first byte after the ID3v2 tag
  int32_t fileSize = 0;
  int32_t bytesConsumed = 0;             // bytes of frames decoded since streamStart
  const uint8_t* readPointer = nullptr;  // the header of the next frame to decode
  int32_t ringReadIndex = 0;             // the next ring value to play, 0 to 4607
  int32_t framesAvailable = 0;           // decoded stereo frames not yet played
  bool ended = true;                     // nothing more can be decoded
  bool loop = false;
  int32_t samplesPerFrame = MP3_FRAMES_PER_FRAME;
  uint32_t sampleRate = 44100;
  int32_t writeHalf = 0;                 // the ring half the next decoded frame goes to
  uint8_t* frameBuffer = nullptr;        // shared, given when the stream is played
  int16_t* decodeBuffer = nullptr;       // shared, given when the stream is played
  int16_t* ring = nullptr;               // shared, given when the stream is played
  SceAudiocodecWord* codecBlock = nullptr;  // shared, given when the stream is played
  bool loaded = false;                   // the whole file is in memory
};

// The length in bytes of the frame whose 4-byte header is `header`: bitrate
// x 144000 / sampleRate, plus the padding byte. 0 when the header is not that
// of an MPEG-1 Layer III 44100 Hz frame with a bitrate index of 1 to 14.
int Mp3FrameLength(uint32_t header, uint32_t sampleRate);
