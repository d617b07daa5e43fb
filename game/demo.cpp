/*
 * Drives the headless demo from the frame-shown hook: each call compares the game's state with the
 * one seen last, and a change prints a line and saves a screenshot into the folder given to Start.
 * Calls do nothing before Start and after game over.
 */
#include "game/demo.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"

void Demo::Start(const GameApp* game, const char* folder) {
  mGame = game;
  mFolder = folder;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that cannot be made is only reported; the demo runs on regardless.
  if (error) std::fprintf(stderr, "demo: cannot make the folder %s: %s\n", folder, error.message().c_str());
  mStarted = true;
}

void Demo::Shoot(const char* name) {
  const std::string path = mFolder + "/" + name;
  KRenderer::GetInstance()->ScreenShot(path.c_str());
}

void Demo::FrameShown(uint64_t /*framesShown*/) {
  if (!mStarted || mEnded) return;
  const GameState state = mGame->GetState();
  // Counts calls since Start, taken as 60 a second in the times printed below.
  const uint64_t frame = mFramesSeen++;  // the game's frames, from its first
  if (state != mShownState) {
    mShownState = state;
    switch (state) {
      case StateTitle:
        std::printf("demo: title screen\n");
        Shoot("title.png");
        break;
      case StatePlaying:
        std::printf("demo: playing, from %.1f s\n", frame / 60.0);
        mPlayStartFrame = frame;
        Shoot("playing.png");
        break;
      case StateGameOver:
        std::printf("demo: game over after %.1f s of play, score %d\n",
                    (frame - mPlayStartFrame) / 60.0, mGame->GetPlayfield().mScore);
        Shoot("gameover.png");
        // Set before Quit, so no later frame prints or shoots again.
        mEnded = true;
        KEngine::GetInstance()->Quit();
        break;
      case StateRestart:
        break;
    }
    std::fflush(stdout);
  } else if (state == StatePlaying && frame == mPlayStartFrame + PLAYING_SHOT_FRAMES) {
    // Replaces the playing.png taken when play began, PLAYING_SHOT_FRAMES (five seconds) later.
    Shoot("playing.png");
  }
}

void Demo::OnFrameShown(uint64_t framesShown, void* context) {
  static_cast<Demo*>(context)->FrameShown(framesShown);
}
