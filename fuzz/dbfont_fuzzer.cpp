// Any bytes as the two glyph files of a double-byte font: the first byte
// picks the glyph size (1 to 32) and half-width mode, the second where the
// rest is cut into the single-byte and the double-byte file. The font is then
// drawn and measured with text that reaches the ends of both glyph grids
// (the first and last lead and trail bytes, a lead byte 0xFF, a lead byte
// with no trail byte), so a glyph read past a short file shows.
#include "engine/text/KDoubleByteFont.h"
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  if (size < 2) return 0;
  const int glyphSize = 1 + data[0] % 32;
  const bool halfWidth = (data[0] & 0x80) != 0;
  const size_t rest = size - 2;
  const size_t cut = rest == 0 ? 0 : data[1] * rest / 255;
  if (scratch.Write("sb.bin", data + 2, cut).empty() ||
      scratch.Write("db.bin", data + 2 + cut, rest - cut).empty())
    return 0;

  KFileSystem* files = KFileSystem::GetInstance();
  files->SetResourceRoot(scratch.Folder() + "/");
  {
    KDoubleByteFont font;
    if (font.Load("sb.bin", "db.bin", glyphSize, halfWidth)) {
      static const char kText[] =
          "A\x01z\x7F\x80\n\x81\x40\xFE\xFE\xB0\xA1\x81\x7F\xFF\xFF\x81\xFF\r\t~\x81";
      KRenderer* renderer = KRenderer::GetInstance();
      renderer->BeginScene();
      font.RenderString(kText, DBFONT_ALIGN_CENTER, 240, 20);
      int entries[64];
      const int count = font.PrepareString(kText, entries);
      font.RenderPrepared(entries, count, 10, 200);
      renderer->EndScene();
      int width = 0, height = 0;
      font.Measure(kText, &width, &height);
    }
  }
  files->SetResourceRoot("Res/");
  return 0;
}
