// The game's application: three screens, each with its own update and
// render, and what it loaded. Rename it and grow it into your game.
#pragma once

#include "engine/core/KApp.h"

class KBitmapFont;
class KSprite;
class KTexture;

class MyGame : public KApp {
 public:
  void Create() override;
  void Destroy() override;
  void Update() override;
  void Render() override;
  void Pause() override {}   // the system suspends: a real game might mute its music
  void Resume() override {}

 private:
  enum class Screen { TITLE, PLAYING, GAME_OVER };

  void StartGame();
  void UpdatePlaying(float seconds);
  void RenderTitle();
  void RenderPlaying();
  void RenderGameOver();

  Screen mScreen = Screen::TITLE;
  // Loaded in Create, deleted in Destroy (whoever loads a thing deletes it).
  KTexture* mBallTexture = nullptr;
  KSprite* mBall = nullptr;
  KBitmapFont* mFont = nullptr;

  float mPadX = 240;             // screen pixels, centre of the pad
  float mBallX = 0, mBallY = 0;  // centre of the ball
  float mBallDX = 0, mBallDY = 0;  // pixels per second
  int mScore = 0;
  int mBest = 0;
};
