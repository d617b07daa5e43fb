// example_zip: resources read from a password-protected zip archive that
// stands in for the resource folder. vault.zip (made by the examples'
// make_zip tool) holds Res/vault.png and Res/note.txt, enciphered with the
// traditional zip password. The example reads them with the right password,
// tries the note with a wrong one (the read is refused), and shows that while
// the archive is attached the folder is not consulted.
#include <cstdio>
#include <cstring>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "examples/common/ExampleCommon.h"

namespace {

// A demonstration value, documented with the example: the archive only shows
// how a password archive is read, it guards nothing.
constexpr const char* DEMO_PASSWORD = "wumblez-demo";
constexpr const char* WRONG_PASSWORD = "not-the-password";
constexpr const char* ARCHIVE = "examples/Res/vault.zip";
constexpr const char* ARCHIVE_ROOT = "Res/";  // the archive's members lie under Res/
constexpr PixelColor BACKGROUND = 0xFF281C14;
constexpr int NOTE_BYTES = 512;

// Reads a resource whole into text (cut to fit); false when it cannot be
// opened or any read fails.
bool ReadNote(const char* name, char* text, int room) {
  KFileSystem* files = KFileSystem::GetInstance();
  text[0] = '\0';
  if (!files->OpenFile(name)) return false;
  int done = 0;
  bool ok = true;
  char chunk[256];
  for (;;) {
    const int got = files->ReadFile(chunk, sizeof chunk);
    if (got < 0) ok = false;
    if (got <= 0) break;
    const int take = got < room - 1 - done ? got : room - 1 - done;
    std::memcpy(text + done, chunk, size_t(take));
    done += take;
  }
  files->CloseFile();
  text[done] = '\0';
  if (done > 0 && text[done - 1] == '\n') text[done - 1] = '\0';
  return ok;
}

class ZipApp : public KApp {
 public:
  void Create() override {
    ExampleUseResources();
    ExampleCaptionFont();  // loaded from the folder before the archive takes over
    KFileSystem* files = KFileSystem::GetInstance();
    files->SetResourceRoot(ARCHIVE_ROOT);

    if (files->AttachZip(ARCHIVE, WRONG_PASSWORD)) {
      char ignored[NOTE_BYTES];
      mWrongRefused = !ReadNote("note.txt", ignored, sizeof ignored);
    }
    mAttached = files->AttachZip(ARCHIVE, DEMO_PASSWORD);
    if (mAttached) {
      mPicture = KRenderer::GetInstance()->LoadTexture("vault.png", TEXTURE_VIDEO_MEMORY);
      mNoteRead = ReadNote("note.txt", mNote, sizeof mNote);
      // The caption font lives in the folder, not in the archive.
      mFolderHidden = !files->OpenFile("caption.fnt");
      files->CloseFile();
    }
    files->DetachZip();
    ExampleUseResources();
  }
  void Destroy() override { delete mPicture; }
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();
    ExampleScreenshotKey();
    mTime += engine->GetFrameSeconds();
  }
  void Render() override {
    KRenderer* renderer = KRenderer::GetInstance();
    renderer->ClearScreen(BACKGROUND);
    KBitmapFont* font = ExampleCaptionFont();
    if (mPicture) {
      KQuad quad(mPicture, 0, 0, float(mPicture->mWidth), float(mPicture->mHeight));
      quad.SetHotSpot(64, 64);
      renderer->RenderQuad(&quad, 100, 130, 0, 1.4f, 1.4f);
    } else {
      renderer->DrawRect(10, 40, 180, 180, 0xFF4040C0);
      font->Render(ALIGN_CENTER, "vault.png not loaded", 100, 124);
    }
    font->Render(ALIGN_CENTER, "vault.png from the archive", 100, 226);

    struct Line {
      const char* label;
      bool good;
    } lines[] = {
        {"archive attached with the demo password", mAttached},
        {"picture from an enciphered member", mPicture != nullptr},
        {"note read and its CRC checked", mNoteRead},
        {"wrong password: the read is refused", mWrongRefused},
        {"folder files hidden while attached", mFolderHidden},
    };
    float y = 36;
    for (const Line& line : lines) {
      renderer->FillCircle(214, y + 7, 5, line.good ? 0xFF50D050 : 0xFF4040E0);
      font->SetColor(line.good ? 0xFFFFFFFF : 0xFF8080FF);
      font->Render(ALIGN_LEFT, line.label, 226, y);
      y += 20;
    }
    font->SetColor(0xFFC0E0F0);
    renderer->DrawRect(204, 144, 268, 100, 0xFF705040);
    font->PrintfBox(ALIGN_LEFT | ALIGN_MIDDLE, 210, 148, 256, 92, "%s",
                    mNote[0] ? mNote : "(the note could not be read)");
    font->SetColor(0xFFFFFFFF);
    font->Printf(ALIGN_LEFT, 204, 252, "password (a demo value): %s", DEMO_PASSWORD);
    ExampleDrawTitle("Resources from a zip");
  }
  void Pause() override {}
  void Resume() override {}

 private:
  KTexture* mPicture = nullptr;
  char mNote[NOTE_BYTES] = {};
  bool mAttached = false;
  bool mNoteRead = false;
  bool mWrongRefused = false;
  bool mFolderHidden = false;
  float mTime = 0.0f;
};

}  // namespace

const char* KLauncher::GetTitle() { return "Resources from a zip"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new ZipApp(); }
