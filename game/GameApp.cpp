/*
 * Create loads the sounds, textures, sprites and font, and the destructor frees them, each sprite
 * before the texture it draws from. Update turns the engine's frame time, stick and buttons into a
 * FrameInput and passes it to Advance. Advance moves mState from screen to screen and steps the
 * playfield only while playing, with this object as the PlaySounds target, so the playfield's die
 * and bounce reach the loaded samples. Render draws the background, the ground strip, the wumbles
 * (while playing) and the pad. It clears to red on game over, then draws the rows of TEXT_LINES
 * whose state is the current one.
 */
#include "game/GameApp.h"

#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sound/KSoundSystem.h"
#include "engine/sprites/KSprite.h"
#include "engine/text/KBitmapFont.h"
#include "game/HighScore.h"
#include "platform/ctrl.h"

namespace {

constexpr PixelColor BLACK = 0xFF000000u;
constexpr PixelColor WHITE = 0xFFFFFFFFu;
constexpr PixelColor RED = 0xFF0000FFu;

// Six tiles 82 wide reach x = 492, past the 480-pixel screen width, so the strip has no gap at the
// right.
constexpr float HURT_TILE_WIDTH = 82.0f;
constexpr int HURT_TILES = 6;

// What a line of text shows: its own words, or a number.
enum class Shows { Words, Score, Alive, HighScore };

// One row of the text table; RenderTexts draws only the rows whose state equals mState, in table
// order.
struct TextLine {
  GameState state;
  float scale;
  PixelColor color;
  int align;
  float x, y;  // y is the top of the line
  Shows shows;
  const char* words;
};

// Every text of every screen, in drawing order.
constexpr TextLine TEXT_LINES[] = {
    {StatePlaying, 0.7f, BLACK, ALIGN_LEFT, 5, 2, Shows::Words, "Score"},
    {StatePlaying, 0.7f, BLACK, ALIGN_LEFT, 5, 20, Shows::Score, nullptr},
    {StatePlaying, 0.7f, BLACK, ALIGN_RIGHT, 475, 2, Shows::Words, "Wumbles alive"},
    {StatePlaying, 0.7f, BLACK, ALIGN_RIGHT, 475, 20, Shows::Alive, nullptr},

    {StateTitle, 0.7f, WHITE, ALIGN_CENTER, 240, 100, Shows::Words,
     "Save as much wumbles as you can from stupid death"},
    {StateTitle, 0.7f, WHITE, ALIGN_CENTER, 240, 115, Shows::Words,
     "by moving jumping pad under them"},
    {StateTitle, 0.7f, WHITE, ALIGN_CENTER, 240, 130, Shows::Words, "with analog stick."},
    {StateTitle, 0.7f, WHITE, ALIGN_CENTER, 240, 150, Shows::Words, "Press X to begin."},
    {StateTitle, 0.6f, BLACK, ALIGN_CENTER, 240, 220, Shows::Words, "Previous High Score"},
    {StateTitle, 0.6f, BLACK, ALIGN_CENTER, 240, 234, Shows::HighScore, nullptr},

    {StateGameOver, 1.0f, WHITE, ALIGN_CENTER, 240, 106, Shows::Words, "GAME OVER!"},
    {StateGameOver, 0.8f, WHITE, ALIGN_CENTER, 240, 140, Shows::Words, "You scored"},
    {StateGameOver, 0.8f, WHITE, ALIGN_CENTER, 240, 160, Shows::Score, nullptr},
    {StateGameOver, 0.8f, WHITE, ALIGN_CENTER, 240, 180, Shows::Words, "points!"},
    {StateGameOver, 0.7f, WHITE, ALIGN_CENTER, 240, 200, Shows::Words,
     "Press X to try again or O to exit."},
};

// The caller owns the returned sprite; ~GameApp deletes each one made here.
KSprite* MakeSprite(KTexture* texture, float width, float height, float hotX, float hotY) {
  KSprite* sprite = new KSprite(texture, false, 0, 0, width, height);
  sprite->SetHotSpot(hotX, hotY, -1);
  return sprite;
}

}  // namespace

GameApp::GameApp() = default;

GameApp::~GameApp() {
  delete mFont;
  delete mHurtSprite;
  delete mBackgroundSprite;
  delete mPadSprite;
  delete mWumbleSprite;
  delete mHurtTexture;
  delete mBackgroundTexture;
  delete mPadTexture;
  delete mWumbleTexture;
  delete mBounceSample;
  delete mDieSample;
}

void GameApp::Create() {
  mSoundSystem = KSoundSystem::GetInstance();
  mDieSample = mSoundSystem->LoadSample("die1.wav");
  mBounceSample = mSoundSystem->LoadSample("weee.wav");

  // Must come before the pad sprite is placed, which reads mPlay.mPadX.
  Reset();

  KRenderer* renderer = KRenderer::GetInstance();
  mWumbleTexture = renderer->LoadTexture("pspwumble.png", TEXTURE_VIDEO_MEMORY);
  mPadTexture = renderer->LoadTexture("pspbump.png", TEXTURE_VIDEO_MEMORY);
  mBackgroundTexture = renderer->LoadTexture("pspbg.png", TEXTURE_VIDEO_MEMORY);
  mHurtTexture = renderer->LoadTexture("psphurt.png", TEXTURE_VIDEO_MEMORY);

  mWumbleSprite = MakeSprite(mWumbleTexture, 35, 30, 16, 13);
  mPadSprite = MakeSprite(mPadTexture, 74, 22, 37, 22);
  mPadSprite->SetX(mPlay.mPadX);
  mPadSprite->SetY(mPlay.mPadY);
  mBackgroundSprite = MakeSprite(mBackgroundTexture, 480, 272, 0, 0);
  mHurtSprite = MakeSprite(mHurtTexture, HURT_TILE_WIDTH, 14, 0, 14);

  mFont = new KBitmapFont("font1.fnt");
  mFont->SetColor(BLACK);
}

void GameApp::Reset() { mPlay.Reset(); }

void GameApp::Update() {
  KEngine* engine = KEngine::GetInstance();
  FrameInput input;
  input.frameSeconds = engine->GetFrameSeconds();
  input.stickX = engine->GetStickX();
  input.crossPressed = engine->IsButtonPressed(PSP_CTRL_CROSS);
  input.circlePressed = engine->IsButtonPressed(PSP_CTRL_CIRCLE);
  // The playfield's sounds are sent to this object; a true result quits only after this frame's
  // Update returns.
  if (Advance(input, *this)) engine->Quit();
}

bool GameApp::Advance(const FrameInput& input, PlaySounds& sounds) {
  // The playing step at the end of this call already runs on the frame Cross leaves the title.
  if (input.crossPressed && mState == StateTitle) mState = StatePlaying;

  // Reset keeps the pad where it is, so the pad is put back here; clearing mTitleBestRead makes
  // the new title read score.bin again.
  if (mState == StateRestart) {
    Reset();
    mPlay.mPadX = PAD_START_X;
    mState = StateTitle;
    mTitleBestRead = false;
  }

  // Runs on every screen: the game that ends reads the best score once and
  // stores its own when it beats it (a write that fails is reported once).
  if (mPlay.mAlive < WUMBLES_TO_PLAY) {
    // Only the first ending frame saves: every later frame already finds StateGameOver.
    if (mState != StateGameOver) SaveHighScoreIfBetter(mPlay.mScore);
    mState = StateGameOver;
  }

  bool quit = false;
  if (mState == StateGameOver) {
    // For one frame the state is StateRestart: no text row matches it and no wumbles are drawn;
    // the next Advance resets the game.
    if (input.crossPressed) mState = StateRestart;
    if (input.circlePressed) quit = true;
  }

  if (mState == StatePlaying) mPlay.Step(input.frameSeconds, input.stickX, sounds);
  return quit;
}

void GameApp::PlayDie() { mSoundSystem->PlaySample(mDieSample); }

void GameApp::PlayBounce() { mSoundSystem->PlaySample(mBounceSample); }

void GameApp::Render() {
  KRenderer* renderer = KRenderer::GetInstance();
  renderer->ClearScreen(0);
  mBackgroundSprite->Render();

  // Tiles go at x = 0, 82, 164, 246, 328 and 410.
  for (int tile = 0; tile < HURT_TILES; tile++) {
    mHurtSprite->SetX(tile * HURT_TILE_WIDTH);
    mHurtSprite->SetY(272);
    mHurtSprite->Render();
  }

  // Lost wumbles are drawn too, where they were lost.
  if (mState == StatePlaying) {
    for (const WumbleState& w : mPlay.mWumbles) {
      mWumbleSprite->SetX(w.x);
      mWumbleSprite->SetY(w.y);
      mWumbleSprite->SetRotation(w.angle);
      mWumbleSprite->Render();
    }
  }

  mPadSprite->SetX(mPlay.mPadX);
  mPadSprite->SetY(mPlay.mPadY);
  mPadSprite->Render();

  // Drawn over the sprites, so the game-over screen shows only red and its text.
  if (mState == StateGameOver) renderer->ClearScreen(RED);
  RenderTexts();
}

void GameApp::RenderTexts() {
  const TextLine* previous = nullptr;
  for (const TextLine& line : TEXT_LINES) {
    if (line.state != mState) continue;
    // Each property is set only when it differs from the previous drawn row; the first drawn row
    // always sets both, so nothing carries over from another screen.
    if (!previous || previous->scale != line.scale) mFont->SetScale(line.scale);
    if (!previous || previous->color != line.color) mFont->SetColor(line.color);
    previous = &line;
    switch (line.shows) {
      case Shows::Words:
        mFont->Printf(line.align, line.x, line.y, "%s", line.words);
        break;
      case Shows::Score:
        mFont->Printf(line.align, line.x, line.y, "%i", mPlay.mScore);
        break;
      case Shows::Alive:
        mFont->Printf(line.align, line.x, line.y, "%i", mPlay.mAlive);
        break;
      case Shows::HighScore:
        // Read once each time the title opens; on later title frames the stored value is shown.
        if (!mTitleBestRead) {
          mTitleBest = ReadHighScore();
          mTitleBestRead = true;
        }
        mFont->Printf(line.align, line.x, line.y, "%i", mTitleBest);
        break;
    }
  }
}
