// make_music: synthesizes a short looping tune and encodes it as an MP3
// (MPEG-1 Layer III, 44100 Hz stereo, 128 kbit/s constant bit rate, no tags),
// the kind of stream the engine's music player expects.
//
//   make_music OUT.mp3
#include <lame/lame.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr float TEMPO = 112.0f;  // beats per minute
constexpr float PI = 3.14159265f;

float NoteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// A plucked tone: a few harmonics under a quick attack and exponential decay.
void Pluck(std::vector<float>& left, std::vector<float>& right, float startBeat, float beats,
           int midi, float gain, float pan, float decay) {
  const float beatSeconds = 60.0f / TEMPO;
  const int start = int(startBeat * beatSeconds * RATE);
  const int length = int(beats * beatSeconds * RATE);
  const float hz = NoteHz(midi);
  for (int i = 0; i < length && start + i < int(left.size()); i++) {
    const float t = float(i) / RATE;
    const float attack = std::fmin(1.0f, t * 200.0f);
    const float release = std::fmin(1.0f, float(length - i) / (0.01f * RATE));
    const float envelope = attack * release * std::exp(-t * decay);
    const float wave = std::sin(2 * PI * hz * t) + 0.35f * std::sin(4 * PI * hz * t) +
                       0.12f * std::sin(6 * PI * hz * t);
    const float s = wave * envelope * gain;
    left[start + i] += s * (1.0f - pan);
    right[start + i] += s * pan;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_music OUT.mp3\n");
    return 2;
  }
  // Four bars of 4/4 over I - vi - IV - V in C major.
  const int bars = 4;
  const float beatSeconds = 60.0f / TEMPO;
  const size_t frames = size_t(bars * 4 * beatSeconds * RATE);
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);

  const int roots[bars] = {48, 45, 41, 43};  // C3, A2, F2, G2
  const int chords[bars][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
  // Melody: (beat, length in beats, midi note) per bar, pentatonic over the chords.
  struct Note {
    float beat, length;
    int midi;
  };
  const Note melody[] = {
      {0, 1, 72}, {1, 0.5f, 76}, {1.5f, 0.5f, 79}, {2, 1, 76}, {3, 1, 74},
      {4, 1.5f, 72}, {5.5f, 0.5f, 69}, {6, 1, 72}, {7, 1, 76},
      {8, 1, 77}, {9, 0.5f, 76}, {9.5f, 0.5f, 74}, {10, 1, 72}, {11, 1, 69},
      {12, 1, 71}, {13, 1, 74}, {14, 1.5f, 79}, {15.5f, 0.5f, 74},
  };
  for (int bar = 0; bar < bars; bar++) {
    for (int beat = 0; beat < 4; beat++) {
      const float at = float(bar * 4 + beat);
      Pluck(left, right, at, 1.0f, roots[bar] - (beat % 2 ? 0 : 12) + 12, 0.28f, 0.45f, 3.0f);
      for (int k = 0; k < 3; k++) {
        Pluck(left, right, at + 0.5f, 0.5f, chords[bar][k], 0.07f, 0.3f + 0.2f * k, 6.0f);
      }
    }
  }
  for (const Note& n : melody) Pluck(left, right, n.beat, n.length, n.midi, 0.22f, 0.6f, 2.2f);

  std::vector<short> pcmLeft(frames), pcmRight(frames);
  for (size_t i = 0; i < frames; i++) {
    pcmLeft[i] = short(std::lround(std::tanh(left[i]) * 26000.0f));
    pcmRight[i] = short(std::lround(std::tanh(right[i]) * 26000.0f));
  }

  lame_global_flags* lame = lame_init();
  if (!lame) return 1;
  lame_set_in_samplerate(lame, RATE);
  lame_set_out_samplerate(lame, RATE);
  lame_set_num_channels(lame, 2);
  lame_set_mode(lame, JOINT_STEREO);
  lame_set_brate(lame, 128);
  lame_set_VBR(lame, vbr_off);
  lame_set_bWriteVbrTag(lame, 0);  // no Info frame: every frame is music
  lame_set_quality(lame, 2);
  if (lame_init_params(lame) < 0) {
    lame_close(lame);
    return 1;
  }
  std::vector<unsigned char> mp3(frames * 5 / 4 + 7200 + 16384);
  int bytes = lame_encode_buffer(lame, pcmLeft.data(), pcmRight.data(), int(frames), mp3.data(),
                                 int(mp3.size()));
  if (bytes < 0) {
    lame_close(lame);
    return 1;
  }
  const int tail = lame_encode_flush(lame, mp3.data() + bytes, int(mp3.size()) - bytes);
  lame_close(lame);
  if (tail < 0) return 1;
  bytes += tail;

  FILE* file = std::fopen(argv[1], "wb");
  if (!file) {
    std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(mp3.data(), 1, size_t(bytes), file) == size_t(bytes);
  if (std::fclose(file) != 0 || !ok) return 1;
  std::printf("make_music: %.1f s, %d bytes\n", frames / float(RATE), bytes);
  return 0;
}
