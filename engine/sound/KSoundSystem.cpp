/*
 * Runs the sound singleton and the handles it gives out. The constructor clears the effect slots,
 * starts the audio library, puts a fill callback on channels 0 to 2 for effects and on channel 3
 * for music, then starts the MP3 decoder; the destructor undoes the decoder and the library.
 * LoadSample and LoadMusic make a handle with non-throwing new, read the file into it and register
 * a reload function with KResourceWatch. The destructors remove that registration before they free
 * anything.
 */
#include "engine/sound/KSoundSystem.h"

#include <new>

#include "engine/files/KResourceWatch.h"
#include "engine/sound/effect_channels.h"
#include "engine/sound/music_stream.h"
#include "engine/sound/music_player.h"
#include "engine/sound/sound_report.h"
#include "engine/sound/wav_sample.h"
#include "platform/audio.h"

namespace {

// Channels below this one carry effects through EffectChannelCallback.
constexpr int MUSIC_CHANNEL = 3;

// --watch: a sample's record is replaced by one read afresh; the channels
// playing the old one are stopped first, so none reads it when it is freed.
bool ReloadSample(void* object, const char* name) {
  auto* sample = static_cast<KSample*>(object);
  WavData* fresh = new (std::nothrow) WavData{};
  if (!fresh) return false;
  bool loaded = false;
  try {
    // A file that reads but holds no frames counts as a failure, so the old sample keeps playing.
    loaded = LoadWavData(fresh, name) && fresh->frames != 0;
  } catch (const std::bad_alloc&) {
  }
  if (!loaded) {
    FreeWavData(fresh);
    delete fresh;
    return false;
  }
  // The fresh record is built in full before the old one is touched, so a failed reload changes
  // nothing.
  WavData* old = sample->mData;
  if (old) {
    // StopEffect copies its fade frames out of old, so it must run before FreeWavData.
    StopEffect(old);
    FreeWavData(old);
    delete old;
  }
  sample->mData = fresh;
  return true;
}

// --watch: music read afresh takes the old stream's place; music that was
// playing goes on from the new start.
bool ReloadMusic(void* object, const char* name) {
  auto* music = static_cast<KMusic*>(object);
  MusicStream* fresh = new (std::nothrow) MusicStream();
  if (!fresh) return false;
  bool loaded = false;
  try {
    loaded = fresh->Load(name, MusicDecoderReady());
  } catch (const std::bad_alloc&) {
  }
  if (!loaded) {
    delete fresh;
    return false;
  }
  bool loop = false;
  // Whether the old stream was playing, and with loop or not, is read before it is detached, so
  // the new stream restarts the same way.
  const bool playing = IsMusicStreamPlaying(music->mStream, &loop);
  DetachMusicStream(music->mStream);
  delete music->mStream;
  music->mStream = fresh;
  if (playing) PlayMusicStream(fresh, loop);
  return true;
}

// The callback's user pointer is null, so each instance carries its channel number in the
// template.
template <int Channel>
void EffectChannelCallback(void* buffer, unsigned frames, void*) {
  SampleChannelFill(Channel, buffer, frames);
}

}  // namespace

KSoundSystem* KSoundSystem::sInstance = nullptr;

KSample::KSample() : mData(nullptr) {}

KSample::~KSample() {
  // Removed first, so the watch can never reload into an object being destroyed.
  KResourceWatch::Remove(this);
  if (!mData) return;
  StopEffect(mData);
  FreeWavData(mData);
  delete mData;
}

KMusic::KMusic() : mStream(nullptr) {}

KMusic::~KMusic() {
  KResourceWatch::Remove(this);
  DetachMusicStream(mStream);
  delete mStream;
}

KSoundSystem::KSoundSystem() {
  ClearEffectSlots();
  // When the library does not start the callbacks are installed all the same
  // and nothing is heard.
  pspAudioInit();
  pspAudioSetChannelCallback(0, EffectChannelCallback<0>, nullptr);
  pspAudioSetChannelCallback(1, EffectChannelCallback<1>, nullptr);
  pspAudioSetChannelCallback(2, EffectChannelCallback<2>, nullptr);
  pspAudioSetChannelCallback(MUSIC_CHANNEL, MusicChannelFill, nullptr);
  InitMp3Decoder();
}

KSoundSystem::~KSoundSystem() {
  ReleaseMp3Decoder();
  pspAudioEnd();
}

KSoundSystem* KSoundSystem::GetInstance() {
  // With a failed allocation this returns null and leaves sInstance null, so the next call tries
  // again.
  if (!sInstance) sInstance = new (std::nothrow) KSoundSystem();
  return sInstance;
}

void KSoundSystem::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}

KSample* KSoundSystem::LoadSample(const char* name) {
  KSample* sample = new (std::nothrow) KSample();
  if (!sample) return nullptr;
  sample->mData = new (std::nothrow) WavData{};
  // When the record cannot be allocated, the sample comes back empty and is not registered with
  // the watch.
  if (!sample->mData) return sample;
  try {
    // The result is not checked: PlaySample refuses any sample whose record has 0 frames.
    LoadWavData(sample->mData, name);
  } catch (const std::bad_alloc&) {
    // The file system's path text could not be made: the sample stays empty.
    ReportSoundRefused(name, "not enough memory");
  }
  // This runs whether or not the load succeeded.
  KResourceWatch::Add(name, sample, &ReloadSample);
  return sample;
}

int KSoundSystem::PlaySample(KSample* sample) {
  if (!sample || !sample->mData || sample->mData->frames == 0) return -1;
  return StartEffect(sample->mData);
}

KMusic* KSoundSystem::LoadMusic(const char* name) {
  KMusic* music = new (std::nothrow) KMusic();
  if (!music) return nullptr;
  music->mStream = new (std::nothrow) MusicStream();
  if (!music->mStream) return music;
  try {
    music->mStream->Load(name, MusicDecoderReady());
  } catch (const std::bad_alloc&) {
    ReportSoundRefused(name, "not enough memory");
  }
  KResourceWatch::Add(name, music, &ReloadMusic);
  return music;
}

void KSoundSystem::PlayMusic(KMusic* music, bool loop) {
  if (music) PlayMusicStream(music->mStream, loop);
}

void KSoundSystem::PauseMusic() { PauseMusicStream(); }

void KSoundSystem::ResumeMusic() { ResumeMusicStream(); }
