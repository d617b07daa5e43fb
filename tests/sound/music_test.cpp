// MP3 music on the music channel: decoding a sine made with libmp3lame, the
// ID3v2 skip, pause and resume, the end of a stream with and without loop,
// switching and releasing streams, and streams that end early. The music
// channel is filled directly, one 1024-frame buffer at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/sound/mp3_stream.h"
#include "engine/sound/music_player.h"
#include "platform/host/audio/host_codec.h"
#include "tests/sound/sound_fixtures.h"

namespace {

constexpr unsigned FRAMES = 1024;
constexpr double AMPLITUDE = 12000;

using Samples = std::vector<int16_t>;

// Fills `buffers` music buffers one after another.
Samples FillMusic(int buffers) {
  Samples out(2 * FRAMES * buffers, 0x7777);
  for (int b = 0; b < buffers; ++b) MusicChannelFill(out.data() + 2 * FRAMES * b, FRAMES, nullptr);
  return out;
}

Samples Slice(const Samples& s, size_t fromFrame, size_t frames) {
  return Samples(s.begin() + 2 * fromFrame, s.begin() + 2 * (fromFrame + frames));
}

bool Silent(const Samples& s) {
  for (int16_t v : s) {
    if (v != 0) return false;
  }
  return true;
}

// MP3 frames of a 128 kbit/s 44100 Hz stream: 417 bytes, 418 with padding.
int CountFrames(const Bytes& mp3, size_t from) {
  int frames = 0;
  for (size_t at = from; at + 4 <= mp3.size(); ++frames) at += 417 + ((mp3[at + 2] >> 1) & 1);
  return frames;
}

Bytes Id3Tag(uint8_t s6, uint8_t s7, uint8_t s8, uint8_t s9, size_t bodyBytes) {
  Bytes tag = {'I', 'D', '3', 4, 0, 0, s6, s7, s8, s9};
  tag.resize(10 + bodyBytes, 0);
  return tag;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class MusicTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    if (sSine1000.empty()) {
      sSine1000 = EncodeSineMp3(1000, AMPLITUDE, 1.0, true);
      sSine500 = EncodeSineMp3(500, AMPLITUDE, 0.5, true);
      sShort = EncodeSineMp3(1000, AMPLITUDE, 0.2, true);
    }
    ASSERT_FALSE(sSine1000.empty());
  }

  KMusic* Load(const std::string& name, const Bytes& file) {
    mResources.Write(name, file);
    KMusic* music = mSound->LoadMusic(name.c_str());
    EXPECT_NE(music, nullptr);
    return music;
  }

  static Bytes sSine1000, sSine500, sShort;
};
Bytes MusicTest::sSine1000, MusicTest::sSine500, MusicTest::sShort;

TEST_F(MusicTest, DecodedSineHasItsFrequencyAndLevelOnBothSides) {
  struct Case {
    const char* name;
    bool stereo;
  };
  for (const Case& c : {Case{"stereo", true}, Case{"mono", false}}) {
    KMusic* music = Load(std::string(c.name) + ".mp3", EncodeSineMp3(1000, AMPLITUDE, 1.0, c.stereo));
    mSound->PlayMusic(music, false);
    // Leave out the encoder's delay at the start and its padding at the end.
    const Samples steady = Slice(FillMusic(40), 4096, 32768);
    for (int side = 0; side < 2; ++side) {
      EXPECT_NEAR(MeasureFrequency(steady, side), 1000.0, 2.0) << c.name << " side " << side;
      EXPECT_NEAR(MeasureRms(steady, side), AMPLITUDE / std::sqrt(2.0), AMPLITUDE * 0.05) << c.name << " side " << side;
    }
    if (!c.stereo) {
      for (size_t i = 0; i < steady.size(); i += 2) ASSERT_EQ(steady[i], steady[i + 1]) << "mono at frame " << i / 2;
    }
    delete music;
  }
}

TEST_F(MusicTest, TheLongestFramesPlayToTheEnd) {
  // 320 kbit/s: 1044 bytes a frame, 1045 with the padding byte, the longest
  // frames a 44100 Hz stream has.
  const Bytes mp3 = EncodeSineMp3(1000, AMPLITUDE, 1.0, true, 320);
  int frames = 0;
  bool padded = false;
  for (size_t at = 0; at + 4 <= mp3.size(); ++frames) {
    padded = padded || ((mp3[at + 2] >> 1) & 1);
    at += 1044 + ((mp3[at + 2] >> 1) & 1);
  }
  ASSERT_TRUE(padded) << "the stream has padded frames";
  KMusic* music = Load("loud.mp3", mp3);
  mSound->PlayMusic(music, false);
  const int soundFrames = frames * 1152;
  const int buffers = (soundFrames + FRAMES - 1) / FRAMES;
  const Samples played = FillMusic(buffers - 1);
  EXPECT_TRUE(music->mStream->playing) << "every frame decodes";
  const Samples steady = Slice(played, 4096, 32768);
  for (int side = 0; side < 2; ++side) {
    EXPECT_NEAR(MeasureFrequency(steady, side), 1000.0, 2.0) << "side " << side;
    EXPECT_NEAR(MeasureRms(steady, side), AMPLITUDE / std::sqrt(2.0), AMPLITUDE * 0.05) << "side " << side;
  }
  FillMusic(1);
  EXPECT_FALSE(music->mStream->playing);
  delete music;
}

TEST_F(MusicTest, Id3TagIsSkipped) {
  struct Case {
    const char* name;
    Bytes prefix;
    int streamOffset;
  };
  const Case cases[] = {
      {"no_tag", {}, 0},
      {"tag_0_0_2_1", Id3Tag(0, 0, 2, 1, 257), 267},
  };
  KMusic* reference = Load("reference.mp3", sShort);
  mSound->PlayMusic(reference, false);
  // From the second frame on: the first one still carries the decoder's state
  // from the stream played before.
  const Samples expected = Slice(FillMusic(4), 1152, 2048);
  delete reference;
  for (const Case& c : cases) {
    KMusic* music = Load(std::string(c.name) + ".mp3", Concat(c.prefix, sShort));
    ASSERT_TRUE(music->mStream->loaded) << c.name;
    EXPECT_EQ(music->mStream->streamStart - music->mStream->fileData, c.streamOffset) << c.name;
    mSound->PlayMusic(music, false);
    EXPECT_EQ(Slice(FillMusic(4), 1152, 2048), expected) << c.name;
    delete music;
  }
}

TEST_F(MusicTest, PauseAndResumeGoOnWithTheNextUnplayedFrame) {
  KMusic* music = Load("sine.mp3", sSine1000);
  mSound->PlayMusic(music, false);
  const Samples whole = FillMusic(12);

  mSound->PlayMusic(music, false);
  FillMusic(1);  // the decoder's state from before the restart fades out in the first frame
  const Samples before = FillMusic(4);
  mSound->PauseMusic();
  EXPECT_TRUE(Silent(FillMusic(3)));
  mSound->ResumeMusic();
  const Samples after = FillMusic(7);
  EXPECT_EQ(before, Slice(whole, 1024, 4 * 1024));
  EXPECT_EQ(after, Slice(whole, 5 * 1024, 7 * 1024));
  delete music;
}

TEST_F(MusicTest, WithoutLoopTheMusicStopsAfterItsLastFrameAndCanBePlayedAgain) {
  KMusic* music = Load("short.mp3", sShort);
  const int frames = CountFrames(sShort, 0);
  const int soundFrames = frames * 1152;
  const int buffers = (soundFrames + FRAMES - 1) / FRAMES;
  for (int round = 0; round < 2; ++round) {
    mSound->PlayMusic(music, false);
    const Samples played = FillMusic(buffers - 1);
    EXPECT_TRUE(music->mStream->playing) << "round " << round;
    const Samples last = FillMusic(1);
    EXPECT_FALSE(music->mStream->playing) << "round " << round;
    EXPECT_TRUE(Silent(Slice(last, soundFrames - (buffers - 1) * FRAMES, buffers * FRAMES - soundFrames)));
    EXPECT_TRUE(Silent(FillMusic(3))) << "round " << round;
    EXPECT_FALSE(Silent(played)) << "round " << round;
    mSound->ResumeMusic();
    EXPECT_TRUE(Silent(FillMusic(1))) << "a finished stream does not resume";
  }
  delete music;
}

TEST_F(MusicTest, LoopStartsAgainFromTheFirstFrameAfterTheTag) {
  const Bytes file = Concat(Id3Tag(0, 0, 0, 20, 20), sShort);
  KMusic* music = Load("loop.mp3", file);
  const int soundFrames = CountFrames(sShort, 0) * 1152;
  const int buffers = (soundFrames + FRAMES - 1) / FRAMES;
  mSound->PlayMusic(music, true);
  const Samples first = FillMusic(buffers);
  EXPECT_TRUE(music->mStream->playing);
  const Samples again = FillMusic(buffers);
  // The buffer in which the data ran out is silent after it; the next one
  // begins with the first frame again (from its second frame on the decoder's
  // state matches the first pass).
  EXPECT_TRUE(Silent(Slice(first, soundFrames, buffers * FRAMES - soundFrames)));
  EXPECT_EQ(Slice(again, 1152, soundFrames - 2 * 1152), Slice(first, 1152, soundFrames - 2 * 1152));
  delete music;
}

TEST_F(MusicTest, PlayingAnotherMusicSwitchesAtOnce) {
  KMusic* a = Load("a.mp3", sSine1000);
  KMusic* b = Load("b.mp3", sSine500);
  mSound->PlayMusic(a, true);
  FillMusic(3);
  const uint8_t* aPosition = a->mStream->readPointer;
  mSound->PlayMusic(b, false);
  const Samples fromB = FillMusic(15);
  EXPECT_NEAR(MeasureFrequency(Slice(fromB, 4096, 8192), 0), 500.0, 2.0);
  EXPECT_TRUE(a->mStream->playing) << "the old stream keeps its flag";
  EXPECT_EQ(a->mStream->readPointer, aPosition) << "but is no longer filled";
  delete a;
  delete b;
}

TEST_F(MusicTest, ReleasingMusicSilencesTheChannelOnlyWhenItIsTheCurrentOne) {
  KMusic* playing = Load("playing.mp3", sSine1000);
  KMusic* idle = Load("idle.mp3", sSine500);
  mSound->PlayMusic(playing, true);
  FillMusic(2);
  delete idle;
  EXPECT_FALSE(Silent(FillMusic(1))) << "releasing another handle leaves the music playing";
  delete playing;
  EXPECT_TRUE(Silent(FillMusic(2)));
  mSound->ResumeMusic();
  EXPECT_TRUE(Silent(FillMusic(1)));
}

TEST_F(MusicTest, PausedWhileTheLastFramesPlayItResumesToTheEnd) {
  KMusic* music = Load("short.mp3", sShort);
  mSound->PlayMusic(music, false);
  Mp3Stream* s = music->mStream;
  int fills = 0;
  while (!s->ended && fills < 100) {
    FillMusic(1);
    ++fills;
  }
  ASSERT_GT(s->framesAvailable, 0);
  mSound->PauseMusic();
  EXPECT_TRUE(Silent(FillMusic(1)));
  mSound->ResumeMusic();
  EXPECT_TRUE(s->playing);
  while (s->playing && fills < 100) {
    FillMusic(1);
    ++fills;
  }
  EXPECT_EQ(s->framesAvailable, 0);
  delete music;
}

struct DamagedCase {
  const char* name;
  int wholeFrames;  // frames that play before the stream ends
  int cutAt;        // the file is cut to this many bytes (-1: kept)
  int patchFrame;   // the frame whose header is changed (-1: none)
  uint8_t headerByte2;  // its third header byte
};

class DamagedMusicTest : public MusicTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedMusicTest, EndsWithoutReadingPastTheFile) {
  const DamagedCase& c = GetParam();
  Bytes file = sShort;
  std::vector<size_t> starts;
  for (size_t at = 0; at + 4 <= file.size(); at += 417 + ((file[at + 2] >> 1) & 1)) starts.push_back(at);
  if (c.patchFrame >= 0) file[starts[c.patchFrame] + 2] = c.headerByte2;
  if (c.cutAt >= 0) file.resize(c.cutAt);
  if (c.cutAt == -2) file.resize(starts[3] + 200);  // the fourth frame runs past the end
  KMusic* music = Load("damaged.mp3", file);
  mSound->PlayMusic(music, false);
  const int soundFrames = c.wholeFrames * 1152;
  const int buffers = (soundFrames + FRAMES - 1) / FRAMES;
  if (buffers > 1) {
    FillMusic(buffers - 1);
    EXPECT_TRUE(music->mStream->playing) << "the whole frames before the damage play";
  }
  FillMusic(1);
  EXPECT_FALSE(music->mStream->playing);
  EXPECT_TRUE(Silent(FillMusic(2)));
  delete music;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedMusicTest,
    ::testing::Values(DamagedCase{"last_frame_cut", 3, -2, -1, 0},
                      DamagedCase{"bitrate_index_15", 2, -1, 2, 0xF0},
                      DamagedCase{"free_format", 2, -1, 2, 0x00},
                      DamagedCase{"sampled_at_48000", 2, -1, 2, 0x94},
                      DamagedCase{"shorter_than_a_header", 0, 3, -1, 0}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(MusicTest, TagLongerThanTheFileLeavesNothingToPlay) {
  for (const Bytes& file : {Concat(Id3Tag(0, 0, 0x7F, 0x7F, 0), sShort), Bytes{'I', 'D', '3', 4, 0}}) {
    KMusic* music = Load("tag.mp3", file);
    mSound->PlayMusic(music, true);
    EXPECT_TRUE(Silent(FillMusic(3)));
    delete music;
  }
}

TEST_F(MusicTest, MissingFileGivesAHandleThatPlaysNothing) {
  KMusic* music = mSound->LoadMusic("missing.mp3");
  ASSERT_NE(music, nullptr);
  EXPECT_FALSE(music->mStream->loaded);
  mSound->PlayMusic(music, true);
  mSound->ResumeMusic();
  EXPECT_TRUE(Silent(FillMusic(2)));
  delete music;
}

TEST_F(MusicTest, WithoutTheDecoderMusicLoadsAsSilentHandles) {
  KSoundSystem::Destroy();
  HostCodecSetAvailable(false);
  mSound = KSoundSystem::GetInstance();
  HostCodecSetAvailable(true);
  KMusic* music = Load("sine.mp3", sSine1000);
  EXPECT_FALSE(music->mStream->loaded);
  mSound->PlayMusic(music, true);
  mSound->ResumeMusic();
  EXPECT_TRUE(Silent(FillMusic(3)));
  delete music;
}

}  // namespace
