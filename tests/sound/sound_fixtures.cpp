/*
 * Builds the inputs and measures the outputs for the sound tests. It assembles little-endian
 * RIFF/WAVE files from a WavSpec and makes sine tones as raw values, as WAV, as constant-bitrate
 * MP3 through LAME and as Ogg Vorbis through libvorbisenc. It also decodes MP3 gaplessly with
 * mpg123 as a reference and resamples through the sox command. Frequency and RMS are measured on
 * interleaved stereo at 44100 Hz. The fixture base points the resource root at a fresh temporary
 * folder and drives host audio by hand through Pump.
 */
#include "tests/sound/sound_fixtures.h"

#include <lame/lame.h>
#include <mpg123.h>
#include <vorbis/vorbisenc.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/files/KFileSystem.h"
#include "platform/common/audio/host_audio.h"

namespace {

// Lowest byte first, the order RIFF fields use.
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
  Put16(&format, spec.formatTag);
  Put16(&format, spec.channels);
  Put32(&format, spec.sampleRate);
  // Byte rate is sampleRate * blockAlign, for example 44100 * 4 = 176400.
  Put32(&format, spec.sampleRate * spec.blockAlign);
  Put16(&format, spec.blockAlign);
  Put16(&format, spec.bitsPerSample);
  // Zero-pads, or truncates, the 16 bytes built above to formatBytes. Truncation lets a test make
  // a short fmt chunk.
  format.resize(spec.formatBytes, 0);
  // Offset 24 is where the extensible format layout puts its sub-format GUID; only its first two
  // bytes are set.
  if (spec.formatBytes >= 26) {
    format[24] = static_cast<uint8_t>(spec.subFormat);
    format[25] = static_cast<uint8_t>(spec.subFormat >> 8);
  }

  Bytes body;
  body.insert(body.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(&body, spec.formatBytes);
  Append(&body, format);
  // Extra chunks go between fmt and data.
  Append(&body, spec.extraChunks);
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  // A negative dataSizeField means the real data size. Any other value is written as given, even
  // if it does not match the data.
  Put32(&body, spec.dataSizeField >= 0 ? static_cast<uint32_t>(spec.dataSizeField)
                                       : static_cast<uint32_t>(spec.data.size()));
  Append(&body, spec.data);

  Bytes file = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after its own 8-byte header.
  Put32(&file, static_cast<uint32_t>(body.size()));
  Append(&file, body);
  return file;
}

Bytes Chunk(const char* name, uint32_t size) {
  Bytes b(name, name + 4);
  Put32(&b, size);
  // The body is `size` bytes of 0x55; no pad byte is added.
  b.resize(8 + size, 0x55);
  return b;
}

Bytes Pcm16(const std::vector<int16_t>& values) {
  Bytes b;
  for (int16_t v : values) Put16(&b, static_cast<uint16_t>(v));
  return b;
}

std::vector<int16_t> Sine(double hz, double amplitude, uint32_t rate, size_t frames, int channels) {
  std::vector<int16_t> v;
  v.reserve(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const auto value = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
    // Channel 1 gets the negated value and every other channel the plain one, so stereo makes the
    // right side the left inverted.
    for (int c = 0; c < channels; ++c) v.push_back(c == 1 ? static_cast<int16_t>(-value) : value);
  }
  return v;
}

Bytes ToneWav(const ToneSpec& t) {
  const size_t frames = static_cast<size_t>(std::lround(t.seconds * t.sampleRate));
  WavSpec spec;
  spec.channels = t.channels;
  spec.sampleRate = t.sampleRate;
  spec.bitsPerSample = t.bits;
  // Bytes per frame, for example 2 * 24 / 8 = 6.
  spec.blockAlign = static_cast<uint16_t>(t.channels * t.bits / 8);
  spec.formatTag = t.isFloat ? 3 : 1;
  for (size_t i = 0; i < frames; ++i) {
    const double x = t.amplitude * std::sin(2 * M_PI * t.hz * i / t.sampleRate);
    for (int c = 0; c < t.channels; ++c) {
      const double v = c == 1 ? -x : x;  // the right side is the left one upside down
      if (t.isFloat) {
        // Float samples are the 16-bit range divided by 32768, so a peak of 32768 becomes 1.0.
        const float f = static_cast<float>(v / 32768.0);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        Put32(&spec.data, bits);
      } else if (t.bits == 8) {
        // Eight-bit WAV samples are unsigned, centred on 128, with the 16-bit value scaled down by
        // 256.
        spec.data.push_back(static_cast<uint8_t>(128 + std::lround(v / 256.0)));
      } else if (t.bits == 16) {
        Put16(&spec.data, static_cast<uint16_t>(std::lround(v)));
      } else if (t.bits == 24) {
        // Scaled into 24 bits; the low three bytes of the two's complement value are written.
        const auto w = static_cast<uint32_t>(std::lround(v * 256.0));
        spec.data.insert(spec.data.end(), {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16)});
      } else {
        // Any other width is written as a 32-bit integer scaled up by 65536.
        Put32(&spec.data, static_cast<uint32_t>(std::lround(v * 65536.0)));
      }
    }
  }
  return BuildWav(spec);
}

Bytes EncodeSineMp3(double hz, double amplitude, double seconds, bool stereo, int kbps, uint32_t rate, bool infoFrame) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, static_cast<int>(rate));
  // The input and output rates are equal, so LAME does not resample the tone.
  lame_set_out_samplerate(lame, static_cast<int>(rate));
  lame_set_num_channels(lame, stereo ? 2 : 1);
  lame_set_mode(lame, stereo ? JOINT_STEREO : MONO);
  lame_set_brate(lame, kbps);
  lame_set_VBR(lame, vbr_off);
  lame_set_bWriteVbrTag(lame, infoFrame ? 1 : 0);
  lame_set_quality(lame, 5);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return {};
  }
  // One mono tone is passed as both the left and the right buffer.
  const std::vector<int16_t> samples = Sine(hz, amplitude, rate, static_cast<size_t>(seconds * rate), 1);
  const int frames = static_cast<int>(samples.size());
  // LAME's documented worst-case output size for this many samples.
  Bytes mp3(static_cast<size_t>(1.25 * frames + 7200));
  int size = lame_encode_buffer(lame, samples.data(), samples.data(), frames, mp3.data(), static_cast<int>(mp3.size()));
  if (size >= 0) {
    const int tail = lame_encode_flush(lame, mp3.data() + size, static_cast<int>(mp3.size()) - size);
    // A failed flush turns the whole result into failure.
    size = tail >= 0 ? size + tail : -1;
  }
  // The info frame is written last, over the place kept for it at the start.
  if (size >= 0 && infoFrame) lame_get_lametag_frame(lame, mp3.data(), mp3.size());
  lame_close(lame);
  if (size < 0) return {};
  mp3.resize(size);
  return mp3;
}

Bytes EncodeSineOgg(double hz, double amplitude, double seconds, uint32_t rate, int channels,
                    const std::vector<std::string>& comments, int serial) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, static_cast<long>(rate), 0.4f) != 0) {
    vorbis_info_clear(&info);
    return {};
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const std::string& c : comments) vorbis_comment_add(&comment, c.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  Bytes out;
  ogg_page page;
  auto writePage = [&] {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codePacket);
  while (ogg_stream_flush(&stream, &page)) writePage();

  const std::vector<int16_t> sine = Sine(hz, amplitude, rate, static_cast<size_t>(seconds * rate), 1);
  for (size_t at = 0;; at += 1024) {
    const size_t count = at < sine.size() ? std::min<size_t>(1024, sine.size() - at) : 0;
    float** buffer = vorbis_analysis_buffer(&dsp, 1024);
    for (size_t i = 0; i < count; ++i) {
      // Every channel gets the same value, unlike Sine, which inverts channel 1.
      for (int c = 0; c < channels; ++c) buffer[c][i] = sine[at + i] / 32768.0f;
    }
    // A count of 0 tells libvorbis the input has ended. The loop below drains the last blocks
    // before the break.
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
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

std::vector<int16_t> DecodeMp3Gapless(const Bytes& mp3) {
  std::vector<int16_t> out;
  mpg123_handle* h = mpg123_new(nullptr, nullptr);
  if (!h) return out;
  // Gapless mode trims the encoder delay and padding using the info frame. Forced stereo
  // duplicates mono onto both sides.
  mpg123_param(h, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_GAPLESS, 0);
  mpg123_format_none(h);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  // Allows only 16-bit signed stereo output, at every rate mpg123 knows.
  for (size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(h);
  mpg123_feed(h, mp3.data(), mp3.size());
  int16_t piece[4096];
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(h, reinterpret_cast<unsigned char*>(piece), sizeof piece, &done);
    // `done` counts bytes; halving it gives int16 values.
    out.insert(out.end(), piece, piece + done / 2);
    // Ends on any result other than OK or NEW_FORMAT, for example when the fed data runs out.
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
  }
  mpg123_delete(h);
  return out;
}

std::vector<int16_t> SoxResample(const Bytes& wav, const std::string& folder) {
  // `folder` is joined to the file names directly, so it must end with a separator.
  const std::string in = folder + "sox_in.wav", out = folder + "sox_out.wav";
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return {};
  std::fwrite(wav.data(), 1, wav.size(), f);
  std::fclose(f);
  // Converts to 16 bits at 44100 Hz with sox's very high quality rate setting. Any failure returns
  // an empty vector.
  const std::string command = "sox -q '" + in + "' -b 16 '" + out + "' rate -v 44100";
  if (std::system(command.c_str()) != 0) return {};
  f = std::fopen(out.c_str(), "rb");
  if (!f) return {};
  Bytes file;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + n);
  std::fclose(f);
  // sox writes a plain 44-byte header.
  std::vector<int16_t> values;
  for (size_t i = 44; i + 1 < file.size(); i += 2) values.push_back(static_cast<int16_t>(file[i] | file[i + 1] << 8));
  return values;
}

double MeasureFrequency(const std::vector<int16_t>& stereo, int side) {
  int first = -1, last = -1, crossings = 0;
  // Counts upward zero crossings on one side: a value below 0 followed by one at 0 or above.
  for (size_t i = 1; 2 * i + side < stereo.size(); ++i) {
    if (stereo[2 * (i - 1) + side] < 0 && stereo[2 * i + side] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  // The crossings span crossings - 1 whole cycles. For example, 3 crossings at frames 10 and 98
  // give 44100 * 2 / 88, about 1002 Hz. Fewer than two crossings give 0.
  return 44100.0 * (crossings - 1) / (last - first);
}

double MeasureRms(const std::vector<int16_t>& stereo, int side) {
  double sum = 0;
  size_t n = 0;
  // Takes every other value, starting at `side`. No values gives 0.
  for (size_t i = side; i < stereo.size(); i += 2, ++n) sum += double(stereo[i]) * stereo[i];
  return n ? std::sqrt(sum / n) : 0;
}

TempResources::TempResources() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sound-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in `pattern` itself, and that is the folder the resource root points
  // to.
  const char* made = mkdtemp(pattern.data());
  EXPECT_NE(made, nullptr);
  mRoot = pattern + "/";
  KFileSystem::GetInstance()->SetResourceRoot(mRoot);
}

TempResources::~TempResources() {
  std::error_code ignored;
  // Errors are ignored, so a failed cleanup does not fail the test.
  std::filesystem::remove_all(mRoot, ignored);
}

void TempResources::Write(const std::string& name, const Bytes& bytes) const {
  FILE* f = std::fopen((mRoot + name).c_str(), "wb");
  // ASSERT in a void method returns early when the file cannot be opened or fully written.
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

void SoundSystemTest::SetUp() {
  // Manual host audio is selected before the sound system is created, so output only advances
  // through Pump or direct fills.
  HostAudioUseManual();
  mSound = KSoundSystem::GetInstance();
  ASSERT_NE(mSound, nullptr);
}

// Each test starts with a new sound system.
void SoundSystemTest::TearDown() { KSoundSystem::Destroy(); }

KSample* SoundSystemTest::LoadWav(const std::string& name, const WavSpec& spec) {
  mResources.Write(name, BuildWav(spec));
  return mSound->LoadSample(name.c_str());
}

std::vector<int16_t> SoundSystemTest::Pump(int periods) {
  std::vector<int16_t> out(static_cast<size_t>(periods) * 2 * 1024);
  // Each period is 1024 stereo frames, and every period asked for must be delivered.
  EXPECT_EQ(HostAudioPump(out.data(), periods), periods);
  return out;
}
