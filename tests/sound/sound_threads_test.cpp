// The main thread starts, releases, pauses and switches sounds while another
// thread keeps asking the four channels for periods, as the sound device's
// thread does. Run under ThreadSanitizer (and AddressSanitizer for the
// releases) this shows that the channels and the main thread share nothing
// unguarded and that nothing is freed while a channel reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/sound/sound_fixtures.h"
#include "platform/common/audio/host_audio.h"

namespace {

class SoundThreadsTest : public SoundSystemTest {};

class Pumper {
 public:
  Pumper() : mThread([this] { Run(); }) {}
  ~Pumper() {
    mStop = true;
    mThread.join();
  }
  int Periods() const { return mPeriods; }

 private:
  void Run() {
    std::vector<int16_t> out(2 * 1024);
    while (!mStop) {
      if (HostAudioPump(out.data(), 1) == 1) ++mPeriods;
    }
  }
  std::atomic<bool> mStop{false};
  std::atomic<int> mPeriods{0};
  std::thread mThread;
};

// Waits until the pump thread has mixed `more` further periods.
void AwaitPeriods(const Pumper& pump, int more) {
  const int target = pump.Periods() + more;
  while (pump.Periods() < target) std::this_thread::yield();
}

WavSpec ShortTone(int frames) {
  std::vector<int16_t> v;
  for (int f = 0; f < frames; ++f) v.insert(v.end(), {int16_t(f * 7), int16_t(-f * 7)});
  WavSpec spec;
  spec.data = Pcm16(v);
  return spec;
}

TEST_F(SoundThreadsTest, EffectsStartAndAreReleasedWhileTheChannelsPlay) {
  mResources.Write("tone.wav", BuildWav(ShortTone(3000)));
  Pumper pump;
  for (int round = 0; round < 40; ++round) {
    KSample* a = mSound->LoadSample("tone.wav");
    KSample* b = mSound->LoadSample("tone.wav");
    mSound->PlaySample(a);
    mSound->PlaySample(a);
    mSound->PlaySample(b);
    if (round % 2) AwaitPeriods(pump, 1);
    delete a;  // while it may be in the middle of a buffer
    mSound->PlaySample(b);
    delete b;
  }
  AwaitPeriods(pump, 2);
}

TEST_F(SoundThreadsTest, MusicStartsSwitchesPausesAndIsReleasedWhileTheChannelPlays) {
  mResources.Write("a.mp3", EncodeSineMp3(440, 8000, 0.3, true));
  mResources.Write("b.mp3", EncodeSineMp3(660, 8000, 0.1, false));
  Pumper pump;
  for (int round = 0; round < 20; ++round) {
    KMusic* a = mSound->LoadMusic("a.mp3");
    KMusic* b = mSound->LoadMusic("b.mp3");
    mSound->PlayMusic(a, true);
    AwaitPeriods(pump, 1);
    mSound->PlayMusic(b, round % 2 == 0);
    mSound->PauseMusic();
    mSound->ResumeMusic();
    if (round % 3 == 0) AwaitPeriods(pump, 3);
    delete b;  // the current music, perhaps in the middle of a fill
    mSound->PlayMusic(a, false);
    delete a;
  }
}

}  // namespace
