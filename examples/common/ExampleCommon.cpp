#include "examples/common/ExampleCommon.h"

#include <cstdio>
#include <sys/stat.h>

#include "engine/core/KEngine.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "platform/ctrl.h"

namespace {

constexpr int TITLE_BAR_HEIGHT = 18;
constexpr PixelColor TITLE_BAR_COLOR = 0xE0301810;  // dark blue, mostly opaque
constexpr PixelColor TITLE_COLOR = 0xFFFFFFFF;
constexpr PixelColor HINT_COLOR = 0xFFB0D0E0;
constexpr int MAX_SHOTS = 999;

KBitmapFont* gCaption = nullptr;

bool FileExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

}  // namespace

void ExampleUseResources() { KFileSystem::GetInstance()->SetResourceRoot(EXAMPLE_RESOURCE_ROOT); }

KBitmapFont* ExampleCaptionFont() {
  if (!gCaption) gCaption = new KBitmapFont("caption.fnt");
  gCaption->SetColor(0xFFFFFFFF);
  gCaption->SetScale(1.0f);
  return gCaption;
}

void ExampleDrawTitle(const char* title, const char* hint) {
  KRenderer* renderer = KRenderer::GetInstance();
  renderer->FillRect(0, 0, EXAMPLE_SCREEN_WIDTH, TITLE_BAR_HEIGHT, TITLE_BAR_COLOR);
  KBitmapFont* font = ExampleCaptionFont();
  font->SetColor(TITLE_COLOR);
  font->Render(ALIGN_LEFT, title, 6, 2);
  font->SetColor(HINT_COLOR);
  font->Render(ALIGN_RIGHT, hint, EXAMPLE_SCREEN_WIDTH - 6, 2);
  font->SetColor(0xFFFFFFFF);
}

int ExampleSaveScreenshot() {
  char name[32];
  for (int n = 1; n <= MAX_SHOTS; n++) {
    std::snprintf(name, sizeof name, "shot_%03d.png", n);
    if (FileExists(name)) continue;
    // ScreenShot's result is 0 both for a clean close and for a file it could
    // not make; a failed write leaves no file, so the file tells which.
    KRenderer::GetInstance()->ScreenShot(name);
    return FileExists(name) ? n : 0;
  }
  return 0;
}

int ExampleScreenshotKey() {
  return KEngine::GetInstance()->IsButtonPressed(PSP_CTRL_SELECT) ? ExampleSaveScreenshot() : 0;
}
