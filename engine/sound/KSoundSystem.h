// KSoundSystem: sound effects from WAV files on the three effect channels and
// MP3 or Ogg Vorbis music on the fourth, every one at its true pitch: effects
// are converted to 16-bit at 44100 Hz when they are loaded, music is decoded
// a piece at a time and converted as it plays. A sound that cannot be loaded
// says which file and why on standard error, once.
#pragma once

struct WavData;
struct MusicStream;

// A sound effect, wholly in memory. An empty sample (load failed or refused)
// plays nothing.
class KSample {
 public:
  KSample();
  ~KSample();  // stops any channel playing it (with a 5 ms fade), then frees the data
  KSample(const KSample&) = delete;
  KSample& operator=(const KSample&) = delete;

  WavData* mData;
};

// A piece of music, the whole MP3 or Ogg Vorbis file in memory.
class KMusic {
 public:
  KMusic();
  ~KMusic();  // detaches it from the music channel, then frees it
  KMusic(const KMusic&) = delete;
  KMusic& operator=(const KMusic&) = delete;

  MusicStream* mStream;
};

class KSoundSystem {
 public:
  static KSoundSystem* GetInstance();
  static void Destroy();

  // Always returns a sample; it is empty when the file cannot be read or is refused.
  KSample* LoadSample(const char* name);
  // The effect channel (0 to 2) that now plays the sample from its start, or
  // -1 when it was not started (empty sample, or all three channels busy).
  // Never waits and never cuts a playing effect short; a sample started again
  // while it plays sounds on two channels, each from its own start.
  int PlaySample(KSample* sample);

  // Always returns a handle; it plays nothing when the file cannot be loaded.
  // An Ogg Vorbis file is told by its first bytes, anything else is MP3.
  KMusic* LoadMusic(const char* name);
  // Makes the music current and plays it from its first sample, also when it
  // is already current or has played to its end; music that was sounding
  // fades out first. With loop it goes on from its loop start (its first
  // sample, or an Ogg file's LOOPSTART comment) after its last sample (or the
  // end of LOOPLENGTH), without a gap. Nothing plays when the file (or, for
  // MP3, the decoder) is unavailable.
  void PlayMusic(KMusic* music, bool loop);
  // Fades the current music out over 5 ms and holds it there; ResumeMusic
  // fades it in from there, unless the music has finished.
  void PauseMusic();
  void ResumeMusic();

 private:
  KSoundSystem();
  ~KSoundSystem();
  KSoundSystem(const KSoundSystem&) = delete;
  KSoundSystem& operator=(const KSoundSystem&) = delete;

  static KSoundSystem* sInstance;
};
