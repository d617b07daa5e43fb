// The desktop audio library: channel threads, mixing, the capture sink paced
// by the virtual clock, the real-time back ends, and the MP3 codec calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <pthread.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/codec.h"
#include "platform/display.h"
#include "platform/common/audio/host_audio.h"
#include "platform/common/audio/host_codec.h"
#include "platform/host/host.h"
#include "platform/host/host_control.h"
#include "tests/sound/sound_fixtures.h"

namespace {

// One period of interleaved stereo holds two int16 values per frame, so buffers are sized in
// multiples of this.
constexpr int VALUES = 2 * PSP_NUM_AUDIO_SAMPLES;

// What a channel's callback saw, and the constant it plays.
struct ChannelProbe {
  // Guards every other field, because the callback writes them on a channel thread while the test
  // reads them.
  std::mutex lock;
  std::condition_variable called;
  int16_t left = 0, right = 0;
  int calls = 0;
  std::string threadName;
  pthread_t thread{};
  // The address given to each call, in order, so a test can check which buffers alternate.
  std::vector<void*> buffers;
};

void ProbeCallback(void* buf, unsigned frames, void* userdata) {
  auto* probe = static_cast<ChannelProbe*>(userdata);
  std::lock_guard<std::mutex> held(probe->lock);
  // pthread names hold at most 15 characters plus the terminating zero, hence 16 bytes.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  probe->threadName = name;
  probe->thread = pthread_self();
  probe->buffers.push_back(buf);
  ++probe->calls;
  auto* out = static_cast<int16_t*>(buf);
  for (unsigned i = 0; i < frames; ++i) {
    out[2 * i] = probe->left;
    out[2 * i + 1] = probe->right;
  }
  // The notification is sent while the lock is held, so AwaitCalls cannot miss it between checking
  // its predicate and waiting.
  probe->called.notify_all();
}

// Waits (without a deadline of its own beyond a generous safety limit) until
// the channel's callback has run `calls` times.
bool AwaitCalls(ChannelProbe& probe, int calls) {
  std::unique_lock<std::mutex> held(probe.lock);
  // With a predicate, wait_for returns false on timeout, so a channel that never runs fails the
  // test instead of hanging it.
  return probe.called.wait_for(held, std::chrono::seconds(10), [&] { return probe.calls >= calls; });
}

class AudioLibraryTest : public ::testing::Test {
 protected:
  // The manual sink does nothing on its own; HostAudioPump mixes the periods on the calling
  // thread.
  void SetUp() override { HostAudioUseManual(); }
  void TearDown() override {
    // The library is ended first, then channel threads and the manual sink are restored, so every
    // test starts from the same state.
    pspAudioEnd();
    HostAudioSetChannelThreads(true);
    HostAudioUseManual();
  }
  void StartWithProbes() {
    ASSERT_EQ(pspAudioInit(), 0);
    for (int c = 0; c < PSP_NUM_AUDIO_CHANNELS; ++c) pspAudioSetChannelCallback(c, ProbeCallback, &mProbes[c]);
  }
  ChannelProbe mProbes[PSP_NUM_AUDIO_CHANNELS];
};

TEST_F(AudioLibraryTest, EachChannelFillsOnItsOwnNamedThreadWithTwoBuffersInTurn) {
  StartWithProbes();
  std::vector<int16_t> out(3 * VALUES);
  // The return value is the number of periods mixed into out.
  ASSERT_EQ(HostAudioPump(out.data(), 3), 3);
  for (int c = 0; c < PSP_NUM_AUDIO_CHANNELS; ++c) {
    std::lock_guard<std::mutex> held(mProbes[c].lock);
    EXPECT_EQ(mProbes[c].threadName, "audiot" + std::to_string(c));
    EXPECT_FALSE(pthread_equal(mProbes[c].thread, pthread_self()));
    EXPECT_EQ(mProbes[c].calls, 3) << "one fill per period";
    ASSERT_EQ(mProbes[c].buffers.size(), 3u);
    // Calls 0 and 2 get the same buffer and call 1 a different one: two buffers used in turn.
    EXPECT_NE(mProbes[c].buffers[0], mProbes[c].buffers[1]);
    EXPECT_EQ(mProbes[c].buffers[0], mProbes[c].buffers[2]);
  }
  EXPECT_LT(pspAudioInit(), 0) << "the channels are taken";
  pspAudioEnd();
  // After pspAudioEnd there is nothing to pump, so zero periods come back.
  EXPECT_EQ(HostAudioPump(out.data(), 1), 0);
  EXPECT_EQ(pspAudioInit(), 0) << "released channels can be had again";
}

TEST_F(AudioLibraryTest, WithoutChannelThreadsTheMixingThreadFillsEachChannelOncePerPeriod) {
  // The switch is accepted only while no channels are running.
  ASSERT_TRUE(HostAudioSetChannelThreads(false));
  StartWithProbes();
  EXPECT_FALSE(HostAudioSetChannelThreads(true)) << "not while the channels run";
  for (int c = 0; c < PSP_NUM_AUDIO_CHANNELS; ++c) {
    // The left values are 100, 200, 400 and 800, summing to 1500; the right values are -1, -2, -4
    // and -8, summing to -15. Distinct powers of two make a missing or doubled channel change the
    // sum.
    mProbes[c].left = static_cast<int16_t>(100 << c);
    mProbes[c].right = static_cast<int16_t>(-(1 << c));
  }
  std::vector<int16_t> out(3 * VALUES);
  ASSERT_EQ(HostAudioPump(out.data(), 3), 3);
  for (int c = 0; c < PSP_NUM_AUDIO_CHANNELS; ++c) {
    // Without channel threads, each callback runs on the thread that called HostAudioPump.
    EXPECT_TRUE(pthread_equal(mProbes[c].thread, pthread_self())) << "channel " << c;
    EXPECT_EQ(mProbes[c].calls, 3) << "one fill per period";
  }
  EXPECT_EQ(out[0], 1500);
  EXPECT_EQ(out[1], -15);
  // These are the two values of the last frame of the third period.
  EXPECT_EQ(out[3 * VALUES - 2], 1500);
  EXPECT_EQ(out[3 * VALUES - 1], -15);
  pspAudioEnd();
  EXPECT_EQ(HostAudioPump(out.data(), 1), 0);
  EXPECT_TRUE(HostAudioSetChannelThreads(true));
}

TEST_F(AudioLibraryTest, ChannelsAreAddedWithSaturation) {
  struct Case {
    int16_t left[4], right[4];
    int16_t mixedLeft, mixedRight;
  };
  // Saturation applies to the full sum, not to each partial sum. In the third case the left values
  // give 3 x 32767 - 32768 = 65533, clamped to 32767; clamping at each step would give 32767 -
  // 32768 = -1. In the fourth case the sum is 0, where a running clamp would give 32767 - 60000 =
  // -27233.
  const Case cases[] = {
      {{20000, -5000, 100, -100}, {1, 2, 3, 4}, 15000, 10},
      {{20000, 20000, 0, 0}, {-20000, -20000, 0, 0}, 32767, -32768},
      {{32767, 32767, 32767, -32768}, {-32768, -32768, -32768, 32767}, 32767, -32768},
      {{30000, 30000, -30000, -30000}, {0, 0, 0, 0}, 0, 0},
  };
  StartWithProbes();
  std::vector<int16_t> out(VALUES);
  for (const Case& c : cases) {
    for (int k = 0; k < PSP_NUM_AUDIO_CHANNELS; ++k) {
      // The channel threads read left and right during fills, so the values are changed under the
      // lock.
      std::lock_guard<std::mutex> held(mProbes[k].lock);
      mProbes[k].left = c.left[k];
      mProbes[k].right = c.right[k];
    }
    ASSERT_EQ(HostAudioPump(out.data(), 1), 1);
    EXPECT_EQ(out[0], c.mixedLeft);
    EXPECT_EQ(out[1], c.mixedRight);
    EXPECT_EQ(out[VALUES - 2], c.mixedLeft);
    EXPECT_EQ(out[VALUES - 1], c.mixedRight);
  }
}

TEST_F(AudioLibraryTest, RealTimeNullSinkRunsTheChannelsUntilTheLibraryEnds) {
  // In window mode the null sink runs on its own clock, so the channels are filled without any
  // call to HostAudioPump.
  HostSetVideoMode(HOST_VIDEO_WINDOW);
  HostAudioUseNull();
  StartWithProbes();
  EXPECT_TRUE(AwaitCalls(mProbes[3], 3));
  pspAudioEnd();
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  std::lock_guard<std::mutex> held(mProbes[3].lock);
  const int calls = mProbes[3].calls;
  EXPECT_GE(calls, 3);
}

TEST_F(AudioLibraryTest, WithoutASoundCardOneLineSaysSoAndTheAudioLibraryKeepsQuiet) {
  // The ALSA driver with a card index that cannot be opened forces the no-device path.
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "hw:77", 1);  // a card no machine has
  testing::internal::CaptureStderr();
  const bool opened = HostAudioUseDevice();
  const std::string said = testing::internal::GetCapturedStderr();
  unsetenv("AUDIODEV");
  // If the machine does open that device, the silent path cannot be checked.
  if (opened) GTEST_SKIP() << "a sound device opened";
  EXPECT_EQ(said, "no audio device: running silent\n");
  HostAudioUseManual();
}

TEST_F(AudioLibraryTest, SoundDeviceAsksTheChannelsForPeriods) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // SDL's dummy driver opens without any hardware, so this runs on any machine.
  ASSERT_TRUE(HostAudioUseDevice());
  EXPECT_EQ(HostAudioDeviceBufferFrames(), 512);
  StartWithProbes();
  // The device's callback asks for periods, which drives channel 0's fills.
  EXPECT_TRUE(AwaitCalls(mProbes[0], 3));
  pspAudioEnd();
  HostAudioUseManual();
  EXPECT_EQ(HostAudioDeviceBufferFrames(), 0);
}

// A capture in headless mode: the channels produce exactly the periods that
// start by each shown frame's virtual time.
class CaptureTest : public SoundSystemTest {
 protected:
  void SetUp() override {}  // the capture is chosen before the sound system starts
  void TearDown() override { HostAudioUseManual(); }

  // Records a WAV of `frames` shown frames, starts a tone during frame playAtFrame, and returns
  // the file's bytes.
  Bytes Capture(int playAtFrame, int frames) {
    const std::string path = mResources.Root() + "capture.wav";
    EXPECT_TRUE(HostAudioUseCapture(path.c_str()));
    mSound = KSoundSystem::GetInstance();
    std::vector<int16_t> tone;
    // 2000 stereo frames with left 1000 + i and right -1000 - i, so the first sound has a known
    // value and is never zero.
    for (int i = 0; i < 2000; ++i) tone.insert(tone.end(), {int16_t(1000 + i), int16_t(-1000 - i)});
    WavSpec spec;
    spec.data = Pcm16(tone);
    KSample* sample = LoadWav("tone.wav", spec);
    // A buffer of 512 x 272 pixels, shown with a stride of 512.
    static uint32_t frameBuffer[512 * 272];
    // A buffer set while the display is off turns it on; every later one is a shown frame.
    void* shown = nullptr;
    sceDisplayGetFrameBuf(&shown, nullptr, nullptr, 0);
    if (!shown) sceDisplaySetFrameBuf(frameBuffer, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, PSP_DISPLAY_SETBUF_NEXTFRAME);
    for (int f = 0; f < frames; ++f) {
      if (f == playAtFrame) {
        EXPECT_EQ(mSound->PlaySample(sample), 0);
      }
      // Each call shows a frame, which moves the virtual clock on by 1/60 s, so 30 frames reach
      // 0.5 s.
      sceDisplaySetFrameBuf(frameBuffer, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, PSP_DISPLAY_SETBUF_NEXTFRAME);
    }
    KSoundSystem::Destroy();
    delete sample;
    HostAudioUseManual();  // closing the capture puts its file in place
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    Bytes file;
    if (!f) return file;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
    return file;
  }
};

// Reads a little-endian 32-bit value. The top byte is widened first, so shifting it by 24 cannot
// overflow int.
uint32_t Le32(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24; }

TEST_F(CaptureTest, HeadlessCaptureFollowsTheVirtualClockAndRepeatsExactly) {
  ASSERT_EQ(HostGetVideoMode(), HOST_VIDEO_HEADLESS);
  const int playAt = 10, frames = 30;
  const Bytes first = Capture(playAt, frames);
  ASSERT_GE(first.size(), 44u);
  // Header checks: the RIFF size is the file length minus 8, the rate sits at offset 24, and the
  // data size at offset 40 is everything after the 44-byte header.
  EXPECT_EQ(std::memcmp(first.data(), "RIFF", 4), 0);
  EXPECT_EQ(Le32(first, 4), first.size() - 8);
  EXPECT_EQ(std::memcmp(first.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32(first, 24), 44100u);
  EXPECT_EQ(Le32(first, 40), first.size() - 44);

  // Periods start every 1024/44100 s; after the last frame (30/60 s) the
  // periods that start at or before 0.5 s have been mixed: 0 to 21.
  const size_t periods = (first.size() - 44) / 4096;
  EXPECT_EQ(periods, 22u);
  // The effect started during frame 10 (after 10/60 s had passed) sounds from
  // the first period mixed after frame 11 was shown: period 8 (8 x 1024/44100
  // = 0.186 s > 0.1667 s; period 7 starts at 0.1625 s, before it).
  size_t firstSound = 0;
  // The loop walks 16-bit values after the header until one is not zero; firstSound counts values,
  // so halving it gives frames.
  while (44 + 2 * firstSound < first.size() && first[44 + 2 * firstSound] == 0 && first[45 + 2 * firstSound] == 0) {
    ++firstSound;
  }
  EXPECT_EQ(firstSound / 2, 8u * 1024u);
  // The low byte of the first sound must be that of the tone's first left value, 1000.
  EXPECT_EQ(first[44 + 2 * firstSound], 1000 & 0xFF);

  EXPECT_EQ(Capture(playAt, frames), first) << "a replay gives the same capture";

  // With channel threads off, the channels are filled on the mixing thread; the capture must still
  // match byte for byte.
  ASSERT_TRUE(HostAudioSetChannelThreads(false));
  const Bytes withoutThreads = Capture(playAt, frames);
  HostAudioSetChannelThreads(true);
  EXPECT_EQ(withoutThreads, first) << "channels filled on the mixing thread sound the same";
}

// A capture that reaches the most a WAV file holds (lowered here to ten
// periods) keeps what it has, says so once and makes the exit status 2.
TEST_F(CaptureTest, ACaptureThatReachesTheWavLimitSaysSoAndFails) {
  // 40966 bytes is 10 x 4096 + 6. Whole 4-byte frames fit up to 40964, so 2 bytes are dropped.
  const uint64_t limit = 10 * 4096 + 6;  // not a whole frame: the last whole one is kept
  HostAudioSetCaptureLimit(limit);
  testing::internal::CaptureStderr();
  const Bytes file = Capture(10, 30);
  const std::string said = testing::internal::GetCapturedStderr();
  // The limit is set back before any assertion can return early.
  HostAudioSetCaptureLimit(0);
  // The file is the 44-byte header plus the 40964 bytes kept.
  ASSERT_EQ(file.size(), 44u + 10 * 4096 + 4);
  EXPECT_EQ(Le32(file, 40), file.size() - 44);
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_NE(said.find("capture.wav stopped at 40964 bytes of sound"), std::string::npos) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  // The limit being reached marks the output as failed.
  EXPECT_TRUE(HostOutputFailed());
}

TEST(CodecTest, FirmwareCallsDecodeOneFrameAtATime) {
  HostCodecSetAvailable(false);
  HostCodecSetAvailable(true);  // the modules are not loaded now
  // The codec block is aligned to 64 bytes.
  alignas(64) SceAudiocodecWord block[SCE_AUDIOCODEC_BLOCK_WORDS] = {};
  EXPECT_LT(sceAudiocodecCheckNeedMem(block, SCE_AUDIOCODEC_MP3), 0) << "before the codec module is loaded";
  ASSERT_EQ(sceUtilityLoadAvModule(PSP_AV_MODULE_AVCODEC), 0);
  ASSERT_EQ(sceUtilityLoadAvModule(PSP_AV_MODULE_MPEGBASE), 0);
  EXPECT_LT(sceAudiocodecCheckNeedMem(block, 0x1000), 0) << "only MP3";
  ASSERT_EQ(sceAudiocodecCheckNeedMem(block, SCE_AUDIOCODEC_MP3), 0);
  // The calls need this order: CheckNeedMem, GetEDRAM, Init, and only then Decode.
  EXPECT_LT(sceAudiocodecDecode(block, SCE_AUDIOCODEC_MP3), 0) << "no work memory yet";
  ASSERT_EQ(sceAudiocodecGetEDRAM(block, SCE_AUDIOCODEC_MP3), 0);
  ASSERT_EQ(sceAudiocodecInit(block, SCE_AUDIOCODEC_MP3), 0);

  const Bytes mp3 = EncodeSineMp3(1000, 12000, 0.3, false);
  auto decode = [&](const uint8_t* frame, size_t bytes, int16_t* out) {
    // The output is cleared to zero first, so a decode that writes fewer than 1152 stereo frames
    // (4608 bytes) shows as silence.
    std::memset(out, 0, 4608);
    block[SCE_AUDIOCODEC_WORD_INPUT] = reinterpret_cast<SceAudiocodecWord>(frame);
    block[SCE_AUDIOCODEC_WORD_INPUT_BYTES] = bytes;
    block[SCE_AUDIOCODEC_WORD_OUTPUT] = reinterpret_cast<SceAudiocodecWord>(out);
    block[SCE_AUDIOCODEC_WORD_OUTPUT_BYTES] = 4608;
    block[SCE_AUDIOCODEC_WORD_FRAME_BYTES] = bytes;
    return sceAudiocodecDecode(block, SCE_AUDIOCODEC_MP3);
  };
  alignas(64) int16_t out[2304];
  size_t at = 0;
  bool sound = false;
  for (int frame = 0; frame < 6; ++frame) {
    // Each frame is 417 bytes, or one more when the padding bit of the MP3 header (bit 1 of its
    // third byte) is set.
    const size_t bytes = 417 + ((mp3[at + 2] >> 1) & 1);
    ASSERT_GE(decode(mp3.data() + at, bytes, out), 0) << "frame " << frame;
    for (int i = 0; i < 1152; ++i) {
      ASSERT_EQ(out[2 * i], out[2 * i + 1]) << "a mono stream comes out on both sides";
      sound = sound || out[2 * i] != 0;
    }
    at += bytes;
    if (frame == 3) {
      // A failed decode between frames 3 and 4 must not spoil the real frames decoded after it.
      const uint8_t garbage[417] = {1, 2, 3};
      EXPECT_LT(decode(garbage, sizeof garbage, out), 0) << "not a frame";
    }
  }
  EXPECT_TRUE(sound);
  // The full 1152 frames of the last decode are there: the sine reaches the end.
  EXPECT_NE(out[2 * 1151], 0);

  EXPECT_EQ(sceAudiocodecReleaseEDRAM(block), 0);
  // After the work memory is released, decoding fails, and a second release fails too.
  EXPECT_LT(decode(mp3.data(), 417, out), 0) << "the block no longer has a decoder";
  EXPECT_LT(sceAudiocodecReleaseEDRAM(block), 0);
}

}  // namespace
