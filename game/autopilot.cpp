#include "game/autopilot.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t STICK_FULL_LEFT = 0;
constexpr uint8_t STICK_CENTRE = 128;
constexpr uint8_t STICK_FULL_RIGHT = 255;
// The wumble's box is 35 wide around x - 16 .. x + 19: its middle is 1.5
// right of the hot spot.
constexpr float WUMBLE_MIDDLE_OFFSET = 1.5f;
// How far off the middle the pad still catches, with room to spare: half the
// pad (37) plus half the wumble (17.5), less a margin for the frame steps.
constexpr float CATCH_REACH = 44.0f;
// Close enough: one frame's move (400 / 60) would overshoot.
constexpr float STEER_DEAD_BAND = 4.0f;
constexpr float LOOK_AHEAD_SECONDS = 12.0f;

}  // namespace

bool PredictLanding(const WumbleState& wumble, float padY, float frameSeconds, float maxSeconds,
                    Landing* landing) {
  if (!wumble.alive || frameSeconds <= 0.0f) return false;
  const float padTop = padY - 22.0f;
  WumbleState w = wumble;
  for (float t = 0.0f; t <= maxSeconds; t += frameSeconds) {
    if (w.y + 17.0f > padTop && w.vy > 0.0f) {
      landing->seconds = t;
      landing->x = w.x;
      return true;
    }
    w.y += frameSeconds * w.vy;
    w.x += frameSeconds * w.vx;
    if (w.y <= 0.0f && w.vy < 0.0f) w.vy = -w.vy;
    if (w.x >= 480.0f && w.vx > 0.0f) w.vx = -w.vx;
    if (w.x <= 0.0f && w.vx < 0.0f) w.vx = -w.vx;
  }
  return false;
}

bool ChoosePadTarget(const Playfield& play, float frameSeconds, float* targetX) {
  bool any = false, reachable = false;
  Landing best{}, bestReachable{};
  for (const WumbleState& w : play.mWumbles) {
    Landing landing;
    if (!PredictLanding(w, play.mPadY, frameSeconds, LOOK_AHEAD_SECONDS, &landing)) continue;
    if (!any || landing.seconds < best.seconds) best = landing;
    any = true;
    const float distance = std::fabs(landing.x + WUMBLE_MIDDLE_OFFSET - play.mPadX);
    const bool inTime = distance - CATCH_REACH <= PAD_SPEED * landing.seconds;
    if (inTime && (!reachable || landing.seconds < bestReachable.seconds)) {
      bestReachable = landing;
      reachable = true;
    }
  }
  if (!any) return false;
  const Landing& chosen = reachable ? bestReachable : best;
  *targetX = chosen.x + WUMBLE_MIDDLE_OFFSET;
  return true;
}

void Autopilot::Sample(SceCtrlData* sample) {
  std::memset(sample, 0, sizeof(*sample));
  sample->Lx = STICK_CENTRE;
  sample->Ly = STICK_CENTRE;
  if (!mGame) return;

  const GameState state = mGame->GetState();
  mFramesOnScreen = state == mLastState ? mFramesOnScreen + 1 : 0;
  mLastState = state;

  bool cross = false;
  if (state == StateTitle || (state == StateGameOver && mPlayAgain)) {
    // A press is a frame with Cross after a frame without.
    cross = mFramesOnScreen >= SCREEN_PAUSE_FRAMES && !mCrossDown;
  } else if (state == StatePlaying) {
    const bool steering =
        mSteeringLimit <= 0.0f || mFramesOnScreen * FRAME_SECONDS < mSteeringLimit;
    float target = 0.0f;
    const Playfield& play = mGame->GetPlayfield();
    if (steering && ChoosePadTarget(play, FRAME_SECONDS, &target)) {
      if (play.mPadX < target - STEER_DEAD_BAND) sample->Lx = STICK_FULL_RIGHT;
      if (play.mPadX > target + STEER_DEAD_BAND) sample->Lx = STICK_FULL_LEFT;
    }
  }
  if (cross) sample->Buttons |= PSP_CTRL_CROSS;
  mCrossDown = cross;
}

void Autopilot::Input(SceCtrlData* sample, uint64_t /*frame*/, void* context) {
  static_cast<Autopilot*>(context)->Sample(sample);
}
