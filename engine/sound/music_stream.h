// The stream a KMusic plays: an MP3 or Ogg Vorbis file in memory, decoded at
// its own rate and converted to 44100 Hz, with its loop and its fades.
//
// A looping stream goes from the last sample of its loop to the first with
// nothing between them: the decoder runs on into the loop start within the
// same buffer, and the resampler's state carries across, so the loop sounds
// as if the file were written out again and again. The loop is the whole
// sound, or the part LOOPSTART/LOOPLENGTH name (after an intro).
//
// Pausing fades the sound out over FADE_FRAMES and holds it where the fade
// ended; resuming fades it in from there.
//
// The playback fields are used by one thread at a time: the music player's
// lock serialises the music channel's fill with start, pause, resume and
// release (music_player.h).
#pragma once

#include <cstdint>

#include "engine/sound/fade.h"
#include "engine/sound/mp3_stream.h"
#include "engine/sound/resampler.h"
#include "engine/sound/vorbis_stream.h"

constexpr int MUSIC_PIECE_FRAMES = MP3_MAX_FRAME_SAMPLES;  // frames decoded at a time

struct MusicStream {
  MusicStream() = default;
  ~MusicStream();
  MusicStream(const MusicStream&) = delete;
  MusicStream& operator=(const MusicStream&) = delete;

  // Reads the resource into memory and opens it as Ogg Vorbis (when it starts
  // with "OggS") or MP3. False, with one line on standard error naming the
  // file and the reason, when it cannot be read or holds nothing to play;
  // MP3 also needs the system's decoder.
  bool Load(const char* name, bool mp3DecoderReady);

  // Plays from the first sample, with the decoder cleared of other streams.
  // Returns whether the stream plays (false when it is not loaded).
  bool Start(bool loopAtEnd, const Mp3Codec& codec);
  // Adds up to `frames` stereo frames of sound to out (cleared before) and
  // returns how many; fewer only at the end of a stream that does not loop.
  int Render(int16_t* out, int frames);
  // Fills one buffer of the music channel (out cleared before): the sound
  // with the pause and resume fades, silence when paused or finished.
  void Fill(int16_t* out, unsigned frames);

  // Ends the sound at once, as a stop does: renders what is left of it for
  // the fade out into out (FADE_FRAMES stereo frames, cleared before), faded,
  // and returns the frames made. The stream no longer plays.
  int StopWithFade(int16_t* out);
  // Asks for the fade out that ends in the paused state; resuming fades in.
  void Pause();
  void Resume();
  bool CanResume() const { return loaded && !finished; }

  bool loaded = false;
  bool playing = false;   // the music channel takes sound from it
  bool finished = false;  // played to its end without loop
  bool loop = false;

 private:
  // Decodes the next piece into mPiece, going round the loop when it ends.
  bool NextPiece();
  bool Rewind(uint64_t frame);

  Mp3Stream* mMp3 = nullptr;
  VorbisStream* mVorbis = nullptr;
  Mp3Codec mCodec{};
  uint32_t mSampleRate = OUTPUT_RATE;
  uint64_t mPosition = 0;   // sample of the sound that the next piece starts at
  uint64_t mLoopStart = 0;
  uint64_t mLoopEnd = 0;    // 0: the end of the sound
  Resampler mResampler;
  uint32_t mDrainLeft = 0;  // frames of silence still to push the resampler's last frames out
  alignas(64) int16_t mPiece[2 * MUSIC_PIECE_FRAMES];
  int mPieceAt = 0;         // frames of mPiece already used
  int mPieceFrames = 0;
  int mFadeOut = -1;        // frames faded out so far while pausing; -1: not pausing
  int mFadeIn = FADE_IN_DONE;
  static constexpr int FADE_IN_DONE = 1 << 30;
};
