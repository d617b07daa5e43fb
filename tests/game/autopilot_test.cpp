#include "game/autopilot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "game/GameRandom.h"
#include "game_flow_support.h"

namespace {

TEST(AutopilotTest, PredictsWhereAWumbleComesDownThroughItsReflections) {
  struct Case {
    const char* what;
    WumbleState start;
  } cases[] = {
      {"straight down and right", {100, 50, 0, 60, 20, true}},
      {"off the right edge", {460, 50, 0, 40, 39, true}},
      {"off the left edge", {20, 50, 0, 40, -39, true}},
      {"rising: off the top first", {200, 200, 0, -300, 30, true}},
      {"already low and falling", {300, 240, 0, 50, 15, true}},
  };
  for (const Case& c : cases) {
    Landing landing;
    ASSERT_TRUE(PredictLanding(c.start, PAD_Y, DT, 20, &landing)) << c.what;

    // Play the wumble with the pad out of the way until its box passes the
    // top of the pad's box.
    Playfield p;
    for (WumbleState& w : p.mWumbles) w.alive = false;
    p.mWumbles[0] = c.start;
    p.mPadX = 5000;
    SoundLog sounds;
    int frames = 0;
    const WumbleState& w = p.mWumbles[0];
    while (!(w.y + 17 > PAD_Y - 22 && w.vy > 0)) {
      p.Step(DT, 128, sounds);
      frames++;
      ASSERT_LT(frames, 20 * 60) << c.what;
    }
    EXPECT_NEAR(landing.seconds, frames * DT, 1e-3) << c.what;
    EXPECT_NEAR(landing.x, w.x, 0.01) << c.what;
  }

  WumbleState lost = {100, 270, 0, 60, 20, false};
  Landing landing;
  EXPECT_FALSE(PredictLanding(lost, PAD_Y, DT, 20, &landing));
}

TEST(AutopilotTest, AimsAtTheFirstLandingThePadCanReach) {
  Playfield p;
  for (WumbleState& w : p.mWumbles) w.alive = false;
  p.mPadX = 60;
  // Lands first but too far away to reach; the second is in reach.
  p.mWumbles[0] = {440, 220, 0, 60, 0, true};
  p.mWumbles[1] = {150, 100, 0, 60, 0, true};
  float target = 0;
  ASSERT_TRUE(ChoosePadTarget(p, DT, &target));
  EXPECT_NEAR(target, 151.5f, 0.01);

  p.mWumbles[1].alive = false;  // none in reach: go for the first
  ASSERT_TRUE(ChoosePadTarget(p, DT, &target));
  EXPECT_NEAR(target, 441.5f, 0.01);

  p.mWumbles[0].alive = false;
  EXPECT_FALSE(ChoosePadTarget(p, DT, &target));
}

// Plays whole games the way the engine would: the autopilot's sample of each
// frame becomes the frame's input, with presses found by edges.
class AutopilotGameTest : public GameInFolderTest {
 protected:
  void SetUp() override {
    GameInFolderTest::SetUp();
    mPilot.SetGame(&mGame);
  }

  void RunFrame() {
    SceCtrlData sample;
    Autopilot::Input(&sample, mFrame++, &mPilot);
    FrameInput in;
    in.frameSeconds = DT;
    in.stickX = sample.Lx;
    in.crossPressed = (sample.Buttons & PSP_CTRL_CROSS) && !(mPrevButtons & PSP_CTRL_CROSS);
    in.circlePressed = (sample.Buttons & PSP_CTRL_CIRCLE) && !(mPrevButtons & PSP_CTRL_CIRCLE);
    mPrevButtons = sample.Buttons;
    mGame.Advance(in, mSounds);
  }

  Autopilot mPilot;
  uint64_t mFrame = 0;
  uint32_t mPrevButtons = 0;
};

TEST_F(AutopilotGameTest, StartsAGameAfterShowingTheTitle) {
  for (int i = 0; i < Autopilot::SCREEN_PAUSE_FRAMES; i++) RunFrame();
  EXPECT_EQ(mGame.GetState(), StateTitle);
  RunFrame();
  EXPECT_EQ(mGame.GetState(), StatePlaying);
}

TEST_F(AutopilotGameTest, SavesManyMoreWumblesThanAStillPad) {
  // The same first layout with the pad left in the middle.
  GameRandRestart();
  GameApp still;
  still.Reset();
  SoundLog stillSounds;
  FrameInput in;
  in.frameSeconds = DT;
  in.crossPressed = true;
  still.Advance(in, stillSounds);
  in.crossPressed = false;
  while (still.GetState() == StatePlaying) still.Advance(in, stillSounds);

  mPilot.SetSteeringLimit(60);
  mPilot.SetPlayAgain(false);
  int frames = 0;
  while (mGame.GetState() != StateGameOver && frames < 3 * 60 * 60) {
    RunFrame();
    frames++;
  }
  ASSERT_EQ(mGame.GetState(), StateGameOver);
  EXPECT_GT(mSounds.bounces, 3 * stillSounds.bounces) << "still pad: " << stillSounds.bounces;
  EXPECT_GT(mGame.GetPlayfield().mScore, 3 * still.GetPlayfield().mScore);
  EXPECT_GT(frames, 20 * 60) << "kept three or more alive for 20 seconds at least";

  // Not playing again: the game-over screen stays.
  for (int i = 0; i < 3 * Autopilot::SCREEN_PAUSE_FRAMES; i++) RunFrame();
  EXPECT_EQ(mGame.GetState(), StateGameOver);
}

TEST_F(AutopilotGameTest, PlaysAgainFromTheGameOverScreen) {
  mPilot.SetSteeringLimit(1);
  while (mGame.GetState() != StateGameOver) RunFrame();
  for (int i = 0; i < Autopilot::SCREEN_PAUSE_FRAMES + 2; i++) RunFrame();
  EXPECT_EQ(mGame.GetState(), StateTitle);
}

}  // namespace
