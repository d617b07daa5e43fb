// Music on the music channel: MP3 of every Layer III rate and Ogg Vorbis, made
// in the test with libmp3lame and libvorbisenc; gapless loops, LOOPSTART and
// LOOPLENGTH, clean starts, pause and resume fades, the ID3v2 skip, junk and
// damaged frames. The music channel is filled directly, one 1024-frame buffer
// at a time.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/sound/music_player.h"
#include "engine/sound/music_stream.h"
#include "platform/common/audio/host_codec.h"
#include "tests/sound/sound_fixtures.h"

namespace {

// One music buffer is 1024 stereo frames, stored as 2048 interleaved int16 values. Frame counts
// such as 4096 or 7 * FRAMES below are in frames, not values.
constexpr unsigned FRAMES = 1024;
// Pausing, stopping and switching music fade over 5 ms: 220 frames at 44100 Hz.
constexpr unsigned FADE = 220;
// Peak of every generated tone. A full sine has an RMS of peak / √2, about 8485, which is the
// level the RMS checks expect.
constexpr double AMPLITUDE = 12000;

using Samples = std::vector<int16_t>;

// Fills `buffers` music buffers one after another.
Samples FillMusic(int buffers) {
  // Prefilled with 0x7777 so that any value the channel fill leaves unwritten shows up as non-zero
  // and fails a Silent check. Buffer b starts at value 2 * FRAMES * b.
  Samples out(2 * FRAMES * buffers, 0x7777);
  for (int b = 0; b < buffers; ++b) MusicChannelFill(out.data() + 2 * FRAMES * b, FRAMES, nullptr);
  return out;
}

// Start and length are in frames and are both clamped to what the samples hold, so a request past
// the end gives a shorter or empty slice. With 100 frames, Slice(s, 90, 20) returns frames 90 to
// 99 and Slice(s, 200, 5) returns nothing.
Samples Slice(const Samples& s, size_t fromFrame, size_t frames) {
  fromFrame = std::min(fromFrame, s.size() / 2);
  frames = std::min(frames, s.size() / 2 - fromFrame);
  return Samples(s.begin() + 2 * fromFrame, s.begin() + 2 * (fromFrame + frames));
}

// Plays the samples back to back `times` times; a count of zero gives an empty result.
Samples Repeat(const Samples& s, int times) {
  Samples out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Every value must be exactly zero; an empty slice counts as silent.
bool Silent(const Samples& s) {
  return std::all_of(s.begin(), s.end(), [](int16_t v) { return v == 0; });
}

// Frames up to the last one that is not silent.
size_t SoundLength(const Samples& b) {
  // Walks back from the end while both the left and the right value are zero. A frame with either
  // side non-zero stops the walk, and an all-silent input gives 0.
  size_t frames = b.size() / 2;
  while (frames > 0 && b[2 * frames - 2] == 0 && b[2 * frames - 1] == 0) --frames;
  return frames;
}

// Compares each value with the one two places earlier, the same side one frame before, so the left
// and right channels are never compared with each other.
int LargestStep(const Samples& b) {
  int largest = 0;
  for (size_t i = 2; i < b.size(); ++i) largest = std::max(largest, std::abs(b[i] - b[i - 2]));
  return largest;
}

// Builds a 10-byte ID3v2 header ("ID3", major version 4, revision 0, flags 0) followed by the four
// size bytes as given, then `bodyBytes` zero bytes. The size bytes are syncsafe, 7 bits each: (0,
// 0, 2, 1) declares 2 * 128 + 1 = 257 bytes. The body length is chosen separately, so a header can
// declare more bytes than it has.
Bytes Id3Tag(uint8_t s6, uint8_t s7, uint8_t s8, uint8_t s9, size_t bodyBytes) {
  Bytes tag = {'I', 'D', '3', 4, 0, 0, s6, s7, s8, s9};
  tag.resize(10 + bodyBytes, 0);
  return tag;
}

// Takes `a` by value and appends `b`, so the caller's first argument is left unchanged.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Samples Concat16(Samples a, const Samples& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Frame starts of a constant-bitrate 128 kbit/s 44100 Hz stream.
std::vector<size_t> FrameStarts(const Bytes& mp3) {
  std::vector<size_t> starts;
  // At 128 kbit/s and 44100 Hz, an MPEG-1 Layer III frame is 144 * 128000 / 44100 = 417.96 bytes.
  // So each frame is 417 bytes, or 418 when the padding bit (bit 1 of the third header byte) is
  // set. No sync word is checked. The walk only holds for that exact constant bitrate, and it
  // stops when fewer than 4 bytes remain.
  for (size_t at = 0; at + 4 <= mp3.size(); at += 417 + ((mp3[at + 2] >> 1) & 1)) starts.push_back(at);
  return starts;
}

// Fixture for the music tests. The encoded files are static, so they are encoded once, on the
// first SetUp, and shared by every later test in the process.
class MusicTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    // An encoding failure leaves sSine1000 empty. The next test then tries again, and the
    // assertion below fails that test.
    if (sSine1000.empty()) {
      sSine1000 = EncodeSineMp3(1000, AMPLITUDE, 1.0, true);
      sSine500 = EncodeSineMp3(500, AMPLITUDE, 0.5, true);
      sShort = EncodeSineMp3(1000, AMPLITUDE, 0.2, true);
      // A mono 441 Hz tone of 0.3 s at 128 kbit/s and 44100 Hz, with an info frame. The info frame
      // carries the encoder delay and padding, which the gapless decoder and the loop trim away.
      sGapless = EncodeSineMp3(441, AMPLITUDE, 0.3, false, 128, 44100, true);
    }
    ASSERT_FALSE(sSine1000.empty());
  }

  // Writes the bytes into the fixture's temporary resource folder and loads them through the sound
  // system. The check is EXPECT, not ASSERT, so a null handle is returned without stopping the
  // test.
  KMusic* Load(const std::string& name, const Bytes& file) {
    mResources.Write(name, file);
    KMusic* music = mSound->LoadMusic(name.c_str());
    EXPECT_NE(music, nullptr);
    return music;
  }

  // The music played alone to its end (no loop), from a fresh start.
  Samples PlayWhole(const std::string& name, const Bytes& file, int maxBuffers = 400) {
    // Each call writes the named file again, so reusing a name replaces its contents.
    KMusic* music = Load(name, file);
    FillMusic(1);  // the fade of a music released before
    mSound->PlayMusic(music, false);
    Samples all;
    // Stops as soon as the stream's playing flag drops, or after maxBuffers buffers (400 buffers
    // is about 9.3 s at 44100 Hz).
    for (int b = 0; b < maxBuffers && music->mStream->playing; ++b) {
      const Samples out = FillMusic(1);
      all.insert(all.end(), out.begin(), out.end());
    }
    // Releasing the music here can leave a fade on the channel. The next PlayWhole absorbs that
    // fade with its first fill.
    delete music;
    // Trailing silence is cut off. A sound that ends in true zeros therefore measures shorter than
    // it was decoded.
    return Slice(all, 0, SoundLength(all));
  }

  static Bytes sSine1000, sSine500, sShort, sGapless;
};
Bytes MusicTest::sSine1000, MusicTest::sSine500, MusicTest::sShort, MusicTest::sGapless;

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
      // Steady part: frames 4096 to 36863. The frequency must be within 1 Hz on each side.
      EXPECT_NEAR(MeasureFrequency(steady, side), 1000.0, 1.0) << c.name << " side " << side;
      // RMS of a sine is peak / √2; the test allows 5% of the peak either way.
      EXPECT_NEAR(MeasureRms(steady, side), AMPLITUDE / std::sqrt(2.0), AMPLITUDE * 0.05) << c.name << " side " << side;
    }
    if (!c.stereo) {
      // A mono file must come out with identical left and right values in every frame.
      for (size_t i = 0; i < steady.size(); i += 2) ASSERT_EQ(steady[i], steady[i + 1]) << "mono at frame " << i / 2;
    }
    delete music;
  }
}

struct RateCase {
  uint32_t rate;
  int kbps;
};

class Mp3RateTest : public MusicTest, public ::testing::WithParamInterface<RateCase> {};

// MPEG-1 (32000 to 48000 Hz), MPEG-2 (16000 to 24000) and MPEG-2.5 (8000 to
// 12000): each at its true pitch and, cut by its info frame, its true length.
TEST_P(Mp3RateTest, PlaysAtItsTruePitchAndLength) {
  const RateCase& c = GetParam();
  // Rates below 16000 Hz (the MPEG-2.5 cases in the instantiation below) use a 440 Hz tone; the
  // others use 1000 Hz.
  const double hz = c.rate >= 16000 ? 1000 : 440;
  const double seconds = 0.6;
  const Samples played = PlayWhole("rate.mp3", EncodeSineMp3(hz, AMPLITUDE, seconds, true, c.kbps, c.rate, true));
  // The output is always at 44100 Hz, whatever the file's rate. So 0.6 s must play 26460 frames,
  // give or take one buffer.
  EXPECT_NEAR(static_cast<double>(played.size() / 2), seconds * 44100, 1024) << "length within one buffer";
  // Trims 2000 frames at each end: it starts at frame 2000 and takes 26460 - 4000 = 22460 frames.
  const Samples steady = Slice(played, 2000, static_cast<size_t>(seconds * 44100) - 4000);
  // The tolerance is 0.1% of the tone: 1 Hz at 1000 Hz, 0.44 Hz at 440 Hz.
  for (int side = 0; side < 2; ++side) EXPECT_NEAR(MeasureFrequency(steady, side), hz, hz * 0.001) << "side " << side;
}

INSTANTIATE_TEST_SUITE_P(Rates, Mp3RateTest,
                         ::testing::Values(RateCase{8000, 32}, RateCase{11025, 32}, RateCase{12000, 32},
                                           RateCase{16000, 64}, RateCase{22050, 64}, RateCase{24000, 64},
                                           RateCase{32000, 128}, RateCase{44100, 128}, RateCase{48000, 128}),
                         [](const ::testing::TestParamInfo<RateCase>& info) { return std::to_string(info.param.rate); });

TEST_F(MusicTest, GaplessLoopRepeatsTheEncodedSoundSampleForSample) {
  // Reference decoded by mpg123 in gapless mode, trimmed by the same info frame the player must
  // honour.
  const Samples reference = DecodeMp3Gapless(sGapless);
  ASSERT_GT(reference.size(), 2u * 13000);
  const size_t length = reference.size() / 2;
  // 0.3 s at 44100 Hz is exactly 13230 frames.
  EXPECT_EQ(length, static_cast<size_t>(0.3 * 44100)) << "the encoder's delay and padding are cut";
  KMusic* music = Load("gapless.mp3", sGapless);
  mSound->PlayMusic(music, true);
  // Three passes are 39690 frames. 39690 / 1024 rounds down to 38, and one more buffer gives 39936
  // frames, enough to cover them.
  const int buffers = static_cast<int>(3 * length / FRAMES) + 1;
  const Samples played = FillMusic(buffers);
  // Each pass must equal the reference value for value, so any gap, repeat or drift at a loop
  // point fails.
  EXPECT_EQ(Slice(played, 0, 3 * length), Repeat(reference, 3)) << "no gap, no repeated sample, no discontinuity";
  delete music;
}

TEST_F(MusicTest, WithoutAnInfoFrameLoopsOnFrameBoundaries) {
  const int frames = static_cast<int>(FrameStarts(sShort).size());
  // Every MPEG-1 Layer III frame decodes to 1152 frames of sound. Without an info frame, one loop
  // pass is every frame decoded, with nothing trimmed.
  const size_t length = static_cast<size_t>(frames) * 1152;
  // The ID3 tag declares 20 bytes and has 20. The loop must come back to the first audio frame,
  // not to the start of the file.
  KMusic* music = Load("loop.mp3", Concat(Id3Tag(0, 0, 0, 20, 20), sShort));
  mSound->PlayMusic(music, true);
  // Enough buffers for two full passes.
  const Samples played = FillMusic(static_cast<int>(2 * length / FRAMES) + 1);
  EXPECT_EQ(Slice(played, length, length), Slice(played, 0, length)) << "every decoded frame, again from the first";
  delete music;
}

TEST_F(MusicTest, Id3TagIsSkipped) {
  const Samples expected = PlayWhole("reference.mp3", sShort);
  // A 257-byte tag (syncsafe 2 * 128 + 1) and an empty tag must each play exactly like the
  // untagged file.
  for (const Bytes& prefix : {Id3Tag(0, 0, 2, 1, 257), Id3Tag(0, 0, 0, 0, 0)}) {
    EXPECT_EQ(PlayWhole("tagged.mp3", Concat(prefix, sShort)), expected);
  }
}

TEST_F(MusicTest, ANewMusicStartsWithNoTraceOfTheOneBefore) {
  // Reference: b played alone from a fresh start.
  const Samples fresh = PlayWhole("b.mp3", sSine500);
  KMusic* a = Load("a.mp3", sSine1000);
  KMusic* b = Load("b.mp3", sSine500);
  mSound->PlayMusic(a, true);
  FillMusic(3);
  mSound->PlayMusic(b, false);
  const Samples switched = FillMusic(8);
  // The first music fades out over 5 ms, then the second plays from its start
  // exactly as it does alone.
  EXPECT_EQ(Slice(switched, FADE, 7 * FRAMES), Slice(fresh, 0, 7 * FRAMES));
  EXPECT_FALSE(Silent(Slice(switched, 0, 10))) << "the fade begins where the first music was";
  delete a;
  delete b;
}

TEST_F(MusicTest, PauseAndResumeFadeWithoutAStep) {
  KMusic* music = Load("sine.mp3", sSine1000);
  const Samples whole = PlayWhole("whole.mp3", sSine1000);
  mSound->PlayMusic(music, false);
  Samples heard = FillMusic(6);
  // The tone's own largest sample step in its steady part, used as the limit when checking the
  // pause and resume.
  const int ownStep = LargestStep(Slice(whole, 4096, 8192));
  mSound->PauseMusic();
  const Samples paused = FillMusic(3);
  // The first FADE frames of the pause hold the fade out; everything after them must be zero.
  EXPECT_TRUE(Silent(Slice(paused, FADE, 3 * FRAMES - FADE))) << "silent after its 5 ms fade";
  mSound->ResumeMusic();
  const Samples resumed = FillMusic(4);
  heard.insert(heard.end(), paused.begin(), paused.end());
  heard.insert(heard.end(), resumed.begin(), resumed.end());
  // Frames 5120 to 13311 take in the last buffer before the pause, the fade out, the silence and
  // the fade in. No step there may exceed the tone's own by more than 1%.
  EXPECT_LE(LargestStep(Slice(heard, 5 * FRAMES, 8 * FRAMES)), ownStep * 1.01) << "no step larger than the tone's own";
  // It goes on where the fade ended, full again after the fade in.
  EXPECT_EQ(Slice(resumed, FADE, 3 * FRAMES), Slice(whole, 6 * FRAMES + 2 * FADE, 3 * FRAMES));
  delete music;
}

TEST_F(MusicTest, WithoutLoopTheMusicStopsAfterItsLastFrameAndCanBePlayedAgain) {
  KMusic* music = Load("short.mp3", sShort);
  // All frames found in the file times 1152 decoded frames each.
  const size_t soundFrames = FrameStarts(sShort).size() * 1152;
  for (int round = 0; round < 2; ++round) {
    mSound->PlayMusic(music, false);
    // Two spare buffers make sure the end is reached inside the fill.
    const Samples played = FillMusic(static_cast<int>(soundFrames / FRAMES) + 2);
    EXPECT_FALSE(music->mStream->playing) << "round " << round;
    // Trailing silence is trimmed, so the length must equal every decoded frame exactly.
    EXPECT_EQ(SoundLength(played), soundFrames) << "round " << round;
    EXPECT_TRUE(Silent(FillMusic(2))) << "round " << round;
    // Resuming after the natural end must not restart it. The second round shows that PlayMusic
    // can still start it again from the top.
    mSound->ResumeMusic();
    EXPECT_TRUE(Silent(FillMusic(1))) << "a finished stream does not resume";
  }
  delete music;
}

TEST_F(MusicTest, ReleasingMusicSilencesTheChannelOnlyWhenItIsTheCurrentOne) {
  KMusic* playing = Load("playing.mp3", sSine1000);
  KMusic* idle = Load("idle.mp3", sSine500);
  mSound->PlayMusic(playing, true);
  FillMusic(2);
  // Deleting a handle that is not playing must leave the channel running.
  delete idle;
  EXPECT_FALSE(Silent(FillMusic(1))) << "releasing another handle leaves the music playing";
  delete playing;
  // Deleting the playing handle fades over FADE frames; after that the channel is zero.
  EXPECT_TRUE(Silent(Slice(FillMusic(2), FADE, 2 * FRAMES)));
  mSound->ResumeMusic();
  EXPECT_TRUE(Silent(FillMusic(1)));
}

// Junk, damage and cuts: whatever frames are whole play, to the end of the file.
struct DamagedCase {
  const char* name;
  // Subtracted from the frame count to give the expected number of decoded frames.
  int lostFrames;          // frames of the 0.2 s stream that do not play
  // Receives the clean file and its FrameStarts, and returns the damaged bytes.
  std::function<Bytes(const Bytes&, const std::vector<size_t>&)> damage;
};

class DamagedMusicTest : public MusicTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedMusicTest, PlaysEveryWholeFrameToTheEnd) {
  const DamagedCase& c = GetParam();
  const std::vector<size_t> starts = FrameStarts(sShort);
  const Samples played = PlayWhole("damaged.mp3", c.damage(sShort, starts));
  const size_t expected = (starts.size() - c.lostFrames) * 1152;
  // Up to one MPEG frame (1152 frames of sound) either way is allowed.
  EXPECT_NEAR(static_cast<double>(played.size() / 2), static_cast<double>(expected), 1152) << c.name;
  EXPECT_GT(played.size(), 0u);
}

Bytes Junk(size_t bytes) {
  Bytes junk(bytes);
  // Every third byte is 0xFF, the first byte of an MPEG sync word, so the junk keeps offering
  // false frame starts.
  for (size_t i = 0; i < bytes; ++i) junk[i] = static_cast<uint8_t>(i % 3 == 0 ? 0xFF : i * 13);
  return junk;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, DamagedMusicTest,
    ::testing::Values(
        DamagedCase{"junk_before_the_first_frame", 0,
                    [](const Bytes& f, const std::vector<size_t>&) { return Concat(Junk(700), f); }},
        DamagedCase{"junk_between_frames", 0,
                    [](const Bytes& f, const std::vector<size_t>& s) {
                      // Copies frames 0 to 2, then inserts 333 junk bytes before frame 3.
                      Bytes out(f.begin(), f.begin() + s[3]);
                      out = Concat(out, Junk(333));
                      return Concat(out, Bytes(f.begin() + s[3], f.end()));
                    }},
        DamagedCase{"bitrate_index_15", 1,
                    [](Bytes f, const std::vector<size_t>& s) {
                      // Third header byte of frame 2. Its high nibble becomes 15, an invalid
                      // bitrate index in MPEG audio, and its low bits become 0.
                      f[s[2] + 2] = 0xF0;
                      return f;
                    }},
        DamagedCase{"sync_word_broken", 1,
                    [](Bytes f, const std::vector<size_t>& s) {
                      // The first byte of frame 4 no longer starts a sync word.
                      f[s[4]] = 0x12;
                      return f;
                    }},
        DamagedCase{"sampled_at_48000_midway", 1,
                    [](Bytes f, const std::vector<size_t>& s) {
                      // The high nibble keeps bitrate index 9. Bits 3 and 2 become 01, the MPEG-1
                      // index for 48000 Hz, and the padding bit becomes 0.
                      f[s[2] + 2] = 0x94;
                      return f;
                    }},
        DamagedCase{"frame_body_garbled", 1,
                    [](Bytes f, const std::vector<size_t>& s) {
                      // Frame 5 keeps its 4-byte header, but its body up to frame 6 is
                      // overwritten.
                      for (size_t i = s[5] + 4; i < s[6]; ++i) f[i] = static_cast<uint8_t>(i * 7);
                      return f;
                    }},
        DamagedCase{"last_frame_cut", 1,
                    [](const Bytes& f, const std::vector<size_t>& s) { return Bytes(f.begin(), f.begin() + s.back() + 200); }},
        DamagedCase{"id3v1_tag_at_the_end", 0,
                    [](const Bytes& f, const std::vector<size_t>&) {
                      // A 128-byte ID3v1 tag, "TAG" followed by spaces, appended after the last
                      // frame. It must not count as a frame.
                      Bytes tag(128, ' ');
                      tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
                      return Concat(f, tag);
                    }}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(MusicTest, FilesWithoutFramesAreRefusedWithTheirName) {
  // Three files: a tag whose syncsafe size 127 * 128 + 127 declares 16383 bytes, a 5-byte "ID3"
  // stub shorter than a tag header, and 5000 bytes of junk. Each must print exactly this message
  // and play only silence.
  for (const Bytes& file : {Concat(Id3Tag(0, 0, 0x7F, 0x7F, 0), sShort), Bytes{'I', 'D', '3', 4, 0}, Junk(5000)}) {
    testing::internal::CaptureStderr();
    KMusic* music = Load("noframes.mp3", file);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "cannot load sound \"noframes.mp3\": no MP3 frame found\n");
    mSound->PlayMusic(music, true);
    EXPECT_TRUE(Silent(FillMusic(3)));
    delete music;
  }
}

TEST_F(MusicTest, MissingFileGivesAHandleThatPlaysNothing) {
  testing::internal::CaptureStderr();
  KMusic* music = mSound->LoadMusic("missing.mp3");
  const std::string said = testing::internal::GetCapturedStderr();
  // Exactly one line on stderr, which must contain the file name and the system's error text.
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "one line for one file: " << said;
  EXPECT_NE(said.find("missing.mp3: No such file or directory"), std::string::npos) << said;
  // A missing file still gives a non-null handle. Its stream stays unloaded, and playing or
  // resuming it yields only zeros.
  ASSERT_NE(music, nullptr);
  EXPECT_FALSE(music->mStream->loaded);
  mSound->PlayMusic(music, true);
  mSound->ResumeMusic();
  EXPECT_TRUE(Silent(FillMusic(2)));
  delete music;
}

TEST_F(MusicTest, WithoutTheDecoderMp3IsSilentButVorbisPlays) {
  KSoundSystem::Destroy();
  // The sound system is rebuilt while the host codec is marked unavailable, and the codec is
  // re-enabled right after. The MP3 is still refused, so the state seen at creation is the one
  // that counts. Re-enabling it also keeps later tests unaffected.
  HostCodecSetAvailable(false);
  mSound = KSoundSystem::GetInstance();
  HostCodecSetAvailable(true);
  testing::internal::CaptureStderr();
  KMusic* music = Load("sine.mp3", sSine1000);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("decoder"), std::string::npos);
  EXPECT_FALSE(music->mStream->loaded);
  mSound->PlayMusic(music, true);
  mSound->ResumeMusic();
  EXPECT_TRUE(Silent(FillMusic(3)));
  delete music;
  // The Vorbis decoding path must still play without the host codec.
  KMusic* ogg = Load("sine.ogg", EncodeSineOgg(1000, AMPLITUDE, 0.3, 44100, 2));
  mSound->PlayMusic(ogg, false);
  EXPECT_FALSE(Silent(FillMusic(3)));
  delete ogg;
}

// Ogg Vorbis.

class VorbisTest : public MusicTest {
 protected:
  // Played looping, the file repeats its whole sound with no gap; returns one pass.
  Samples ExpectLoopsWithoutAGap(const Bytes& ogg) {
    // One pass, played alone to its end, used as the reference.
    const Samples once = PlayWhole("once.ogg", ogg);
    const size_t length = once.size() / 2;
    KMusic* music = Load("loop.ogg", ogg);
    mSound->PlayMusic(music, true);
    // Enough buffers for three passes.
    const Samples played = FillMusic(static_cast<int>(3 * length / FRAMES) + 1);
    // Both sides are cut to three passes so that the trailing part of the last buffer is not
    // compared.
    EXPECT_EQ(Slice(played, 0, 3 * length), Slice(Repeat(once, 3), 0, 3 * length));
    delete music;
    return once;
  }
};

TEST_F(VorbisTest, PlaysAtItsTruePitchMonoAndStereo) {
  struct Case {
    uint32_t rate;
    int channels;
  };
  // Mono and other rates are resampled to 44100 Hz stereo, so every case must measure 0.6 s and
  // 1000 Hz on both sides.
  for (const Case& c : {Case{44100, 2}, Case{22050, 1}, Case{48000, 2}}) {
    const Samples played = PlayWhole("tone.ogg", EncodeSineOgg(1000, AMPLITUDE, 0.6, c.rate, c.channels));
    EXPECT_NEAR(static_cast<double>(played.size() / 2), 0.6 * 44100, 1024) << c.rate;
    const Samples steady = Slice(played, 2000, 20000);
    for (int side = 0; side < 2; ++side) EXPECT_NEAR(MeasureFrequency(steady, side), 1000, 1.0) << c.rate;
    // Only the left side's level is checked.
    EXPECT_NEAR(MeasureRms(steady, 0), AMPLITUDE / std::sqrt(2.0), AMPLITUDE * 0.05) << c.rate;
  }
}

// A music that does not loop plays to its last frame at every rate: after
// the last decoded frame the resampler's whole delay is pushed out. The tone
// is at its peak in the last frame, so a cut tail shows as a short sound.
TEST_F(VorbisTest, WithoutLoopTheTailIsThereToTheLastFrameAtEveryRate) {
  for (uint32_t rate : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u, 176400u, 192000u}) {
    SCOPED_TRACE(std::to_string(rate) + " Hz");
    const double seconds = 0.25;
    // For example, at 8000 Hz this gives 2000 frames.
    const size_t frames = static_cast<size_t>(seconds * rate);
    // About 1 kHz, a whole number of cycles and a quarter over the frames.
    const double cycles = std::round(1000.0 * (frames - 1) / rate) + 0.25;
    // At 8000 Hz: 1000 * 1999 / 8000 = 249.875, which rounds to 250, plus 0.25 gives 250.25
    // cycles, so hz = 250.25 * 8000 / 1999, about 1001.5. At sample index frames - 1 the phase is
    // cycles * 2π, a quarter cycle past whole cycles, which is the peak.
    const double hz = cycles * rate / (frames - 1);
    const Bytes ogg = EncodeSineOgg(hz, AMPLITUDE, seconds, rate, 2);
    ASSERT_FALSE(ogg.empty());
    const Samples played = PlayWhole("tail.ogg", ogg);
    // The expected length at 44100 Hz: 2000 * 44100 / 8000 = 11025 frames at 8000 Hz, allowed to
    // be off by one frame.
    const double expected = frames * 44100.0 / rate;
    EXPECT_NEAR(static_cast<double>(played.size() / 2), expected, 1.0);
    ASSERT_GE(played.size(), 2u);
    // The last left value must exceed AMPLITUDE / 10 = 1200 in magnitude.
    EXPECT_GT(std::abs(played[played.size() - 2]), AMPLITUDE / 10) << "the last frame is near the tone's peak";
  }
}

TEST_F(VorbisTest, LoopsTheWholeSoundWithoutAGap) {
  ExpectLoopsWithoutAGap(EncodeSineOgg(441, AMPLITUDE, 0.25, 44100, 2));
}

TEST_F(VorbisTest, ChainedStreamsPlayOneAfterTheOtherAndLoop) {
  // Read as a stream from the start, and rewound by opening it again.
  Bytes chain = EncodeSineOgg(441, AMPLITUDE, 0.25, 44100, 2, {}, 1);
  // A second logical stream with serial 2 at 882 Hz is appended. Its serial differs from the first
  // stream's serial of 1.
  const Bytes second = EncodeSineOgg(882, AMPLITUDE, 0.25, 44100, 2, {}, 2);
  chain.insert(chain.end(), second.begin(), second.end());
  const Samples once = ExpectLoopsWithoutAGap(chain);
  const size_t length = once.size() / 2;
  EXPECT_NEAR(static_cast<double>(length), 0.5 * 44100, 1024);
  // The first part of the pass is the 441 Hz stream; the allowed error is 2 Hz.
  EXPECT_NEAR(MeasureFrequency(Slice(once, 2000, 6000), 0), 441, 2.0);
  // The last part of the pass is the 882 Hz stream; the allowed error is 4 Hz.
  EXPECT_NEAR(MeasureFrequency(Slice(once, length - 8000, 6000), 0), 882, 4.0);
}

TEST_F(VorbisTest, LoopStartAndLoopLengthRepeatThePartAfterTheIntro) {
  const size_t loopStart = 10000, loopLength = 5000;
  // LOOPSTART and LOOPLENGTH are given in frames and written as Vorbis comments.
  const Bytes ogg = EncodeSineOgg(441, AMPLITUDE, 0.5, 44100, 2,
                                  {"LOOPSTART=" + std::to_string(loopStart), "LOOPLENGTH=" + std::to_string(loopLength)});
  const Samples once = PlayWhole("once.ogg", ogg);
  ASSERT_GT(once.size() / 2, loopStart + loopLength);
  // The first pass plays the intro and one loop, frames 0 to 14999. Each later pass repeats frames
  // 10000 to 14999, for 30000 frames in all over three repeats.
  Samples expected = Slice(once, 0, loopStart + loopLength);
  for (int i = 0; i < 3; ++i) expected = Concat16(expected, Slice(once, loopStart, loopLength));
  KMusic* music = Load("intro.ogg", ogg);
  mSound->PlayMusic(music, true);
  // 30000 / 1024 rounds down to 29 buffers, 29696 frames, so everything played lies within the
  // expected part.
  const Samples played = FillMusic(static_cast<int>(expected.size() / 2 / FRAMES));
  EXPECT_EQ(played, Slice(expected, 0, played.size() / 2));
  delete music;
  // Without loop the whole file plays once.
  EXPECT_EQ(PlayWhole("intro2.ogg", ogg), once);
}

TEST_F(VorbisTest, PauseAndResume) {
  const Bytes ogg = EncodeSineOgg(1000, AMPLITUDE, 0.5, 44100, 2);
  const Samples whole = PlayWhole("whole.ogg", ogg);
  KMusic* music = Load("pause.ogg", ogg);
  mSound->PlayMusic(music, false);
  FillMusic(4);
  mSound->PauseMusic();
  // Frames 220 to 1243 after the pause must be zero.
  EXPECT_TRUE(Silent(Slice(FillMusic(2), FADE, FRAMES)));
  mSound->ResumeMusic();
  const Samples resumed = FillMusic(3);
  // Four buffers before the pause, plus the two 220-frame fades, place resumed frame 220 at frame
  // 4096 + 440 of the whole play.
  EXPECT_EQ(Slice(resumed, FADE, 2 * FRAMES), Slice(whole, 4 * FRAMES + 2 * FADE, 2 * FRAMES));
  delete music;
}

// The Ogg Vorbis file with the rate in its identification header changed
// (the first page's checksum made again); the packets decode as before.
Bytes WithDeclaredRate(Bytes ogg, uint32_t rate) {
  // Byte 26 of an Ogg page header is its segment count. The lacing values that follow it add up to
  // the length of the page body.
  const size_t segments = ogg[26];
  size_t bodyBytes = 0;
  for (size_t i = 0; i < segments; ++i) bodyBytes += ogg[27 + i];
  const size_t rateAt = 27 + segments + 12;  // type, "vorbis", version, channels
  // The rate is written little-endian, lowest byte first.
  for (int i = 0; i < 4; ++i) ogg[rateAt + i] = static_cast<uint8_t>(rate >> (8 * i));
  ogg_page page;
  page.header = ogg.data();
  page.header_len = static_cast<long>(27 + segments);
  page.body = ogg.data() + 27 + segments;
  page.body_len = static_cast<long>(bodyBytes);
  // libogg recomputes the page CRC from the header and body and stores it in the header. Without
  // this, the page would be rejected for its checksum before its rate is ever read.
  ogg_page_checksum_set(&page);
  return ogg;
}

TEST_F(VorbisTest, RatesFrom1000To192000HzAreReadAndOthersRefused) {
  const Bytes ogg = EncodeSineOgg(1000, AMPLITUDE, 0.2, 44100, 2);
  struct Case {
    uint32_t rate;
    bool loads;
  };
  for (const Case& c : {Case{44100, true}, Case{999, false}, Case{1000, true}, Case{192000, true},
                        Case{192001, false}}) {
    SCOPED_TRACE(c.rate);
    testing::internal::CaptureStderr();
    KMusic* music = Load("rate.ogg", WithDeclaredRate(ogg, c.rate));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(music->mStream->loaded, c.loads);
    if (c.loads) {
      // An accepted rate must print nothing.
      EXPECT_EQ(said, "");
    } else {
      // rfind with start 0 checks that the message begins with this prefix.
      EXPECT_EQ(said.rfind("cannot load sound \"rate.ogg\": ", 0), 0u) << said;
    }
    delete music;
  }
}

TEST_F(VorbisTest, DamagedOggIsRefusedWithItsName) {
  Bytes ogg = EncodeSineOgg(1000, AMPLITUDE, 0.2, 44100, 2);
  // Only the first 60 bytes are kept. Loading must fail with the name in the message and leave the
  // stream unloaded.
  ogg.resize(60);
  testing::internal::CaptureStderr();
  KMusic* music = Load("cut.ogg", ogg);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("cannot load sound \"cut.ogg\": ", 0), 0u);
  EXPECT_FALSE(music->mStream->loaded);
  delete music;
}

}  // namespace
