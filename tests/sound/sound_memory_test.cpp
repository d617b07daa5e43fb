// Loading sounds when the program's heap runs out: with the heap filled up to
// every few bytes short of the point where a load needs more, LoadSample and
// LoadMusic fail cleanly (nothing thrown, a handle that plays nothing or
// null) and give back everything they took.
#include <gtest/gtest.h>

#include "platform/heap.h"
#include "engine/sound/music_stream.h"
#include "tests/sound/sound_fixtures.h"

namespace {

class SoundMemoryTest : public SoundSystemTest {
 protected:
  // Runs load (which loads and releases one sound) with only `room` bytes of
  // the heap left; returns whether it played.
  template <typename Load>
  void ExhaustAndLoad(const char* what, Load load) {
    const size_t baseline = HeapBytesInUse();
    bool sawFailure = false, sawSuccess = false;
    for (size_t room = 0; room < (4u << 20) && !sawSuccess; room = room < 4096 ? room + 512 : room * 2) {
      // The test's own bookkeeping allocates only before and after.
      testing::internal::CaptureStderr();
      const size_t inUse = HeapBytesInUse();
      void* hog = inUse + room < HEAP_BUDGET_BYTES ? HeapAlignedAlloc(16, HEAP_BUDGET_BYTES - inUse - room) : nullptr;
      bool played = false, threw = false;
      try {
        played = load();
      } catch (...) {
        threw = true;
      }
      HeapFree(hog);
      testing::internal::GetCapturedStderr();
      EXPECT_FALSE(threw) << what << " with " << room << " bytes left";
      EXPECT_EQ(HeapBytesInUse(), baseline) << what << ": everything given back, " << room << " bytes left";
      (played ? sawSuccess : sawFailure) = true;
    }
    EXPECT_TRUE(sawFailure) << what;
    EXPECT_TRUE(sawSuccess) << what << " loads once there is room";
  }
};

TEST_F(SoundMemoryTest, LoadersFailCleanlyWhenTheHeapRunsOut) {
  ToneSpec tone;
  tone.sampleRate = 48000;
  tone.channels = 2;
  tone.seconds = 2;
  mResources.Write("tone.wav", ToneWav(tone));
  mResources.Write("tune.mp3", EncodeSineMp3(440, 9000, 1, true, 128, 22050, true));
  mResources.Write("tune.ogg", EncodeSineOgg(440, 9000, 1, 48000, 2));
  ExhaustAndLoad("WAV", [&] {
    KSample* sample = mSound->LoadSample("tone.wav");
    const bool played = sample && mSound->PlaySample(sample) >= 0;
    delete sample;
    return played;
  });
  for (const char* name : {"tune.mp3", "tune.ogg"}) {
    ExhaustAndLoad(name, [&] {
      KMusic* music = mSound->LoadMusic(name);
      const bool loaded = music && music->mStream && music->mStream->loaded;
      delete music;
      return loaded;
    });
  }
}

}  // namespace
