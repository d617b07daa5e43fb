// The window presenter on SDL's dummy video driver, whose window surface is
// plain memory: whole-number scales, black bars, colour order, opacity, a
// window that shrinks below one frame, and a window resized between frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/presenter.h"
#include "platform/host/host_control.h"

namespace {

constexpr int W = HOST_SCREEN_WIDTH;
constexpr int H = HOST_SCREEN_HEIGHT;

// Red the column's low byte, green the row, blue the column's high bit;
// alpha half, which the window must not show.
uint32_t FramePixel(int x, int y) {
  return static_cast<uint32_t>(x & 0xFF) | static_cast<uint32_t>(y & 0xFF) << 8 |
         static_cast<uint32_t>(0x40 | (x >> 8)) << 16 | 0x80000000u;
}

class PresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    mWindow = SDL_CreateWindow("presenter test", 0, 0, 2 * W, 2 * H, 0);
    ASSERT_NE(mWindow, nullptr) << SDL_GetError();
    std::string error;
    ASSERT_TRUE(mPresenter.Open(mWindow, &error)) << error;
    mFrame.resize(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) mFrame[y * W + x] = FramePixel(x, y);
  }

  void TearDown() override {
    mPresenter.Close();
    if (mWindow) SDL_DestroyWindow(mWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  // The surface's pixel as 0xRRGGBB, whatever order the surface keeps.
  uint32_t Shown(int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(mWindow);
    const uint32_t raw = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(raw, s->format, &r, &g, &b, &a);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
  }

  static uint32_t Expected(int x, int y) {
    const uint32_t p = FramePixel(x, y);
    return (p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF);
  }

  SDL_Window* mWindow = nullptr;
  Presenter mPresenter;
  std::vector<uint32_t> mFrame;
};

TEST_F(PresenterTest, WholeNumberScalesAreCentredBetweenBlackBars) {
  struct Case {
    int width, height;
    int scale, left, top;
  };
  const Case cases[] = {
      {2 * W, 2 * H, 2, 0, 0},  // exactly twice
      {1000, 600, 2, 20, 28},   // twice, with bars on every side
      {W, H, 1, 0, 0},          // once
      {1500, 820, 3, 30, 2},    // three times
      {4 * W + 1, 4 * H, 4, 0, 0},  // four times, one column over
      {5 * W, 5 * H + 3, 5, 0, 1},  // five times: no loop of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    SDL_SetWindowSize(mWindow, c.width, c.height);
    mPresenter.Show(mFrame.data(), false);
    SDL_Surface* s = SDL_GetWindowSurface(mWindow);
    ASSERT_EQ(s->w, c.width);
    int wrong = 0, bars = 0;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) {
        const int fx = x - c.left, fy = y - c.top;
        const bool inside = fx >= 0 && fy >= 0 && fx < W * c.scale && fy < H * c.scale;
        const uint32_t want = inside ? Expected(fx / c.scale, fy / c.scale) : 0;
        wrong += Shown(x, y) != want;
        bars += !inside;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(bars, c.width * c.height - W * H * c.scale * c.scale);
  }
}

TEST_F(PresenterTest, AWindowSmallerThanAFrameShowsAllOfItShrunk) {
  SDL_SetWindowSize(mWindow, 300, 200);
  mPresenter.Show(mFrame.data(), false);
  // 300 x 170 centred: bars of 15 rows above and below.
  EXPECT_EQ(Shown(150, 5), 0u);
  EXPECT_EQ(Shown(150, 194), 0u);
  EXPECT_EQ(Shown(0, 15), Expected(0, 0));
  EXPECT_NE(Shown(299, 184), 0u);
}

TEST_F(PresenterTest, BarsFollowTheWindowWhenItGrowsBetweenFrames) {
  mPresenter.Show(mFrame.data(), false);
  SDL_SetWindowSize(mWindow, 1000, 600);
  mPresenter.Show(mFrame.data(), false);
  EXPECT_EQ(Shown(5, 5), 0u) << "the old picture's corner is painted over";
  EXPECT_EQ(Shown(20, 28), Expected(0, 0));
}

}  // namespace
