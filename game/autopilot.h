// The autopilot: plays Wumblez for --autoplay and the headless demo. It reads
// the game's state on the engine thread, where the controller is sampled, and
// answers with the next controller sample: the stick moves the pad under the
// wumble that will come down first (among those the pad can still reach), and
// Cross is pressed on the title and game-over screens once they have been
// shown for a moment.
#pragma once

#include <cstdint>

#include "game/GameApp.h"
#include "platform/ctrl.h"

// Where and when a wumble next comes down to the top of the pad.
struct Landing {
  float seconds;  // from now
  float x;        // of its hot spot then
};

// Follows the wumble in frames of frameSeconds through its reflections off
// the top and the side edges (as the playing step moves it) until a corner of
// its box passes the top of the pad at padY. False when it does not come down
// within maxSeconds or is lost already.
bool PredictLanding(const WumbleState& wumble, float padY, float frameSeconds, float maxSeconds,
                    Landing* landing);

// The pad x to aim for: under the earliest landing the pad can reach in time
// from padX; under the earliest landing of all when it can reach none.
// False when no wumble is coming down.
bool ChoosePadTarget(const Playfield& play, float frameSeconds, float* targetX);

class Autopilot {
 public:
  // Frames a title or game-over screen stays before Cross is pressed.
  static constexpr int SCREEN_PAUSE_FRAMES = 60;
  static constexpr float FRAME_SECONDS = 1.0f / 60.0f;

  void SetGame(const GameApp* game) { mGame = game; }
  // Whether Cross is pressed on the game-over screen to play again.
  void SetPlayAgain(bool playAgain) { mPlayAgain = playAgain; }
  // After this many seconds of a game the stick is let go, so the game ends
  // (0: never). The demo uses it to stay short.
  void SetSteeringLimit(float seconds) { mSteeringLimit = seconds; }

  // The controller sample for the next frame.
  void Sample(SceCtrlData* sample);

  // HostInputFn for the desktop program; context is an Autopilot.
  static void Input(SceCtrlData* sample, uint64_t frame, void* context);

 private:
  const GameApp* mGame = nullptr;
  bool mPlayAgain = true;
  float mSteeringLimit = 0.0f;
  GameState mLastState = StateRestart;
  int mFramesOnScreen = 0;
  bool mCrossDown = false;  // in the previous sample
};
