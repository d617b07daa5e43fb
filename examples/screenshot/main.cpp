// example_screenshot: the screenshot key. X (or SELECT, as in every example,
// or the host's own key, F12 on the desktop) asks the host to save the next
// frame shown as the player's screenshot (HostRequestScreenshot); when the
// host reports a new one, the picture is loaded back through the file system
// and shown as a thumbnail with its name.
#include <cmath>
#include <cstring>
#include <string>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "examples/common/ExampleCommon.h"
#include "platform/screenshot.h"

namespace {

constexpr float MESSAGE_SECONDS = 2.0f;
constexpr float FLASH_SECONDS = 0.25f;
constexpr float THUMB_SCALE = 0.35f;

class ScreenshotApp : public KApp {
 public:
  void Create() override { ExampleUseResources(); }
  void Destroy() override { delete mThumbnail; }

  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    const float dt = engine->GetFrameSeconds();
    mTime += dt;
    mSinceShot += dt;
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();

    if (engine->IsButtonPressed(PSP_CTRL_CROSS)) HostRequestScreenshot();
    ExampleScreenshotKey();
    const unsigned saved = HostScreenshotsSaved(mLastShot, sizeof mLastShot);
    if (saved != mShotCount) {
      mShotCount = saved;
      mSinceShot = 0;
      LoadThumbnail();
    }
  }

  void Render() override {
    KRenderer* renderer = KRenderer::GetInstance();
    // A scene that changes every frame, so that each shot is different.
    const PixelColor sky[4] = {0xFF603010, 0xFF90A040, 0xFF90A040, 0xFF603010};
    renderer->FillGradientRect(0, 0, 480, 272, sky);
    for (int i = 0; i < 7; i++) {
      const float a = mTime * (0.6f + i * 0.15f) + i;
      renderer->FillCircle(240 + 170 * std::cos(a), 150 + 80 * std::sin(a * 1.7f), 14.0f + i * 2,
                           0xC0000000 | (0x30 + i * 0x20) << 16 | 0x80 << 8 | (0xF0 - i * 0x18));
    }
    renderer->FillRegularPolygon(240, 150, 90, mTime, 5, 0xFF40D0F8);

    KBitmapFont* font = ExampleCaptionFont();
    if (mThumbnail) {
      const float w = 480 * THUMB_SCALE, h = 272 * THUMB_SCALE;
      renderer->FillRect(480 - w - 12, 272 - h - 28, w + 4, h + 4, 0xFFFFFFFF);
      KQuad quad(mThumbnail, 0, 0, 480, 272);
      renderer->RenderQuad(&quad, 480 - w - 10, 272 - h - 26, 0, THUMB_SCALE, THUMB_SCALE);
      font->Printf(ALIGN_RIGHT, 470, 250, "%s, loaded back", ShotName());
    }
    if (mShotCount && mSinceShot < MESSAGE_SECONDS) {
      font->SetScale(1.5f);
      font->Printf(ALIGN_CENTER, 240, 40, "saved %s", ShotName());
      font->SetScale(1.0f);
    } else {
      font->Printf(ALIGN_CENTER, 240, 40, "press %s to save the screen as a PNG",
                   ExampleButtonName(PSP_CTRL_CROSS));
    }
    if (mShotCount && mSinceShot < FLASH_SECONDS) {
      const unsigned alpha = unsigned(200 * (1.0f - mSinceShot / FLASH_SECONDS));
      renderer->FillRect(0, 0, 480, 272, alpha << 24 | 0xFFFFFF);
    }
    ExampleDrawTitle("Screenshots", {{PSP_CTRL_CROSS, "save"}});
  }
  void Pause() override {}
  void Resume() override {}

 private:
  // The shot's name in its folder.
  const char* ShotName() const {
    const char* slash = std::strrchr(mLastShot, '/');
    return slash ? slash + 1 : mLastShot;
  }

  // The shot lies in the host's folder for saves, outside the resources: the
  // root is moved to its folder for the one load.
  void LoadThumbnail() {
    const std::string path = mLastShot;
    const std::size_t slash = path.rfind('/');
    KFileSystem::GetInstance()->SetResourceRoot(slash == std::string::npos ? "" : path.substr(0, slash + 1));
    KTexture* picture = KRenderer::GetInstance()->LoadTexture(ShotName(), TEXTURE_MAIN_MEMORY);
    ExampleUseResources();
    if (picture) {
      delete mThumbnail;
      mThumbnail = picture;
    }
  }

  KTexture* mThumbnail = nullptr;
  char mLastShot[4096] = {};  // the newest screenshot's path
  unsigned mShotCount = 0;
  float mTime = 0.0f;
  float mSinceShot = 0.0f;
};

}  // namespace

const char* KLauncher::GetTitle() { return "Screenshots"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new ScreenshotApp(); }
