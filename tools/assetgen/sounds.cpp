#include "tools/assetgen/sounds.h"

#include <cmath>
#include <cstdio>

namespace assetgen {

namespace {

constexpr double TWO_PI = 6.283185307179586;

// Attack, hold and a cosine release, in seconds.
double Envelope(double t, double attack, double releaseStart, double end) {
  if (t < attack) return t / attack;
  if (t < releaseStart) return 1.0;
  if (t >= end) return 0.0;
  return 0.5 + 0.5 * std::cos((t - releaseStart) / (end - releaseStart) * TWO_PI * 0.5);
}

// A pitch glide from f0 to f1 (exponential), with a vibrato, and a timbre
// of a few harmonics.
Sound Glide(int rate, int bits, double seconds, double f0, double f1, double vibratoHz,
            double vibratoDepth, const double* harmonics, int harmonicCount, double level,
            double attack, double release, double decayTo) {
  Sound s;
  s.sampleRate = rate;
  s.bitsPerSample = bits;
  int count = static_cast<int>(seconds * rate);
  count += count % 2;  // an even count keeps an 8-bit data chunk free of a pad byte
  s.pcm.resize(count);
  double phase = 0.0;
  double norm = 0.0;
  for (int h = 0; h < harmonicCount; h++) norm += std::fabs(harmonics[h]);
  for (int i = 0; i < count; i++) {
    const double t = static_cast<double>(i) / rate;
    const double u = t / seconds;
    const double f = f0 * std::pow(f1 / f0, u) * (1.0 + vibratoDepth * std::sin(TWO_PI * vibratoHz * t));
    phase += TWO_PI * f / rate;
    double v = 0.0;
    for (int h = 0; h < harmonicCount; h++) v += harmonics[h] * std::sin(phase * (h + 1));
    const double fade = 1.0 + (decayTo - 1.0) * u;
    s.pcm[i] = static_cast<float>(level * fade * v / norm * Envelope(t, attack, seconds - release, seconds));
  }
  return s;
}

void Put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

// Levels leave room for the three effect channels sounding together: the
// hardware adds them and saturates.
Sound MakeBounce() {
  // Bright: the fundamental with a strong octave and a little twelfth.
  static const double harmonics[] = {1.0, 0.38, 0.14, 0.05};
  return Glide(22050, 16, 0.30, 340.0, 1020.0, 16.0, 0.035, harmonics, 4, 0.41, 0.006, 0.09, 0.8);
}

Sound MakeLoss() {
  // Hollow and soft: odd harmonics only, like a muted horn, sliding down with a slow wobble.
  static const double harmonics[] = {1.0, 0.0, 0.30, 0.0, 0.10};
  return Glide(11025, 8, 0.46, 520.0, 150.0, 6.5, 0.05, harmonics, 5, 0.48, 0.012, 0.12, 0.7);
}

bool WriteWav(const std::string& path, const Sound& sound, std::string* error) {
  const int bytesPerSample = sound.bitsPerSample / 8;
  const uint32_t dataSize = static_cast<uint32_t>(sound.pcm.size()) * bytesPerSample;
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  Put32(out, 36 + dataSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, sound.sampleRate);
  Put32(out, sound.sampleRate * bytesPerSample);
  Put16(out, bytesPerSample);
  Put16(out, sound.bitsPerSample);
  PutTag(out, "data");
  Put32(out, dataSize);
  for (float v : sound.pcm) {
    const double clamped = v < -1.0f ? -1.0 : (v > 1.0f ? 1.0 : v);
    if (bytesPerSample == 1) {
      out.push_back(static_cast<uint8_t>(128 + std::lround(clamped * 127.0)));
    } else {
      Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamped * 32767.0))));
    }
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (std::fclose(file) != 0 || !written) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace assetgen
