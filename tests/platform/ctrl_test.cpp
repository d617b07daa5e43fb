// The controller hands out the input source's sample for the frame being
// played.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ctrl.h"
#include "platform/display.h"
#include "platform/host/host_control.h"

namespace {

// Frames the source was asked for, in call order; a peek before any frame is shown asks for frame
// 0, and one after two shown frames asks for frame 2, giving {0, 2}.
std::vector<uint64_t> gFramesAsked;

// Puts the frame number into the button bits so a test can tell which frame a sample came from:
// frame 2 gives CROSS | 2. Ly of 255 differs from the idle 128, which shows when the stick values
// come through.
void Source(SceCtrlData* sample, uint64_t frame, void*) {
  gFramesAsked.push_back(frame);
  sample->Buttons = PSP_CTRL_CROSS | static_cast<uint32_t>(frame);
  sample->Lx = 0;
  sample->Ly = 255;
}

TEST(Ctrl, WithoutASourceTheControllerIsIdle) {
  SceCtrlData pad;
  // The 0xAB fill makes sure each checked field was written by the peek and not left over.
  std::memset(&pad, 0xAB, sizeof pad);
  EXPECT_EQ(sceCtrlPeekBufferPositive(&pad, 1), 1);
  EXPECT_EQ(pad.Buttons, 0u);
  EXPECT_EQ(pad.Lx, 128);
  EXPECT_EQ(pad.Ly, 128);
}

TEST(Ctrl, SourceIsAskedWithTheFrameBeingPlayed) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);
  HostSetInputSource(&Source, nullptr);
  std::vector<uint32_t> a(512 * 272), b(512 * 272);
  SceCtrlData pad[2];

  ASSERT_EQ(sceCtrlPeekBufferPositive(pad, 1), 1);
  EXPECT_EQ(pad[0].Buttons, PSP_CTRL_CROSS | 0u);
  // The first buffer only turns the display on; the next two each show a frame, so frame 2 is
  // being played after them.
  sceDisplaySetFrameBuf(a.data(), 512, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  sceDisplaySetFrameBuf(b.data(), 512, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  sceDisplaySetFrameBuf(a.data(), 512, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  // Both samples come from a single call to the source, so gFramesAsked gains only the 2.
  ASSERT_EQ(sceCtrlPeekBufferPositive(pad, 2), 2);
  for (const SceCtrlData& sample : pad) {
    EXPECT_EQ(sample.Buttons, PSP_CTRL_CROSS | 2u);
    EXPECT_EQ(sample.Lx, 0);
    EXPECT_EQ(sample.Ly, 255);
    // Two frames at 60 per second, in microseconds: 2 * 1000000 / 60 = 33333.
    EXPECT_EQ(sample.TimeStamp, 2u * 1000000 / 60);
  }
  EXPECT_EQ(gFramesAsked, (std::vector<uint64_t>{0, 2}));
}

TEST(Ctrl, DigitalModeLeavesTheStickCentred) {
  HostSetInputSource(&Source, nullptr);
  // Digital mode keeps the stick at 128 even though the source reports 0 and 255, while the
  // buttons still come through.
  sceCtrlSetSamplingMode(PSP_CTRL_MODE_DIGITAL);
  SceCtrlData pad;
  sceCtrlPeekBufferPositive(&pad, 1);
  EXPECT_EQ(pad.Lx, 128);
  EXPECT_EQ(pad.Ly, 128);
  EXPECT_NE(pad.Buttons & PSP_CTRL_CROSS, 0u);
}

TEST(Ctrl, BadArgumentsAreRefused) {
  SceCtrlData pad;
  EXPECT_LT(sceCtrlPeekBufferPositive(nullptr, 1), 0);
  EXPECT_LT(sceCtrlPeekBufferPositive(&pad, 0), 0);
  // A sampling mode of 2 and a negative cycle are both refused with negative codes.
  EXPECT_LT(sceCtrlSetSamplingMode(2), 0);
  EXPECT_LT(sceCtrlSetSamplingCycle(-1), 0);
}

}  // namespace
