// Feeds bytes to the sound loaders the way a game meets them: as a resource
// read through KFileSystem, then played. Samples play through an effect
// channel to their end; music plays through the music channel for a bounded
// number of buffers (looping or not, pausing and resuming on the way), so
// that the frame walk, the decoder, the resampler and the loop all run.
//
// Shared by the fuzz targets and by the test that replays the kept inputs.
// Refused inputs say so on standard error; run the fuzzers with
// -close_fd_mask=2 to keep that quiet.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/sound/KSoundSystem.h"
#include "engine/sound/effect_channels.h"
#include "engine/sound/music_player.h"
#include "fuzz/fuzz_harness.h"
#include "platform/common/audio/host_audio.h"

namespace fuzz {

constexpr int MAX_MUSIC_BUFFERS = 64;  // 1.5 s of sound an input

// The sound system on the manual back end: nothing is mixed unless asked.
// It is stopped at exit, before its channel threads would be torn down
// running.
inline KSoundSystem* Sound() {
  static KSoundSystem* sound = [] {
    HostAudioUseManual();
    KSoundSystem* made = KSoundSystem::GetInstance();
    std::atexit([] { KSoundSystem::Destroy(); });
    return made;
  }();
  return sound;
}

inline void PlaySampleBytes(Scratch& scratch, const uint8_t* data, size_t size) {
  if (scratch.Write("s.wav", data, size).empty()) return;
  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot(scratch.Folder() + "/");
  KSample* sample = Sound()->LoadSample("s.wav");
  files->SetResourceRoot("Res/");
  if (!sample) return;
  std::vector<int16_t> buffer(2 * 1024);
  if (Sound()->PlaySample(sample) == 0) {
    while (EffectChannelBusy(0)) SampleChannelFill(0, buffer.data(), 1024);
  }
  delete sample;
  SampleChannelFill(0, buffer.data(), 1024);  // a fade left by the release
}

inline void PlayMusicBytes(Scratch& scratch, const char* name, const uint8_t* data, size_t size) {
  if (scratch.Write(name, data, size).empty()) return;
  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot(scratch.Folder() + "/");
  KMusic* music = Sound()->LoadMusic(name);
  files->SetResourceRoot("Res/");
  if (!music) return;
  std::vector<int16_t> buffer(2 * 1024);
  Sound()->PlayMusic(music, size % 2 == 1);
  for (int b = 0; b < MAX_MUSIC_BUFFERS; ++b) {
    if (b == 7) Sound()->PauseMusic();
    if (b == 9) Sound()->ResumeMusic();
    MusicChannelFill(buffer.data(), 1024, nullptr);
  }
  delete music;
  MusicChannelFill(buffer.data(), 1024, nullptr);  // the fade of the release
}

}  // namespace fuzz
