/*
 * Runs a paddle game as a three-screen state machine: Update and Render each switch on mScreen and
 * hand off to that screen's own method. Create loads the ball texture, its sprite, the font and
 * the saved best score, and Destroy deletes them. StartGame resets a round. UpdatePlaying moves
 * the pad and the ball, and when the ball leaves the bottom it switches to GAME_OVER and saves any
 * new best. RenderPlaying copies mBallX and mBallY into the sprite each frame, so the physics
 * works only on plain floats.
 */
#include "MyGame.h"

#include "engine/core/KEngine.h"
#include "engine/files/KSaveData.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sprites/KSprite.h"
#include "engine/text/KBitmapFont.h"

namespace {

// Colours are 0xAABBGGRR: alpha, blue, green, red.
constexpr PixelColor SKY = 0xFF5A3014;   // dark blue
constexpr PixelColor PAD = 0xFF40D0F0;   // yellow
constexpr PixelColor TEXT = 0xFFFFFFFF;  // white

constexpr float SCREEN_WIDTH = 480, SCREEN_HEIGHT = 272;
constexpr float PAD_Y = 250, PAD_HALF_WIDTH = 36, PAD_SPEED = 300;  // pixels, pixels a second
constexpr float BALL_RADIUS = 16;
constexpr const char* BEST_SCORE = "best-score";  // the name KSaveData keeps it under

}  // namespace

void MyGame::Create() {
  // Short names are read from Res/ beside the program.
  mBallTexture = KRenderer::GetInstance()->LoadTexture("ball.png", TEXTURE_VIDEO_MEMORY);
  mBall = new KSprite(mBallTexture, false, 0, 0, 32, 32);
  // The hot spot is the centre of the 32 x 32 frame, so the position given to the sprite is the
  // ball's centre, which matches the BALL_RADIUS tests.
  mBall->SetHotSpot(16, 16, -1);
  mFont = new KBitmapFont("font1.fnt");
  int best = 0;
  // The stored value is used only when Load returns exactly sizeof best bytes; a missing or short
  // record leaves mBest at 0.
  if (KSaveData::Load(BEST_SCORE, &best, sizeof best) == sizeof best) mBest = best;
}

void MyGame::Destroy() {
  delete mFont;
  delete mBall;         // a sprite never deletes its texture...
  delete mBallTexture;  // ...its owner does
}

void MyGame::Update() {
  KEngine* engine = KEngine::GetInstance();
  switch (mScreen) {
    case Screen::TITLE:
      if (engine->IsButtonPressed(PSP_CTRL_CROSS)) StartGame();
      break;
    case Screen::PLAYING:
      UpdatePlaying(engine->GetFrameSeconds());
      break;
    case Screen::GAME_OVER:
      if (engine->IsButtonPressed(PSP_CTRL_CROSS)) StartGame();
      if (engine->IsButtonPressed(PSP_CTRL_CIRCLE)) engine->Quit();
      break;
  }
}

void MyGame::StartGame() {
  mScreen = Screen::PLAYING;
  mScore = 0;
  mPadX = SCREEN_WIDTH / 2;
  mBallX = SCREEN_WIDTH / 2;
  mBallY = 60;
  // The ball starts with sideways speed only; gravity supplies its fall toward the pad.
  mBallDX = 120;
  mBallDY = 0;
}

void MyGame::UpdatePlaying(float seconds) {
  KEngine* engine = KEngine::GetInstance();
  // The stick is 0 to 255 with 128 at rest.
  mPadX += (engine->GetStickX() - 128) / 128.0f * PAD_SPEED * seconds;
  // The clamps keep the whole pad on screen, so its centre stays between 36 and 444.
  if (mPadX < PAD_HALF_WIDTH) mPadX = PAD_HALF_WIDTH;
  if (mPadX > SCREEN_WIDTH - PAD_HALF_WIDTH) mPadX = SCREEN_WIDTH - PAD_HALF_WIDTH;

  mBallDY += 400 * seconds;  // gravity, pixels a second squared
  mBallX += mBallDX * seconds;
  mBallY += mBallDY * seconds;
  if (mBallX < BALL_RADIUS || mBallX > SCREEN_WIDTH - BALL_RADIUS) mBallDX = -mBallDX;
  const bool overPad = mBallX > mPadX - PAD_HALF_WIDTH && mBallX < mPadX + PAD_HALF_WIDTH;
  // A bounce needs the ball moving down, its bottom at or past the pad's top (250) and its centre
  // over the pad. The fixed -360 against gravity of 400 gives a rise of 360² / 800 = 162 pixels
  // over 0.9 s.
  if (mBallDY > 0 && mBallY + BALL_RADIUS >= PAD_Y && overPad) {
    mBallDY = -360;
    ++mScore;
  }
  // The round ends only when the whole ball is below the screen, that is, when its centre passes
  // 288.
  if (mBallY - BALL_RADIUS > SCREEN_HEIGHT) {
    mScreen = Screen::GAME_OVER;
    // Save data is written only for a new best, so a round writes at most once.
    if (mScore > mBest) {
      mBest = mScore;
      KSaveData::Save(BEST_SCORE, &mBest, sizeof mBest);  // says on stderr when it cannot
    }
  }
}

void MyGame::Render() {
  KRenderer::GetInstance()->ClearScreen(SKY);
  switch (mScreen) {
    case Screen::TITLE:
      RenderTitle();
      break;
    case Screen::PLAYING:
      RenderPlaying();
      break;
    case Screen::GAME_OVER:
      RenderGameOver();
      break;
  }
}

void MyGame::RenderTitle() {
  mFont->SetColor(TEXT);
  mFont->Render(ALIGN_CENTER, "My Game", SCREEN_WIDTH / 2, 80);
  mFont->Render(ALIGN_CENTER, "Press X to begin", SCREEN_WIDTH / 2, 140);
  mFont->Printf(ALIGN_CENTER, SCREEN_WIDTH / 2, 200, "Best %d", mBest);
}

void MyGame::RenderPlaying() {
  KRenderer::GetInstance()->FillRect(mPadX - PAD_HALF_WIDTH, PAD_Y, 2 * PAD_HALF_WIDTH, 8, PAD);
  mBall->SetPosition(mBallX, mBallY);
  mBall->Render();
  mFont->Printf(ALIGN_LEFT, 8, 4, "Score %d", mScore);
}

void MyGame::RenderGameOver() {
  mFont->Render(ALIGN_CENTER, "Game over", SCREEN_WIDTH / 2, 80);
  mFont->Printf(ALIGN_CENTER, SCREEN_WIDTH / 2, 130, "Score %d   Best %d", mScore, mBest);
  mFont->Render(ALIGN_CENTER, "X plays again, O quits", SCREEN_WIDTH / 2, 190);
}
