// The headless demo: while the autopilot plays one game from the title
// screen to the game-over screen, it prints a line at each screen change
// (with the score at game over), saves a screenshot of each screen into the
// demo folder (title.png, playing.png a few seconds into play, gameover.png)
// and then ends the program.
#pragma once

#include <cstdint>
#include <string>

#include "game/GameApp.h"

class Demo {
 public:
  // Frames of play (five seconds) before playing.png is taken again.
  static constexpr int PLAYING_SHOT_FRAMES = 5 * 60;

  // The folder is made when missing (with its parents).
  void Start(const GameApp* game, const char* folder);

  // After each frame shown, on the engine thread (the game shows one a frame).
  void FrameShown(uint64_t framesShown);

  // HostFrameFn for the desktop program; context is a Demo.
  static void OnFrameShown(uint64_t framesShown, void* context);

 private:
  void Shoot(const char* name);

  const GameApp* mGame = nullptr;
  std::string mFolder;
  bool mStarted = false;
  GameState mShownState = StateRestart;
  uint64_t mFramesSeen = 0;
  uint64_t mPlayStartFrame = 0;
  bool mEnded = false;
};
