// GameApp: the Wumblez application. It loads the game's pictures, sounds and
// font, runs the screens (title, playing, game over, and a one-frame restart)
// from the Cross and Circle buttons, plays the simulation while playing,
// keeps the best score in "score.bin" and draws each screen.
#pragma once

#include <cstdint>

#include "engine/core/KApp.h"
#include "engine/graphics/KTexture.h"
#include "game/Playfield.h"

class KBitmapFont;
class KSample;
class KSoundSystem;
class KSprite;

enum GameState {
  StateTitle = 1,     // instructions and the best score
  StatePlaying = 2,
  StateGameOver = 3,  // white text on red; Cross plays again, Circle leaves
  StateRestart = 4,   // a restart was asked for; lasts one frame
};

// What one frame of the game reads from the engine.
struct FrameInput {
  float frameSeconds = 0.0f;
  uint8_t stickX = 128;
  bool crossPressed = false;   // went down this frame
  bool circlePressed = false;
};

class GameApp : public KApp, private PlaySounds {
 public:
  GameApp();
  // Releases what Create loaded (before the engine releases the renderer).
  ~GameApp() override;

  // Loads the samples, lays out the first game, loads the pictures, makes the
  // sprites and the font. A file that fails to load leaves its item silent or
  // invisible; the game runs all the same.
  void Create() override;
  void Destroy() override {}
  void Update() override;
  void Render() override;
  void Pause() override {}
  void Resume() override {}
  // Lays out a new game (the pad stays where it is).
  virtual void Reset();

  // Update's work for one frame, from its input: the screen changes, the best
  // score and the playing step. Returns true when the player asked to leave
  // (Circle on the game-over screen); the frame still finishes.
  bool Advance(const FrameInput& input, PlaySounds& sounds);

  GameState GetState() const { return mState; }
  const Playfield& GetPlayfield() const { return mPlay; }

 private:
  void PlayDie() override;
  void PlayBounce() override;
  void RenderTexts();

  KTexture* mWumbleTexture = nullptr;
  KTexture* mPadTexture = nullptr;
  KTexture* mBackgroundTexture = nullptr;
  KTexture* mHurtTexture = nullptr;
  KSprite* mWumbleSprite = nullptr;  // one sprite draws all twenty wumbles
  KSprite* mPadSprite = nullptr;
  KSprite* mBackgroundSprite = nullptr;
  KSprite* mHurtSprite = nullptr;    // one tile of the ground strip
  Playfield mPlay;
  KBitmapFont* mFont = nullptr;
  KSample* mDieSample = nullptr;
  KSample* mBounceSample = nullptr;
  KSoundSystem* mSoundSystem = nullptr;
  GameState mState = StateTitle;
  // The best score the title shows: score.bin is read once each time the
  // title opens, not on every frame (a file read can cost far more than a
  // frame where the file system is reached through another thread).
  bool mTitleBestRead = false;
  int mTitleBest = 0;
};
