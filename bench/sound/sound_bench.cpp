// sound_bench: what sound costs the handheld's budget, measured on this
// machine in one run.
//
//   effect fills   one 1024-frame buffer of each sample format converted by
//                  an effect channel (peer: a plain copy of 4096 bytes); goal:
//                  the three effect channels together under 1% of one core
//   MP3 decoding   a 10 s stereo 128 kbit/s sine made with libmp3lame, through
//                  the codec calls alone and through the music channel's fill
//                  (decode, ring, copy out); goal: at least 200 x real time
//   latency        PlaySample to the speaker with the sound-device back end
//                  (SDL's dummy driver stands in for a device, paced the same
//                  way): the wait until a channel fills the effect's first
//                  buffer, measured, plus the device's buffer; goal: under 50 ms
#include <lame/lame.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/sound/KSoundSystem.h"
#include "engine/sound/effect_channels.h"
#include "engine/sound/mp3_stream.h"
#include "engine/sound/music_player.h"
#include "engine/sound/wav_sample.h"
#include "platform/audio.h"
#include "platform/codec.h"
#include "platform/host/audio/host_audio.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double BUFFER_SECONDS = 1024.0 / 44100.0;
constexpr double GOAL_CORE_PERCENT = 1.0;
constexpr double GOAL_REAL_TIME = 200.0;
constexpr double GOAL_LATENCY_MS = 50.0;

// Nanoseconds per call of fn: the best of five rounds of at least 0.1 s.
template <typename Fn>
double NanosPerCall(Fn fn) {
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    long calls = 0;
    const auto start = Clock::now();
    auto now = start;
    do {
      for (int i = 0; i < 64; ++i) fn();
      calls += 64;
      now = Clock::now();
    } while (now - start < std::chrono::milliseconds(100));
    best = std::min(best, std::chrono::duration<double, std::nano>(now - start).count() / calls);
  }
  return best;
}

struct Format {
  const char* name;
  uint16_t channels, bytesPerSample;
  uint32_t rate;
};

WavData MakeWav(const Format& f, std::vector<uint8_t>* data) {
  WavData wav{};
  std::strcpy(wav.name, f.name);
  wav.channels = f.channels;
  wav.bytesPerSample = f.bytesPerSample;
  wav.sampleRate = f.rate;
  wav.step = static_cast<int8_t>(44100 / f.rate);
  wav.bytesPerBuffer = ((4096 / wav.step * f.channels) / 2 * f.bytesPerSample) / 2;
  data->resize(1 << 20);
  std::mt19937 random(7);
  for (uint8_t& b : *data) b = static_cast<uint8_t>(random());
  wav.data = data->data();
  wav.dataSize = static_cast<uint32_t>(data->size());
  return wav;
}

double BenchEffectFills() {
  std::printf("Effect channel fill, one 1024-frame buffer (peer: memcpy of 4096 bytes)\n");
  std::vector<uint8_t> source(4096, 1), target(4096);
  const double copyNs = NanosPerCall([&] {
    std::memcpy(target.data(), source.data(), 4096);
    asm volatile("" ::"r"(target.data()) : "memory");
  });
  std::printf("  %-24s %10s %10s %14s\n", "format", "ns/buffer", "x memcpy", "3 ch, % core");
  const Format formats[] = {
      {"16-bit stereo 44100 Hz", 2, 2, 44100}, {"16-bit mono 22050 Hz", 1, 2, 22050},
      {"8-bit stereo 22050 Hz", 2, 1, 22050},  {"8-bit mono 11025 Hz", 1, 1, 11025},
      {"16-bit stereo 14700 Hz", 2, 2, 14700},
  };
  double worst = 0;
  for (const Format& f : formats) {
    std::vector<uint8_t> data;
    const WavData wav = MakeWav(f, &data);
    std::vector<int16_t> out(2048);
    uint32_t position = 0;
    const double ns = NanosPerCall([&] {
      std::memset(out.data(), 0, 4096);
      if (!ConvertWavBuffer(wav, &position, out.data(), 1024)) position = 0;
      asm volatile("" ::"r"(out.data()) : "memory");
    });
    const double percent = 3 * ns * 1e-9 / BUFFER_SECONDS * 100;
    worst = std::max(worst, percent);
    std::printf("  %-24s %10.0f %10.1f %14.4f\n", f.name, ns, ns / copyNs, percent);
  }
  return worst;
}

std::vector<uint8_t> EncodeSine(double seconds) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 128);
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  const int frames = static_cast<int>(seconds * 44100);
  std::vector<short> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    right[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 660 * i / 44100.0));
  }
  std::vector<uint8_t> mp3(frames + frames / 4 + 7200);
  int size = lame_encode_buffer(lame, left.data(), right.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
  size += lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
  lame_close(lame);
  mp3.resize(size);
  return mp3;
}

double BenchMp3(const std::string& root) {
  std::printf("\nMP3 decoding, 10 s stereo 128 kbit/s\n");
  const std::vector<uint8_t> mp3 = EncodeSine(10.0);
  FILE* file = std::fopen((root + "music.mp3").c_str(), "wb");
  std::fwrite(mp3.data(), 1, mp3.size(), file);
  std::fclose(file);

  KSoundSystem* sound = KSoundSystem::GetInstance();
  KMusic* music = sound->LoadMusic("music.mp3");
  if (!music->mStream->loaded) {
    std::printf("  the decoder is not available\n");
    delete music;
    return 0;
  }
  // The codec alone: every frame of the file in turn, through its own block.
  alignas(64) SceAudiocodecWord block[SCE_AUDIOCODEC_BLOCK_WORDS] = {};
  sceAudiocodecCheckNeedMem(block, SCE_AUDIOCODEC_MP3);
  sceAudiocodecGetEDRAM(block, SCE_AUDIOCODEC_MP3);
  sceAudiocodecInit(block, SCE_AUDIOCODEC_MP3);
  alignas(64) int16_t out[2304];
  size_t at = 0;
  const double frameNs = NanosPerCall([&] {
    const int length = Mp3FrameLength(mp3[at] << 24 | mp3[at + 1] << 16 | mp3[at + 2] << 8 | mp3[at + 3], 44100);
    block[SCE_AUDIOCODEC_WORD_INPUT] = reinterpret_cast<SceAudiocodecWord>(mp3.data() + at);
    block[SCE_AUDIOCODEC_WORD_INPUT_BYTES] = block[SCE_AUDIOCODEC_WORD_FRAME_BYTES] = length;
    block[SCE_AUDIOCODEC_WORD_OUTPUT] = reinterpret_cast<SceAudiocodecWord>(out);
    block[SCE_AUDIOCODEC_WORD_OUTPUT_BYTES] = sizeof out;
    sceAudiocodecDecode(block, SCE_AUDIOCODEC_MP3);
    at += length;
    if (at + 4 > mp3.size() || Mp3FrameLength(mp3[at] << 24 | mp3[at + 1] << 16 | mp3[at + 2] << 8 | mp3[at + 3], 44100) <= 0 ||
        at + 1045 > mp3.size()) {
      at = 0;
    }
  });
  sceAudiocodecReleaseEDRAM(block);
  const double codecRealTime = (1152.0 / 44100.0) / (frameNs * 1e-9);
  std::printf("  codec calls alone:        %8.1f us/frame  %7.0f x real time\n", frameNs / 1000, codecRealTime);

  // The music channel: 1024 frames per call, a frame decoded about every call.
  sound->PlayMusic(music, true);
  std::vector<int16_t> buffer(2048);
  const double fillNs = NanosPerCall([&] { MusicChannelFill(buffer.data(), 1024, nullptr); });
  const double fillRealTime = BUFFER_SECONDS / (fillNs * 1e-9);
  std::printf("  music channel fill:       %8.1f us/buffer %7.0f x real time\n", fillNs / 1000, fillRealTime);
  delete music;
  return std::min(codecRealTime, fillRealTime);
}

// Channel 0's fill, timed: the engine's effect fill with the moment it first
// finds the effect playing.
std::mutex gLatencyLock;
std::condition_variable gLatencyFilled;
Clock::time_point gFirstFill;
bool gWaiting = false;

void TimedEffectFill(void* buffer, unsigned frames, void*) {
  const bool busy = EffectChannelBusy(0);
  SampleChannelFill(0, buffer, frames);
  if (!busy) return;
  std::lock_guard<std::mutex> held(gLatencyLock);
  if (!gWaiting) return;
  gWaiting = false;
  gFirstFill = Clock::now();
  gLatencyFilled.notify_all();
}

double BenchLatency(const std::string& root) {
  std::printf("\nLatency from PlaySample to the speaker, sound-device back end\n");
  KSoundSystem::Destroy();
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!HostAudioUseDevice()) {
    std::printf("  no sound device opens\n");
    return 0;
  }
  KSoundSystem* sound = KSoundSystem::GetInstance();
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a',
                              0x10, 0, 0, 0};
  wav.resize(wav.size() + 16, 0x40);
  FILE* file = std::fopen((root + "click.wav").c_str(), "wb");
  std::fwrite(wav.data(), 1, wav.size(), file);
  std::fclose(file);
  KSample* click = sound->LoadSample("click.wav");
  pspAudioSetChannelCallback(0, TimedEffectFill, nullptr);

  std::mt19937 random(3);
  std::vector<double> waits;
  for (int i = 0; i < 40; ++i) {
    // Start at a random moment within a period, once the last click is over.
    while (EffectChannelBusy(0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 23000));
    std::unique_lock<std::mutex> held(gLatencyLock);
    gWaiting = true;
    const auto played = Clock::now();
    if (sound->PlaySample(click) != 0) break;
    if (!gLatencyFilled.wait_for(held, std::chrono::seconds(2), [] { return !gWaiting; })) break;
    waits.push_back(std::chrono::duration<double, std::milli>(gFirstFill - played).count());
  }
  delete click;
  KSoundSystem::Destroy();
  const double deviceMs = 1000.0 * HostAudioDeviceBufferFrames() / 44100.0;
  HostAudioUseNull();
  if (waits.empty()) {
    std::printf("  the device did not ask for sound\n");
    return 0;
  }
  double sum = 0, longest = 0;
  for (double w : waits) {
    sum += w;
    longest = std::max(longest, w);
  }
  const double bound = 1000.0 * 1024 / 44100 + deviceMs;
  std::printf("  wait for the channel's fill (%zu starts): mean %.1f ms, longest %.1f ms\n", waits.size(),
              sum / waits.size(), longest);
  std::printf("  then the device's buffer: %.1f ms\n", deviceMs);
  std::printf("  PlaySample to speaker: mean %.1f ms, at most %.1f ms by construction (one period + the device buffer),\n"
              "  plus the system's own output latency\n",
              sum / waits.size() + deviceMs, bound);
  return std::max(longest + deviceMs, bound);
}

}  // namespace

int main() {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("sound_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  KFileSystem::GetInstance()->SetResourceRoot(root.string() + "/");
  HostAudioUseManual();

  const double corePercent = BenchEffectFills();
  const double realTime = BenchMp3(root.string() + "/");
  const double latencyMs = BenchLatency(root.string() + "/");
  KSoundSystem::Destroy();
  std::filesystem::remove_all(root);

  std::printf("\nGoals\n");
  std::printf("  three effect channels, worst format: %.4f%% of one core (goal < %.0f%%): %s\n", corePercent,
              GOAL_CORE_PERCENT, corePercent < GOAL_CORE_PERCENT ? "met" : "MISSED");
  std::printf("  MP3 decoding: %.0f x real time (goal >= %.0f x): %s\n", realTime, GOAL_REAL_TIME,
              realTime >= GOAL_REAL_TIME ? "met" : "MISSED");
  std::printf("  latency: at most %.1f ms (goal < %.0f ms): %s\n", latencyMs, GOAL_LATENCY_MS,
              latencyMs > 0 && latencyMs < GOAL_LATENCY_MS ? "met" : "MISSED");
  return 0;
}
