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
  // The effect channel (0 to 2) that now plays the sample, or -1 when it was
  // not started (empty sample, or all three channels busy).
  int PlaySample(KSample* sample);

  // Always returns a handle; it plays nothing when the file cannot be loaded.
  KMusic* LoadMusic(const char* name);
  void PlayMusic(KMusic* music, bool loop);
  void PauseMusic();
  void ResumeMusic();

 private:
  KSoundSystem();
  ~KSoundSystem();
  KSoundSystem(const KSoundSystem&) = delete;
  KSoundSystem& operator=(const KSoundSystem&) = delete;

  static KSoundSystem* sInstance;
};
