// Any bytes as a font description: KBitmapFont reads what it can, refuses the
// rest, and never reads or writes outside its buffers. The description lies
// beside a small real picture, "a.png", so inputs that name it go on to their
// "Char" lines with a texture loaded; every font is then measured over all
// byte values and coloured, which touches each glyph it made.
#include "fuzz/fuzz_harness.h"
#include "engine/text/KBitmapFont.h"

namespace {

// An 8 x 4 RGBA PNG: white, its left half transparent.
const uint8_t PICTURE[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xB3, 0xCD, 0x7E,
    0xF0, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xFF, 0xFF, 0x3F,
    0x03, 0x1A, 0x46, 0x01, 0x0C, 0xB4, 0x57, 0x00, 0x00, 0x5D, 0xB0, 0x6F, 0x91, 0xD0, 0x1F, 0xFB,
    0xCE, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  static const bool pictureWritten = !scratch.Write("a.png", PICTURE, sizeof PICTURE).empty();
  if (!pictureWritten || scratch.Write("f.fnt", data, size).empty()) return 0;

  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot(scratch.Folder() + "/");
  {
    KBitmapFont font("f.fnt");
    char text[257];
    for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(i == 0 ? '\n' : i);
    text[256] = '\0';
    font.SetTracking(1.0f);
    volatile float width = font.GetStringWidth(text);
    (void)width;
    font.SetColor(0xFF00FF00u);
  }
  files->SetResourceRoot("Res/");
  return 0;
}
