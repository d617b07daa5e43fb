// KSoundSystem: sound effects from WAV files on the three effect channels and
// MP3 music on the fourth. Effects are converted to 16-bit stereo at 44100 Hz
// by each channel's own thread; music is decoded frame by frame.
#pragma once

struct WavData;
struct Mp3Stream;

// A sound effect, wholly in memory. An empty sample (load failed or refused)
// plays nothing.
class KSample {
 public:
  KSample();
  ~KSample();  // stops any channel playing it, then frees the data
  KSample(const KSample&) = delete;
  KSample& operator=(const KSample&) = delete;

  WavData* mData;
};

// A piece of music, the whole MP3 file in memory.
class KMusic {
 public:
  KMusic();
  ~KMusic();  // detaches it from the music channel, then frees it
  KMusic(const KMusic&) = delete;
  KMusic& operator=(const KMusic&) = delete;

  Mp3Stream* mStream;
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
  KMusic* LoadMusic(const char* name);
  // Makes the music current and plays it from its first frame, also when it
  // is already current or has played to its end; with loop it starts again
  // at the end. Nothing plays when the decoder or the file is unavailable.
  void PlayMusic(KMusic* music, bool loop);
  // Holds the current music where it is; ResumeMusic goes on from the next
  // frame not yet heard, unless the music has finished.
  void PauseMusic();
  void ResumeMusic();

 private:
  KSoundSystem();
  ~KSoundSystem();
  KSoundSystem(const KSoundSystem&) = delete;
  KSoundSystem& operator=(const KSoundSystem&) = delete;

  static KSoundSystem* sInstance;
};
