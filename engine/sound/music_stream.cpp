/*
 * Loads a music resource wholly into a 64-byte-aligned heap block and hands it to an MP3 or Vorbis
 * decoder, chosen by its first bytes. Playback pulls pieces of decoded frames into mPiece through
 * NextPiece, which handles the loop and the resampler's drain. Render copies or resamples those
 * pieces to OUTPUT_RATE, and Fill and StopWithFade lay the pause, resume and stop fades over
 * Render's output. Start must precede Fill, and the music player's lock keeps these calls on one
 * thread at a time.
 */
#include "engine/sound/music_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/files/KFileSystem.h"
#include "engine/sound/sound_report.h"
#include "platform/heap.h"

namespace {

constexpr size_t FILE_ALIGNMENT = 64;

// The whole resource in a block of the program's heap, or null (reported).
uint8_t* ReadWhole(const char* name, uint32_t* size) {
  KFileSystem* fs = KFileSystem::GetInstance();
  if (!fs) {
    ReportSoundRefused(name, "no memory for the file system");
    return nullptr;
  }
  // A file that cannot be opened is named, with the reason, by the file system.
  if (!fs->OpenFile(name)) return nullptr;
  const int bytes = fs->GetFileSize();
  // The alignment matches what Mp3Stream expects of its data. A size of zero or less allocates
  // nothing and is reported as empty below.
  uint8_t* data = bytes > 0 ? static_cast<uint8_t*>(HeapAlignedAlloc(FILE_ALIGNMENT, static_cast<size_t>(bytes))) : nullptr;
  const bool read = data && fs->ReadFile(data, bytes) == bytes;
  fs->CloseFile();
  if (!read) {
    if (bytes <= 0) {
      ReportSoundRefused(name, "the file is empty");
    } else if (!data) {
      ReportSoundRefused(name, "not enough memory for its %d bytes", bytes);
    } else {
      ReportSoundRefused(name, "the file cannot be read");
    }
    HeapFree(data);
    return nullptr;
  }
  *size = static_cast<uint32_t>(bytes);
  return data;
}

}  // namespace

MusicStream::~MusicStream() {
  delete mMp3;
  delete mVorbis;
}

bool MusicStream::Load(const char* name, bool mp3DecoderReady) {
  if (!name || !name[0]) {
    ReportSoundRefused("", "no name given");
    return false;
  }
  uint32_t size = 0;
  uint8_t* data = ReadWhole(name, &size);
  if (!data) return false;

  // Only the "OggS" signature selects Vorbis; anything else is tried as MP3.
  if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
    mVorbis = new (std::nothrow) VorbisStream();
    if (!mVorbis) {
      HeapFree(data);
      ReportSoundRefused(name, "not enough memory");
      return false;
    }
    // Open returns a reason string on failure and null on success.
    const char* refusal = mVorbis->Open(data, size);
    if (refusal) {
      delete mVorbis;
      mVorbis = nullptr;
      ReportSoundRefused(name, "%s", refusal);
      return false;
    }
    mSampleRate = mVorbis->SampleRate();
    // Loop points are only set from Vorbis. Otherwise mLoopEnd stays 0 and the loop is the whole
    // sound.
    if (mVorbis->LoopLength() > 0) {
      mLoopStart = mVorbis->LoopStart();
      mLoopEnd = mLoopStart + mVorbis->LoopLength();
    }
  } else {
    if (!mp3DecoderReady) {
      HeapFree(data);
      ReportSoundRefused(name, "the MP3 decoder is not available");
      return false;
    }
    mMp3 = new (std::nothrow) Mp3Stream();
    if (!mMp3) {
      HeapFree(data);
      ReportSoundRefused(name, "not enough memory");
      return false;
    }
    if (!mMp3->Open(data, size)) {
      // Deleting the stream also frees data, which Open has already taken over.
      delete mMp3;
      mMp3 = nullptr;
      ReportSoundRefused(name, "no MP3 frame found");
      return false;
    }
    mSampleRate = mMp3->SampleRate();
  }
  // A resampler is opened only when the rate differs. At 44100 Hz, Render copies pieces straight
  // through.
  if (mSampleRate != OUTPUT_RATE && !mResampler.Open(2, mSampleRate)) {
    delete mMp3;
    delete mVorbis;
    mMp3 = nullptr;
    mVorbis = nullptr;
    ReportSoundRefused(name, "not enough memory for the resampler");
    return false;
  }
  loaded = true;
  return true;
}

bool MusicStream::Rewind(uint64_t frame) {
  mPosition = frame;
  if (mMp3) {
    // An MP3 stream always restarts at sample 0, whatever frame is asked for, so mPosition is
    // reset to match.
    mMp3->Rewind(mCodec);  // MP3 streams loop from their first sample only
    mPosition = 0;
    return true;
  }
  return mVorbis && mVorbis->Seek(frame);
}

bool MusicStream::Start(bool loopAtEnd, const Mp3Codec& codec) {
  playing = false;
  if (!loaded) return false;
  mCodec = codec;
  loop = loopAtEnd;
  if (!Rewind(0)) return false;
  mResampler.Reset();
  // The drain length is the resampler's input latency: that many frames of silence push its last
  // held frames out at the end.
  mDrainLeft = mResampler.InputLatency();
  mPieceAt = mPieceFrames = 0;
  mFadeOut = -1;
  // A fresh start plays at full level from its first sample, with no fade-in.
  mFadeIn = FADE_IN_DONE;
  finished = false;
  playing = true;
  return true;
}

bool MusicStream::NextPiece() {
  mPieceAt = mPieceFrames = 0;
  bool rewound = false;
  for (;;) {
    const bool inLoop = loop && mLoopEnd > 0;
    int count = 0;
    // Once the loop end is reached, nothing more is decoded, so the code falls through to the
    // rewind.
    if (!inLoop || mPosition < mLoopEnd) {
      count = mMp3 ? mMp3->Decode(mCodec, mPiece) : mVorbis->Decode(mPiece, MUSIC_PIECE_FRAMES);
    }
    // This trims the piece to the loop end. For example, at mPosition 1000 with mLoopEnd 1100 and
    // 1152 frames decoded, only 100 are kept.
    if (inLoop && mPosition + static_cast<uint64_t>(count) > mLoopEnd) count = static_cast<int>(mLoopEnd - mPosition);
    if (count > 0) {
      mPosition += static_cast<uint64_t>(count);
      mPieceFrames = count;
      return true;
    }
    // The end of the sound or of its loop. A loop that gives nothing at all
    // (a stream that cannot seek or decode) ends instead of spinning.
    if (loop && !rewound) {
      rewound = true;
      if (Rewind(mLoopStart)) continue;
    }
    if (mSampleRate != OUTPUT_RATE && mDrainLeft > 0) {
      // The resampler still holds the last frames: its whole delay of
      // silence pushes them out.
      const int count = static_cast<int>(std::min<uint32_t>(mDrainLeft, MUSIC_PIECE_FRAMES));
      mDrainLeft -= static_cast<uint32_t>(count);
      std::memset(mPiece, 0, sizeof mPiece);
      mPieceFrames = count;
      return true;
    }
    return false;
  }
}

int MusicStream::Render(int16_t* out, int frames) {
  int made = 0;
  while (made < frames) {
    if (mPieceAt == mPieceFrames && !NextPiece()) break;
    if (mSampleRate == OUTPUT_RATE) {
      const int count = std::min(frames - made, mPieceFrames - mPieceAt);
      std::memcpy(out + 2 * made, mPiece + 2 * mPieceAt, sizeof(int16_t) * 2 * count);
      mPieceAt += count;
      made += count;
      continue;
    }
    uint32_t used = static_cast<uint32_t>(mPieceFrames - mPieceAt);
    uint32_t count = static_cast<uint32_t>(frames - made);
    // The resampler reports in `used` how many input frames it took and in `count` how many frames
    // it wrote.
    mResampler.Process(mPiece + 2 * mPieceAt, &used, out + 2 * made, &count);
    mPieceAt += static_cast<int>(used);
    made += static_cast<int>(count);
    // When neither count moves, no progress is possible, so the loop stops rather than spin.
    if (used == 0 && count == 0) break;
  }
  return made;
}

void MusicStream::Fill(int16_t* out, unsigned frames) {
  if (!playing) return;
  const bool pausing = mFadeOut >= 0;
  // While pausing, only the rest of the fade is rendered and the remainder stays silent. For
  // example, with mFadeOut = 200 and 512 frames asked, 20 frames are made.
  const int wanted = pausing ? std::min<int>(static_cast<int>(frames), FADE_FRAMES - mFadeOut) : static_cast<int>(frames);
  const int made = Render(out, wanted);
  if (mFadeIn < FADE_FRAMES) {
    const int count = std::min(made, FADE_FRAMES - mFadeIn);
    FadeIn(out, count, mFadeIn);
    mFadeIn += count;
  }
  if (pausing) {
    FadeOut(out, made, mFadeOut);
    mFadeOut += made;
    // The pause is complete once the fade has run out or the sound ended inside it.
    if (mFadeOut >= FADE_FRAMES || made < wanted) {
      playing = false;
      mFadeOut = -1;
    }
  }
  // Running short means the sound has ended. This also happens during a pause fade, which then
  // marks the stream finished.
  if (made < wanted) {
    playing = false;
    finished = true;
  }
}

int MusicStream::StopWithFade(int16_t* out) {
  if (!playing) return 0;
  // A stop during a pause fade continues from the level already reached, instead of restarting the
  // fade.
  const int done = mFadeOut >= 0 ? mFadeOut : 0;
  const int made = Render(out, FADE_FRAMES - done);
  if (mFadeIn < FADE_FRAMES) FadeIn(out, std::min(made, FADE_FRAMES - mFadeIn), mFadeIn);
  FadeOut(out, made, done);
  playing = false;
  mFadeOut = -1;
  return made;
}

void MusicStream::Pause() {
  if (playing && mFadeOut < 0) mFadeOut = 0;
}

void MusicStream::Resume() {
  if (!CanResume()) return;
  if (playing && mFadeOut >= 0) {
    // Paused and resumed within one fade: rise again from the level reached.
    mFadeIn = std::max(0, FADE_FRAMES - 1 - mFadeOut);
    mFadeOut = -1;
    return;
  }
  if (playing) return;
  playing = true;
  // After a pause that has fully completed, the sound rises again from silence.
  mFadeIn = 0;
}
