// The display: shown frames, the headless clock they drive, and the copies
// handed to the presenter.
#include <algorithm>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/host/host_control.h"
#include "platform/rtc.h"

namespace {

constexpr int STRIDE = 512;

struct Buffer {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(STRIDE * HOST_SCREEN_HEIGHT, 0);
  void* data() { return pixels.data(); }
};

std::vector<uint64_t> gListened;
void Listen(uint64_t framesShown, void*) { gListened.push_back(framesShown); }

TEST(Display, HeadlessClockAdvancesOneSixtiethPerShownFrame) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  HostAddFrameListener(&Listen, nullptr);
  Buffer a, b;
  EXPECT_EQ(sceRtcGetTickResolution(), 1000000u);

  // The first buffer only turns the display on.
  ASSERT_EQ(sceDisplaySetFrameBuf(a.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  EXPECT_EQ(HostFramesShown(), 0u);
  EXPECT_EQ(HostClockMicros(), 0u);

  for (uint64_t n = 1; n <= 120; ++n) {
    ASSERT_EQ(sceDisplaySetFrameBuf(n % 2 ? b.data() : a.data(), STRIDE,
                                    PSP_DISPLAY_PIXEL_FORMAT_8888, 1),
              0);
    ASSERT_EQ(HostFramesShown(), n);
    uint64_t tick = 0;
    ASSERT_EQ(sceRtcGetCurrentTick(&tick), 0);
    ASSERT_EQ(tick, n * 1000000 / 60);
  }
  EXPECT_EQ(HostClockMicros(), 2000000u) << "120 frames are exactly two seconds";
  ASSERT_EQ(gListened.size(), 120u);
  for (uint64_t n = 1; n <= 120; ++n) EXPECT_EQ(gListened[n - 1], n);

  void* top = nullptr;
  int width = 0, format = -1;
  sceDisplayGetFrameBuf(&top, &width, &format, 1);
  EXPECT_EQ(top, a.data());
  EXPECT_EQ(width, STRIDE);
  EXPECT_EQ(format, PSP_DISPLAY_PIXEL_FORMAT_8888);
}

TEST(Display, BadBuffersAreRefusedAndDisplayOffIsNoFrame) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  Buffer a, b;
  ASSERT_EQ(sceDisplaySetFrameBuf(a.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  const uint64_t shown = HostFramesShown();
  EXPECT_LT(sceDisplaySetFrameBuf(b.data(), STRIDE, 4, 1), 0);
  EXPECT_LT(sceDisplaySetFrameBuf(b.data(), 100, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  EXPECT_EQ(HostFramesShown(), shown);
  ASSERT_EQ(sceDisplaySetFrameBuf(nullptr, STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  ASSERT_EQ(sceDisplaySetFrameBuf(b.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  EXPECT_EQ(HostFramesShown(), shown) << "turning the display on shows no frame";
  ASSERT_EQ(sceDisplaySetFrameBuf(a.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  EXPECT_EQ(HostFramesShown(), shown + 1);
}

int gPresents = 0;
void Present(void*) { gPresents++; }

TEST(Display, PresenterGetsTheVisibleColumnsIn8888) {
  struct Case {
    int format;
    uint32_t pixel;
    uint32_t expected;  // red in the low byte, alpha 0xFF
  };
  const Case cases[] = {
      {PSP_DISPLAY_PIXEL_FORMAT_8888, 0xFF0000FF, 0xFF0000FF},
      {PSP_DISPLAY_PIXEL_FORMAT_8888, 0x20563412, 0xFF563412},
      {PSP_DISPLAY_PIXEL_FORMAT_565, 0x001F, 0xFF0000F8},
      {PSP_DISPLAY_PIXEL_FORMAT_565, 0x07E0, 0xFF00FC00},
      {PSP_DISPLAY_PIXEL_FORMAT_565, 0xF800, 0xFFF80000},
      {PSP_DISPLAY_PIXEL_FORMAT_5551, 0x03E0, 0xFF00F800},
      {PSP_DISPLAY_PIXEL_FORMAT_5551, 0xFC00, 0xFFF80000},
      {PSP_DISPLAY_PIXEL_FORMAT_4444, 0x0F00, 0xFFF00000},
      {PSP_DISPLAY_PIXEL_FORMAT_4444, 0xF0F0, 0xFF00F000},
  };
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  HostSetPresenter(&Present, nullptr);
  std::vector<uint32_t> shown(HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT);
  uint64_t sequence = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " pixel 0x" << std::hex << c.pixel);
    Buffer buffer;
    const bool wide = c.format == PSP_DISPLAY_PIXEL_FORMAT_8888;
    auto* p16 = reinterpret_cast<uint16_t*>(buffer.data());
    for (int y = 0; y < HOST_SCREEN_HEIGHT; ++y) {
      for (int x = 0; x < STRIDE; ++x) {
        // The hidden columns past 480 hold something else.
        const uint32_t value = x < HOST_SCREEN_WIDTH ? c.pixel : 0x12345678u;
        if (wide) {
          buffer.pixels[y * STRIDE + x] = value;
        } else {
          p16[y * STRIDE + x] = static_cast<uint16_t>(value);
        }
      }
    }
    const int presentsBefore = gPresents;
    ASSERT_EQ(sceDisplaySetFrameBuf(buffer.data(), STRIDE, c.format, 1), 0);
    EXPECT_EQ(gPresents, presentsBefore + 1);
    const uint64_t newest = HostCopyPresentedFrame(shown.data(), sequence);
    EXPECT_GT(newest, sequence);
    sequence = newest;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      ASSERT_EQ(shown[i], c.expected) << "pixel " << i;
    }
  }
  // Nothing newer: nothing copied.
  std::vector<uint32_t> untouched(shown.size(), 7);
  EXPECT_EQ(HostCopyPresentedFrame(untouched.data(), sequence), sequence);
  EXPECT_EQ(untouched[0], 7u);
}

// The window reads the frame it took in place while the engine goes on
// presenting: that frame must not change under it, and the newest must
// still reach both the next take and every copy.
TEST(Display, ATakenFrameStaysAsItWasWhileNewerOnesArePresented) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  HostSetPresenter(&Present, nullptr);
  Buffer buffer;
  auto present = [&](uint32_t value) {
    std::fill(buffer.pixels.begin(), buffer.pixels.end(), value);
    ASSERT_EQ(sceDisplaySetFrameBuf(buffer.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
  };
  auto uniform = [](const uint32_t* frame, uint32_t value) {
    for (int i = 0; i < HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT; ++i)
      if (frame[i] != (value | 0xFF000000u)) return false;
    return true;
  };
  std::vector<uint32_t> copy(HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT);

  present(1);
  present(2);
  const uint32_t* taken = nullptr;
  const uint64_t first = HostTakePresentedFrame(&taken);
  ASSERT_TRUE(uniform(taken, 2));
  for (uint32_t value = 3; value <= 7; ++value) present(value);
  EXPECT_TRUE(uniform(taken, 2)) << "the taken frame changed under its reader";
  EXPECT_EQ(HostCopyPresentedFrame(copy.data(), 0), first + 5);
  EXPECT_TRUE(uniform(copy.data(), 7));

  const uint32_t* newest = nullptr;
  EXPECT_EQ(HostTakePresentedFrame(&newest), first + 5);
  EXPECT_TRUE(uniform(newest, 7));
  // Taken already and nothing newer: the same frame, for a take and a copy.
  EXPECT_EQ(HostTakePresentedFrame(&taken), first + 5);
  EXPECT_TRUE(uniform(taken, 7));
  std::fill(copy.begin(), copy.end(), 0u);
  EXPECT_EQ(HostCopyPresentedFrame(copy.data(), 0), first + 5);
  EXPECT_TRUE(uniform(copy.data(), 7));
  HostSetPresenter(nullptr, nullptr);
}

// A still screen: a frame the same as the newest is shown (it counts as a
// frame) but not handed to the presenter again, so the window neither wakes
// nor redraws; the next different frame is.
TEST(Display, AFrameTheSameAsTheNewestIsNotPresentedAgain) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  HostSetPresenter(&Present, nullptr);
  Buffer buffer;
  std::vector<uint32_t> copy(HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT);
  struct Step {
    uint32_t fill;     // the whole frame
    uint32_t changed;  // the one pixel (at 479, 271) set apart, 0 for none
    bool presented;
  };
  const Step steps[] = {
      {0x00112233u, 0, true},  {0x00112233u, 0, false}, {0x00112233u, 0, false},
      {0x00112233u, 0x00445566u, true},  // one pixel is a new frame
      {0x00112233u, 0x00445566u, false}, {0x00112233u, 0, true},
      {0x00778899u, 0, true},  // from the first row on
      {0x00778899u, 0x00445566u, true},
  };
  uint64_t sequence = HostCopyPresentedFrame(copy.data(), 0);
  for (std::size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    SCOPED_TRACE(i);
    const Step& step = steps[i];
    std::fill(buffer.pixels.begin(), buffer.pixels.end(), step.fill);
    if (step.changed) buffer.pixels[(HOST_SCREEN_HEIGHT - 1) * STRIDE + HOST_SCREEN_WIDTH - 1] = step.changed;
    const int presentsBefore = gPresents;
    const uint64_t shownBefore = HostFramesShown();
    ASSERT_EQ(sceDisplaySetFrameBuf(buffer.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1), 0);
    EXPECT_EQ(gPresents, presentsBefore + (step.presented ? 1 : 0));
    if (i > 0) {
      EXPECT_EQ(HostFramesShown(), shownBefore + 1) << "shown all the same";
    }
    const uint64_t newest = HostCopyPresentedFrame(copy.data(), 0);
    EXPECT_EQ(newest, sequence + (step.presented ? 1 : 0));
    sequence = newest;
    // Rows above a change are taken from the newest frame, the rest converted.
    for (std::size_t p = 0; p + 1 < copy.size(); ++p) ASSERT_EQ(copy[p], step.fill | 0xFF000000u) << p;
    EXPECT_EQ(copy.back(), (step.changed ? step.changed : step.fill) | 0xFF000000u);
  }
  HostSetPresenter(nullptr, nullptr);
}

TEST(Display, WindowModeShowsAtMostOneFramePerBlank) {
  HostSetVideoMode(HOST_VIDEO_WINDOW);
  HostSetUncapped(false);
  Buffer a, b;
  sceDisplaySetFrameBuf(a.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  const auto start = std::chrono::steady_clock::now();
  for (int n = 1; n <= 4; ++n)
    sceDisplaySetFrameBuf(n % 2 ? b.data() : a.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Four frames take at least three blank periods after the first.
  EXPECT_GE(seconds, 3.0 / 60.0 - 0.001);
}

}  // namespace
