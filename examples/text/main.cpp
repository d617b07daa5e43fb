// example_text: the two fonts.
//   left    KBitmapFont (a "[HGEFONT]" font baked by fontbake): the three
//           alignments against a guide line, and PrintfBox wrapping words
//           into boxes with each vertical alignment
//   right   KDoubleByteFont with glyph files baked by glyphbake: Chinese text
//           (GBK) mixing half-width Latin letters with hanzi; its last line
//           drawn from a list prepared once; and a corner of the glyph
//           cache texture at full size, where each glyph was rendered on
//           first use
#include <cstring>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "engine/text/KDoubleByteFont.h"
#include "examples/common/ExampleCommon.h"

namespace {

constexpr PixelColor BACKGROUND = 0xFF302418;
constexpr PixelColor PANEL = 0xFF40302A;
constexpr PixelColor GUIDE = 0xFF4080F0;
constexpr PixelColor BOX = 0xFF907060;
constexpr int MAX_TEXT = 4096;
constexpr int COLUMN_LEFT = 244;  // the Chinese column runs to the screen's right edge
// The part of the glyph cache shown, in cells: as much as the column holds.
constexpr int CACHE_SHOWN_COLUMNS = 14;
constexpr int CACHE_SHOWN_ROWS = 4;

// Reads a text resource whole; the caller deletes it. Null when it cannot be read.
char* LoadText(const char* name) {
  KFileSystem* files = KFileSystem::GetInstance();
  if (!files->OpenFile(name)) return nullptr;
  const int size = files->GetFileSize();
  char* text = size >= 0 && size < MAX_TEXT ? new char[size + 1] : nullptr;
  int done = 0;
  while (text && done < size) {
    const int got = files->ReadFile(text + done, size - done);
    if (got <= 0) break;
    done += got;
  }
  files->CloseFile();
  if (text) text[done] = '\0';
  return text;
}

class TextApp : public KApp {
 public:
  void Create() override {
    ExampleUseResources();
    mFont = new KBitmapFont("serif.fnt");
    mHanzi = new KDoubleByteFont();
    mHanzi->Load("hanzi16_sb.bin", "hanzi16_db.bin", 16, true);
    mHeading = new KDoubleByteFont();
    mHeading->Load("hanzi24_sb.bin", "hanzi24_db.bin", 24, false);

    // chinese.txt (GBK): a heading line, then the body; its last line is
    // prepared once and drawn from the list every frame.
    mText = LoadText("chinese.txt");
    if (mText) {
      char* body = std::strchr(mText, '\n');
      if (body) *body++ = '\0';
      else body = mText + std::strlen(mText);
      char* end = body + std::strlen(body);
      while (end > body && (end[-1] == '\n' || end[-1] == '\r')) *--end = '\0';
      char* last = std::strrchr(body, '\n');
      if (last) {
        *last = '\0';
        mPreparedCount = mHanzi->PrepareString(last + 1, mPrepared);
      }
      mBody = body;
    }
  }
  void Destroy() override {
    delete mFont;
    delete mHanzi;
    delete mHeading;
    delete[] mText;
  }
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();
    ExampleScreenshotKey();
  }
  void Render() override {
    KRenderer* renderer = KRenderer::GetInstance();
    renderer->ClearScreen(BACKGROUND);
    DrawBitmapFontSide(renderer);
    DrawDoubleByteSide(renderer);
    ExampleDrawTitle("Text");
  }
  void Pause() override {}
  void Resume() override {}

 private:
  void DrawBitmapFontSide(KRenderer* renderer) {
    const float guide = 120;
    renderer->DrawLine(guide, 24, guide, 96, GUIDE);
    mFont->SetScale(0.8f);
    mFont->SetColor(0xFFFFFFFF);
    mFont->Render(ALIGN_LEFT, "ALIGN_LEFT", guide, 28);
    mFont->SetColor(0xFF80E0FF);
    mFont->Render(ALIGN_CENTER, "ALIGN_CENTER", guide, 50);
    mFont->SetColor(0xFF80FF80);
    mFont->Render(ALIGN_RIGHT, "ALIGN_RIGHT", guide, 72);

    struct Box {
      float x, y, w, h;
      int align;
      PixelColor color;
      const char* text;
    } boxes[] = {
        {6, 104, 112, 78, ALIGN_LEFT | ALIGN_TOP, 0xFFFFFFFF, "PrintfBox wraps words to its box."},
        {124, 104, 112, 78, ALIGN_CENTER | ALIGN_MIDDLE, 0xFFFFD080, "Centred in the middle."},
        {6, 188, 230, 78, ALIGN_RIGHT | ALIGN_BOTTOM, 0xFFA0FFA0,
         "Right and bottom: %d boxes, no clipping."},
    };
    for (const Box& b : boxes) {
      renderer->DrawRect(b.x, b.y, b.w, b.h, BOX);
      mFont->SetColor(b.color);
      mFont->PrintfBox(b.align, b.x + 4, b.y + 3, b.w - 8, b.h - 6, b.text, 3);
    }
    mFont->SetScale(1.0f);
  }

  void DrawDoubleByteSide(KRenderer* renderer) {
    renderer->FillRect(COLUMN_LEFT - 4, 22, EXAMPLE_SCREEN_WIDTH - COLUMN_LEFT + 4, 246, PANEL);
    if (!mText) {
      ExampleCaptionFont()->Render(ALIGN_LEFT, "chinese.txt is missing", COLUMN_LEFT, 40);
      return;
    }
    const float centre = (COLUMN_LEFT + EXAMPLE_SCREEN_WIDTH) * 0.5f;
    mHeading->SetColor(0xFF60D0FF);
    mHeading->RenderString(mText, DBFONT_ALIGN_CENTER, centre, 42);
    // The pen marks a glyph's centre: start half a cell in from the column.
    mHanzi->SetColor(0xFFFFFFFF);
    mHanzi->RenderString(mBody, DBFONT_ALIGN_LEFT, COLUMN_LEFT + 8, 76);
    mHanzi->SetColor(0xFF80FFC0);
    mHanzi->RenderPrepared(mPrepared, mPreparedCount, COLUMN_LEFT + 8, 176);

    // The cache: a 256 x 256 texture of 16 x 16 cells, filled row by row in
    // order of first use. Its top-left corner is shown at full size, so its
    // glyphs can be read as the font wrote them.
    const float left = COLUMN_LEFT + 4, top = 204;
    const int shownWidth = CACHE_SHOWN_COLUMNS * mHanzi->mSize, shownHeight = CACHE_SHOWN_ROWS * mHanzi->mSize;
    const int used = mHanzi->mCellCodes && mHanzi->mCellCodes[mHanzi->mCellCount - 1] != -1
                         ? mHanzi->mCellCount
                         : mHanzi->mNextCell;
    ExampleCaptionFont()->Printf(ALIGN_LEFT, left, top - 16, "glyph cache: %d of %d cells used", used,
                                 mHanzi->mCellCount);
    renderer->FillRect(left, top, float(shownWidth), float(shownHeight), 0xFF000000);
    KQuad cache(mHanzi->mTexture, 0, 0, float(shownWidth), float(shownHeight));
    renderer->RenderQuad(&cache, left, top, 0, 1.0f, 1.0f);
  }

  KBitmapFont* mFont = nullptr;
  KDoubleByteFont* mHanzi = nullptr;
  KDoubleByteFont* mHeading = nullptr;
  char* mText = nullptr;
  const char* mBody = "";
  int mPrepared[MAX_TEXT];
  int mPreparedCount = 0;
};

}  // namespace

const char* KLauncher::GetTitle() { return "Text"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new TextApp(); }
