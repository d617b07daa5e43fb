#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sprites/KSprite.h"

class HelloApp : public KApp {
 public:
  void Create() override {
    // Res/ball.png, read from the Res folder beside the program.
    mTexture = KRenderer::GetInstance()->LoadTexture("ball.png", TEXTURE_VIDEO_MEMORY);
    mBall = new KSprite(mTexture, false, 0, 0, 32, 32);  // one frame: the 32 x 32 texels at (0, 0)
    mBall->SetHotSpot(16, 16, -1);                        // positions name the ball's centre
  }
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    // The stick is 0 to 255, 128 at rest: up to 128 pixels a second.
    mX += (engine->GetStickX() - 128) * engine->GetFrameSeconds();
    if (engine->IsButtonPressed(PSP_CTRL_CIRCLE)) engine->Quit();
  }
  void Render() override {
    // Colours are 0xAABBGGRR: alpha, blue, green, red. This is opaque dark blue.
    KRenderer::GetInstance()->ClearScreen(0xFF402010);
    mBall->SetPosition(mX, 136);
    mBall->Render();
  }
  void Destroy() override {
    delete mBall;     // a sprite never deletes its texture...
    delete mTexture;  // ...whoever loaded it does
  }
  void Pause() override {}
  void Resume() override {}

 private:
  KTexture* mTexture = nullptr;  // null when ball.png cannot be loaded; the sprite then draws nothing
  KSprite* mBall = nullptr;
  float mX = 240;
};

const char* KLauncher::GetTitle() { return "Hello"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new HelloApp(); }
