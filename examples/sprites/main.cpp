// example_sprites: KSprite and KSpritePool.
//   top row     one bouncing ball per animation type (loop, once-hold,
//               once-rewind, once-hide, ping-pong), restarted every 3 s
//   middle row  one arrow plain, flipped, turning and scaling
//   bottom row  a white star tinted and faded five ways
//   overall     a pool of sparks: a free spark is taken from the pool every
//               few frames and frees itself when its once-hide animation ends
#include <cmath>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sprites/KSprite.h"
#include "engine/sprites/KSpritePool.h"
#include "engine/text/KBitmapFont.h"
#include "examples/assets/sprite_sheet.h"
#include "examples/common/ExampleCommon.h"

namespace {

constexpr PixelColor BACKGROUND = 0xFF3A2A20;
constexpr float FRAME_SECONDS = 0.15f;  // Update is given the frame time in seconds
constexpr float RESTART_SECONDS = 3.0f;
constexpr int SPARK_SLOTS = 24;
constexpr float SPARK_EVERY = 0.05f;

// A sprite showing one frame of the sheet (sprites.png, laid out in
// sprite_sheet.h: four ball frames in the top row; the arrow, the white star
// and four spark frames in the second).
KSprite* MakeSprite(KTexture* sheet, const SheetFrame& frame) {
  return new KSprite(sheet, false, float(frame.x), float(frame.y), float(frame.width), float(frame.height));
}

void AddFrame(KSprite* sprite, const SheetFrame& frame) {
  sprite->AddFrame(false, float(frame.x), float(frame.y), float(frame.width), float(frame.height));
}

KSprite* MakeBall(KTexture* sheet, int type, float x, float y) {
  KSprite* ball = MakeSprite(sheet, SheetBall(0));
  for (int f = 1; f < SHEET_BALL_FRAMES; f++) AddFrame(ball, SheetBall(f));
  ball->SetHotSpot(16, 16, -1);
  ball->SetPosition(x, y);
  ball->SetAnimationType(type);
  ball->SetFrameDuration(FRAME_SECONDS);
  ball->StartAnimation();
  return ball;
}

KSprite* MakeSpark(KTexture* sheet) {
  KSprite* spark = MakeSprite(sheet, SheetSpark(0));
  for (int f = 1; f < SHEET_SPARK_FRAMES; f++) AddFrame(spark, SheetSpark(f));
  spark->SetHotSpot(8, 8, -1);
  spark->SetAnimationType(ANIM_ONCE_HIDE);
  spark->SetFrameDuration(0.08f);
  spark->SetActive(false);
  return spark;
}

class SpritesApp : public KApp {
 public:
  void Create() override {
    ExampleUseResources();
    mSheet = KRenderer::GetInstance()->LoadTexture("sprites.png", TEXTURE_VIDEO_MEMORY);
    const int types[5] = {ANIM_LOOP, ANIM_ONCE_HOLD, ANIM_ONCE_REWIND, ANIM_ONCE_HIDE, ANIM_PING_PONG};
    for (int i = 0; i < 5; i++) mBalls[i] = MakeBall(mSheet, types[i], 56.0f + i * 92.0f, 56);

    for (int i = 0; i < 4; i++) {
      mArrows[i] = MakeSprite(mSheet, SHEET_ARROW);
      mArrows[i]->SetHotSpot(16, 16, -1);
      mArrows[i]->SetPosition(84.0f + i * 104.0f, 128);
    }
    mArrows[1]->SetFlip(true, -1);

    const unsigned tints[5] = {0xFFFFFF, 0x4040FF, 0x40FF40, 0xFF8040, 0x40E0FF};
    const float alphas[5] = {255, 255, 200, 140, 80};
    for (int i = 0; i < 5; i++) {
      mStars[i] = MakeSprite(mSheet, SHEET_STAR);
      mStars[i]->SetHotSpot(16, 16, -1);
      mStars[i]->SetPosition(56.0f + i * 92.0f, 200);
      mStars[i]->SetColor(tints[i]);
      mStars[i]->SetAlpha(alphas[i]);
    }

    mSparks = new KSpritePool(SPARK_SLOTS);
    for (int i = 0; i < SPARK_SLOTS; i++) mSparks->Add(MakeSpark(mSheet));
  }

  void Destroy() override {
    for (KSprite* s : mBalls) delete s;
    for (KSprite* s : mArrows) delete s;
    for (KSprite* s : mStars) delete s;
    delete mSparks;  // deletes the sparks it holds
    delete mSheet;   // sprites never own their texture
  }

  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    const float dt = engine->GetFrameSeconds();
    mTime += dt;
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();
    ExampleScreenshotKey();

    mRestartTimer += dt;
    if (mRestartTimer >= RESTART_SECONDS || engine->IsButtonPressed(PSP_CTRL_CROSS)) {
      mRestartTimer = 0;
      for (KSprite* ball : mBalls) ball->Restart();
    }
    for (KSprite* ball : mBalls) ball->Update(dt);

    mArrows[2]->SetRotation(mTime * 2.0f);
    const float pulse = 1.0f + 0.5f * std::sin(mTime * 3.0f);
    mArrows[3]->SetScale(pulse, 2.0f - pulse);

    for (int i = 0; i < 5; i++) mStars[i]->SetRotation(mTime * (i % 2 ? -1.0f : 1.0f));

    // A spark trail circling the screen.
    mSparkTimer += dt;
    while (mSparkTimer >= SPARK_EVERY) {
      mSparkTimer -= SPARK_EVERY;
      const float a = mTime * 1.5f;
      mSparks->ActivateFree(240 + 200 * std::cos(a), 144 + 110 * std::sin(a * 1.3f));
    }
    mSparks->UpdateAll(dt);
  }

  void Render() override {
    KRenderer* renderer = KRenderer::GetInstance();
    renderer->ClearScreen(BACKGROUND);
    KBitmapFont* font = ExampleCaptionFont();
    static const char* const BALL_NAMES[5] = {"LOOP", "ONCE_HOLD", "ONCE_REWIND", "ONCE_HIDE",
                                              "PING_PONG"};
    static const char* const ARROW_NAMES[4] = {"plain", "SetFlip", "SetRotation", "SetScale"};
    static const char* const STAR_NAMES[5] = {"white", "red", "green, alpha 200", "blue, 140",
                                              "yellow, 80"};
    font->Render(ALIGN_LEFT, "animation types (ANIM_...), restarted every 3 s:", 8, 20);
    for (int i = 0; i < 5; i++) {
      mBalls[i]->Render();
      font->Render(ALIGN_CENTER, BALL_NAMES[i], mBalls[i]->GetX(), 76);
    }
    for (int i = 0; i < 4; i++) {
      mArrows[i]->Render();
      font->Render(ALIGN_CENTER, ARROW_NAMES[i], mArrows[i]->GetX(), 150);
    }
    for (int i = 0; i < 5; i++) {
      mStars[i]->Render();
      font->Render(ALIGN_CENTER, STAR_NAMES[i], mStars[i]->GetX(), 222);
    }
    mSparks->RenderAll();
    int active = 0;
    for (int i = 0; i < SPARK_SLOTS; i++) active += mSparks->GetSprite(i)->IsActive();
    font->Printf(ALIGN_LEFT, 8, 252, "spark pool: %d of %d slots in use", active, SPARK_SLOTS);
    ExampleDrawTitle("Sprites", {{PSP_CTRL_CROSS, "restart"}});
  }
  void Pause() override {}
  void Resume() override {}

 private:
  KTexture* mSheet = nullptr;
  KSprite* mBalls[5] = {};
  KSprite* mArrows[4] = {};
  KSprite* mStars[5] = {};
  KSpritePool* mSparks = nullptr;
  float mTime = 0.0f;
  float mRestartTimer = 0.0f;
  float mSparkTimer = 0.0f;
};

}  // namespace

const char* KLauncher::GetTitle() { return "Sprites"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new SpritesApp(); }
