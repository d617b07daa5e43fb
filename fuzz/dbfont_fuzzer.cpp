// Any bytes as the two glyph files of a double-byte font: the first byte
// picks the glyph size (1 to 32) and half-width mode, the second where the
// rest is cut into the single-byte and the double-byte file. The font is then
// drawn and measured with text that reaches the ends of both glyph grids
// (the first and last lead and trail bytes, a lead byte 0xFF, a lead byte
// with no trail byte), so a glyph read past a short file shows.
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::LoadDoubleByteFontBytes(scratch, data, size);
  return 0;
}
