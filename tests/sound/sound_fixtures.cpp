#include "tests/sound/sound_fixtures.h"

#include <lame/lame.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/files/KFileSystem.h"
#include "platform/host/audio/host_audio.h"

namespace {

void Put16(Bytes* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

}  // namespace

Bytes BuildWav(const WavSpec& spec) {
  Bytes format;
  Put16(&format, 1);  // PCM
  Put16(&format, spec.channels);
  Put32(&format, spec.sampleRate);
  Put32(&format, spec.sampleRate * spec.blockAlign);
  Put16(&format, spec.blockAlign);
  Put16(&format, spec.bitsPerSample);
  format.resize(spec.formatBytes, 0);

  Bytes body;
  body.insert(body.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(&body, spec.formatBytes);
  Append(&body, format);
  Append(&body, spec.extraChunks);
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  Put32(&body, spec.dataSizeField >= 0 ? static_cast<uint32_t>(spec.dataSizeField)
                                       : static_cast<uint32_t>(spec.data.size()));
  Append(&body, spec.data);

  Bytes file = {'R', 'I', 'F', 'F'};
  Put32(&file, static_cast<uint32_t>(body.size()));
  Append(&file, body);
  return file;
}

Bytes Chunk(const char* name, uint32_t size) {
  Bytes b(name, name + 4);
  Put32(&b, size);
  b.resize(8 + size, 0x55);
  return b;
}

Bytes Pcm16(const std::vector<int16_t>& values) {
  Bytes b;
  for (int16_t v : values) Put16(&b, static_cast<uint16_t>(v));
  return b;
}

Bytes EncodeSineMp3(double hz, double amplitude, double seconds, bool stereo, int kbps) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, 44100);
  lame_set_out_samplerate(lame, 44100);
  lame_set_num_channels(lame, stereo ? 2 : 1);
  lame_set_mode(lame, stereo ? JOINT_STEREO : MONO);
  lame_set_brate(lame, kbps);
  lame_set_VBR(lame, vbr_off);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_quality(lame, 5);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return {};
  }
  const int frames = static_cast<int>(seconds * 44100);
  std::vector<short> samples(frames);
  for (int i = 0; i < frames; ++i) {
    samples[i] = static_cast<short>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / 44100.0)));
  }
  Bytes mp3(static_cast<size_t>(1.25 * frames + 7200));
  int size = lame_encode_buffer(lame, samples.data(), samples.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
  if (size >= 0) {
    const int tail = lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    size = tail >= 0 ? size + tail : -1;
  }
  lame_close(lame);
  if (size < 0) return {};
  mp3.resize(size);
  return mp3;
}

double MeasureFrequency(const std::vector<int16_t>& stereo, int side) {
  int first = -1, last = -1, crossings = 0;
  for (size_t i = 1; 2 * i + side < stereo.size(); ++i) {
    if (stereo[2 * (i - 1) + side] < 0 && stereo[2 * i + side] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return 44100.0 * (crossings - 1) / (last - first);
}

double MeasureRms(const std::vector<int16_t>& stereo, int side) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = side; i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / n) : 0;
}

TempResources::TempResources() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sound-test-XXXXXX").string();
  const char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  mRoot = pattern + "/";
  KFileSystem::GetInstance()->SetResourceRoot(mRoot);
}

TempResources::~TempResources() {
  std::error_code ignored;
  std::filesystem::remove_all(mRoot, ignored);
}

void TempResources::Write(const std::string& name, const Bytes& bytes) const {
  FILE* f = std::fopen((mRoot + name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

void SoundSystemTest::SetUp() {
  HostAudioUseManual();
  mSound = KSoundSystem::GetInstance();
  ASSERT_NE(mSound, nullptr);
}

void SoundSystemTest::TearDown() { KSoundSystem::Destroy(); }

KSample* SoundSystemTest::LoadWav(const std::string& name, const WavSpec& spec) {
  mResources.Write(name, BuildWav(spec));
  return mSound->LoadSample(name.c_str());
}

std::vector<int16_t> SoundSystemTest::Pump(int periods) {
  std::vector<int16_t> out(static_cast<size_t>(periods) * 2 * 1024);
  EXPECT_EQ(HostAudioPump(out.data(), periods), periods);
  return out;
}
