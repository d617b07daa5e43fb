// sound_bench: what sound costs the handheld's budget, measured on this
// machine in one run.
//
//   effect fills   the three effect channels playing a 48 kHz stereo, a
//                  22.05 kHz mono and a 44.1 kHz stereo sample together (all
//                  converted when loaded); goal: under 0.5% of one core. Also
//                  the loading (with its conversion) of a 10 s 48 kHz stereo
//                  sample and the heap it takes.
//   music          10 s of MP3 (44.1, 48 and 22.05 kHz) and Ogg Vorbis, made
//                  with libmp3lame and libvorbisenc, through the music
//                  channel's fill (decode, convert, copy out); goal: at least
//                  500 x real time
//   latency        PlaySample to the speaker with the sound-device back end
//                  (SDL's dummy driver stands in for a device, paced the same
//                  way): the wait until a channel fills the effect's first
//                  buffer, measured, plus the device's buffer; goal: under 50 ms
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>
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
#include "engine/sound/music_player.h"
#include "engine/sound/wav_sample.h"
#include "platform/audio.h"
#include "platform/heap.h"
#include "platform/common/audio/host_audio.h"

namespace {

using Clock = std::chrono::steady_clock;
// One 1024-frame buffer at 44.1 kHz lasts about 23.2 ms. Fill times are divided by this to get a
// share of a core or a multiple of real time.
constexpr double BUFFER_SECONDS = 1024.0 / 44100.0;
constexpr double GOAL_CORE_PERCENT = 0.5;
constexpr double GOAL_REAL_TIME = 500.0;
constexpr double GOAL_LATENCY_MS = 50.0;

// Nanoseconds per call of fn: the best of five rounds of at least 0.1 s.
template <typename Fn>
double NanosPerCall(Fn fn) {
  // Calls are batched 64 at a time between clock reads so that the clock's cost is spread thin.
  // Keeping the fastest round discards rounds slowed by other work on the machine.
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

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  // If the file cannot be opened, nothing is written and the later load by that name is what
  // fails.
  if (!file) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Writes the low byte first: WAV fields are little-endian.
void Put16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}

// A 16-bit PCM WAV file of two sines (440 Hz left, 660 Hz right).
std::vector<uint8_t> ToneWav(uint32_t rate, uint16_t channels, double seconds) {
  const uint32_t frames = static_cast<uint32_t>(seconds * rate);
  // A 10 s 48 kHz stereo file has 480,000 frames, giving 1,920,000 data bytes. The RIFF size below
  // adds the 36 header bytes that follow it.
  const uint32_t dataBytes = frames * channels * 2;
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  Put32(&wav, 36 + dataBytes);
  for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
  Put32(&wav, 16);
  // Format tag 1 (plain PCM), then channel count, rate, bytes per second and bytes per frame.
  Put16(&wav, 1);
  Put16(&wav, channels);
  Put32(&wav, rate);
  Put32(&wav, rate * channels * 2);
  Put16(&wav, static_cast<uint16_t>(channels * 2));
  Put16(&wav, 16);
  for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
  Put32(&wav, dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      // Amplitude 12000 leaves headroom below 32767. A mono file gets only the 440 Hz channel.
      Put16(&wav, static_cast<uint16_t>(static_cast<int16_t>(12000 * std::sin(2 * M_PI * (c ? 660 : 440) * i / rate))));
    }
  }
  return wav;
}

double BenchEffects(const std::string& root, double* loadMs, size_t* sampleBytes) {
  std::printf("Effect channels: three samples converted when loaded, then copied buffer by buffer\n");
  WriteFile(root + "s48.wav", ToneWav(48000, 2, 10));
  WriteFile(root + "s22.wav", ToneWav(22050, 1, 10));
  WriteFile(root + "s44.wav", ToneWav(44100, 2, 10));
  KSoundSystem* sound = KSoundSystem::GetInstance();
  const size_t before = HeapBytesInUse();
  const auto start = Clock::now();
  // The load time and heap growth are measured around the 48 kHz sample only. The other two are
  // loaded outside the measurement.
  KSample* s48 = sound->LoadSample("s48.wav");
  *loadMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  *sampleBytes = HeapBytesInUse() - before;
  KSample* s22 = sound->LoadSample("s22.wav");
  KSample* s44 = sound->LoadSample("s44.wav");
  std::vector<int16_t> out(2048);
  const double ns = NanosPerCall([&] {
    for (int c = 0; c < 3; ++c) {
      // An effect that has finished is restarted, so every timed fill copies from a playing
      // sample.
      if (!EffectChannelBusy(c)) StartEffect(c == 0 ? s48->mData : c == 1 ? s22->mData : s44->mData);
      SampleChannelFill(c, out.data(), 1024);
      // The empty asm statement makes the buffer's contents count as used, so the compiler cannot
      // drop the fills.
      asm volatile("" ::"r"(out.data()) : "memory");
    }
  });
  // Time per round of three fills over one buffer's duration. For example, 1000 ns gives 1e-6 /
  // 0.0232 * 100 ≈ 0.0043%.
  const double percent = ns * 1e-9 / BUFFER_SECONDS * 100;
  std::printf("  three channels, one buffer each: %.0f ns, %.4f%% of one core\n", ns, percent);
  std::printf("  loading a 10 s 48 kHz 16-bit stereo WAV (1.92 MB of data): %.1f ms, %.2f MB of heap kept\n", *loadMs,
              *sampleBytes / 1e6);
  delete s48;
  delete s22;
  delete s44;
  return percent;
}

std::vector<uint8_t> EncodeMp3(double seconds, int rate) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_num_channels(lame, 2);
  // 128 kbit/s at 32 kHz and above, 64 kbit/s below, matching the case labels in BenchMusic.
  lame_set_brate(lame, rate >= 32000 ? 128 : 64);
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  const int frames = static_cast<int>(seconds * rate);
  std::vector<short> left(frames), right(frames);
  for (int i = 0; i < frames; ++i) {
    left[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 440 * i / rate));
    right[i] = static_cast<short>(12000 * std::sin(2 * M_PI * 660 * i / rate));
  }
  // frames * 1.25 + 7200 is LAME's stated worst-case output size. lame_encode_flush writes into
  // whatever room is left after the first pass.
  std::vector<uint8_t> mp3(frames + frames / 4 + 7200);
  int size = lame_encode_buffer(lame, left.data(), right.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
  size += lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
  lame_close(lame);
  mp3.resize(size);
  return mp3;
}

std::vector<uint8_t> EncodeOgg(double seconds, int rate) {
  vorbis_info info;
  vorbis_info_init(&info);
  // VBR quality 0.4 is the "q4" in BenchMusic's labels.
  vorbis_encode_init_vbr(&info, 2, rate, 0.4f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  std::vector<uint8_t> out;
  ogg_page page;
  auto writePage = [&] {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&dsp, &comment, &h0, &h1, &h2);
  ogg_stream_packetin(&stream, &h0);
  ogg_stream_packetin(&stream, &h1);
  ogg_stream_packetin(&stream, &h2);
  while (ogg_stream_flush(&stream, &page)) writePage();
  const int frames = static_cast<int>(seconds * rate);
  for (int at = 0;; at += 1024) {
    // Once at passes the end, count becomes 0. vorbis_analysis_wrote(0) then marks the end of the
    // stream so the last blocks come out, and the loop breaks afterwards.
    const int count = std::max(0, std::min(1024, frames - at));
    float** buffer = vorbis_analysis_buffer(&dsp, 1024);
    for (int i = 0; i < count; ++i) {
      buffer[0][i] = 0.37f * static_cast<float>(std::sin(2 * M_PI * 440 * (at + i) / rate));
      buffer[1][i] = 0.37f * static_cast<float>(std::sin(2 * M_PI * 660 * (at + i) / rate));
    }
    vorbis_analysis_wrote(&dsp, count);
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page)) writePage();
      }
    }
    if (count == 0) break;
  }
  while (ogg_stream_flush(&stream, &page)) writePage();
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// Real time over the time the music channel's fill takes for the whole file,
// looped, 1024 frames a call.
double MusicRealTime(const std::string& root, const char* name, const std::vector<uint8_t>& file) {
  WriteFile(root + name, file);
  KSoundSystem* sound = KSoundSystem::GetInstance();
  KMusic* music = sound->LoadMusic(name);
  // Looping keeps the music playing for as long as NanosPerCall keeps filling.
  sound->PlayMusic(music, true);
  std::vector<int16_t> buffer(2048);
  const double fillNs = NanosPerCall([&] { MusicChannelFill(buffer.data(), 1024, nullptr); });
  delete music;
  // For example, a 20 µs fill gives 0.0232 / 2e-5 ≈ 1161 times real time.
  return BUFFER_SECONDS / (fillNs * 1e-9);
}

double BenchMusic(const std::string& root) {
  std::printf("\nMusic through the music channel's fill, 10 s stereo (decode, convert to 44100 Hz, copy out)\n");
  struct Case {
    const char* label;
    const char* name;
    std::vector<uint8_t> file;
    bool goal;  // the decoding goal applies (no conversion of rate)
  };
  // All five files are encoded here, before any timing starts.
  const Case cases[] = {
      {"MP3 44.1 kHz 128 kbit/s", "m44.mp3", EncodeMp3(10, 44100), true},
      {"Ogg Vorbis 44.1 kHz q4", "v44.ogg", EncodeOgg(10, 44100), true},
      {"MP3 48 kHz 128 kbit/s", "m48.mp3", EncodeMp3(10, 48000), false},
      {"MP3 22.05 kHz 64 kbit/s", "m22.mp3", EncodeMp3(10, 22050), false},
      {"Ogg Vorbis 48 kHz q4", "v48.ogg", EncodeOgg(10, 48000), false},
  };
  double worst = 1e30;
  for (const Case& c : cases) {
    const double realTime = MusicRealTime(root, c.name, c.file);
    std::printf("  %-26s %8.0f x real time%s\n", c.label, realTime, c.goal ? "" : " (with rate conversion)");
    // Only the 44.1 kHz cases, which need no rate conversion, set the result; the minimum over
    // them is returned.
    if (c.goal) worst = std::min(worst, realTime);
  }
  return worst;
}

// Channel 0's fill, timed: the engine's effect fill with the moment it first
// finds the effect playing.
std::mutex gLatencyLock;
std::condition_variable gLatencyFilled;
Clock::time_point gFirstFill;
// Set under gLatencyLock by the measuring thread just before PlaySample and cleared by the audio
// callback. It stamps only the first fill after each start.
bool gWaiting = false;

void TimedEffectFill(void* buffer, unsigned frames, void*) {
  // Busy is read before the fill, so a fill that plays the whole short click and ends it still
  // counts.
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
  // Tearing the sound system down lets it start again on the device back end chosen below.
  KSoundSystem::Destroy();
  // The last argument 0 keeps any driver already set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  if (!HostAudioUseDevice()) {
    std::printf("  no sound device opens\n");
    return 0;
  }
  KSoundSystem* sound = KSoundSystem::GetInstance();
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                              1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a',
                              0x10, 0, 0, 0};
  // 16 bytes of constant sample data follow the header, keeping the click shorter than one buffer.
  wav.resize(wav.size() + 16, 0x40);
  FILE* file = std::fopen((root + "click.wav").c_str(), "wb");
  std::fwrite(wav.data(), 1, wav.size(), file);
  std::fclose(file);
  KSample* click = sound->LoadSample("click.wav");
  // Channel 0 now fills through TimedEffectFill, which stamps the time of the first fill.
  pspAudioSetChannelCallback(0, TimedEffectFill, nullptr);

  // The fixed seed gives the same sequence of start delays on every run.
  std::mt19937 random(3);
  std::vector<double> waits;
  for (int i = 0; i < 40; ++i) {
    // Start at a random moment within a period, once the last click is over.
    while (EffectChannelBusy(0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The delay of 0 to 22.999 ms spreads the starts across one buffer period.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 23000));
    // The lock is held through PlaySample until wait_for releases it. The callback therefore
    // cannot clear gWaiting and stamp a time before played is read.
    std::unique_lock<std::mutex> held(gLatencyLock);
    gWaiting = true;
    const auto played = Clock::now();
    // If a start fails, or no fill comes within 2 s, sampling stops with fewer than 40 waits. If
    // none were taken, 0 is returned.
    if (sound->PlaySample(click) != 0) break;
    if (!gLatencyFilled.wait_for(held, std::chrono::seconds(2), [] { return !gWaiting; })) break;
    waits.push_back(std::chrono::duration<double, std::milli>(gFirstFill - played).count());
  }
  delete click;
  KSoundSystem::Destroy();
  // Read before HostAudioUseNull, at 44.1 kHz.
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
  // One buffer period (23.2 ms) plus the device's buffer: the longest wait possible if the next
  // fill always picks up the start.
  const double bound = 1000.0 * 1024 / 44100 + deviceMs;
  std::printf("  wait for the channel's fill (%zu starts): mean %.1f ms, longest %.1f ms\n", waits.size(),
              sum / waits.size(), longest);
  std::printf("  then the device's buffer: %.1f ms\n", deviceMs);
  std::printf("  PlaySample to speaker: mean %.1f ms, at most %.1f ms by construction (one period + the device buffer),\n"
              "  plus the system's own output latency\n",
              sum / waits.size() + deviceMs, bound);
  // The reported latency is never below the period bound, even when every measured wait was short.
  return std::max(longest + deviceMs, bound);
}

}  // namespace

int main() {
  // The process id in the name keeps two runs apart. The trailing slash on the root lets file
  // names be appended directly.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("sound_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  KFileSystem::GetInstance()->SetResourceRoot(root.string() + "/");
  HostAudioUseManual();

  double loadMs = 0;
  size_t sampleBytes = 0;
  // The order matters: effects and music run on the manual back end, then BenchLatency switches to
  // the device and leaves the null back end in place.
  const double corePercent = BenchEffects(root.string() + "/", &loadMs, &sampleBytes);
  const double realTime = BenchMusic(root.string() + "/");
  const double latencyMs = BenchLatency(root.string() + "/");
  KSoundSystem::Destroy();
  std::filesystem::remove_all(root);

  std::printf("\nGoals\n");
  std::printf("  three effect channels (48, 22.05 and 44.1 kHz samples): %.4f%% of one core (goal < %.1f%%): %s\n",
              corePercent, GOAL_CORE_PERCENT, corePercent < GOAL_CORE_PERCENT ? "met" : "MISSED");
  std::printf("  MP3 and Vorbis decoding: %.0f x real time at the slower (goal >= %.0f x): %s\n", realTime,
              GOAL_REAL_TIME, realTime >= GOAL_REAL_TIME ? "met" : "MISSED");
  std::printf("  a loaded 10 s 48 kHz stereo sample takes %.2f MB of the heap (loaded in %.0f ms)\n", sampleBytes / 1e6,
              loadMs);
  std::printf("  latency: at most %.1f ms (goal < %.0f ms): %s\n", latencyMs, GOAL_LATENCY_MS,
              latencyMs > 0 && latencyMs < GOAL_LATENCY_MS ? "met" : "MISSED");
  return 0;
}
