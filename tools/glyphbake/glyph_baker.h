// The glyph baker: renders a TrueType font into the two raw glyph files that
// KDoubleByteFont reads, for one glyph size.
//   single-byte file: byte values 0 to 128, each size rows of one byte (8
//     pixels) when size <= 16, of two bytes (16 pixels) above; the glyph is
//     centred in that band.
//   double-byte file: the GBK grid, lead bytes 0x81 to 0xFE by trail bytes
//     0x40 to 0xFE (126 x 191 glyphs) in that order, each size rows of
//     (size + 7) / 8 bytes.
// Bits are ink, most significant bit leftmost. Each character is converted
// from its code page (ASCII for single bytes, "GBK" for pairs) to Unicode
// with iconv; byte values that are not characters there, and characters the
// font lacks, stay blank.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GlyphBakeOptions {
  std::string fontPath;
  int faceIndex = 0;  // face of a font collection (.ttc)
  int size = 16;      // glyph cell size in pixels, 1 to 256
  // 1 to 255: anti-aliased rendering, ink where coverage reaches this value;
  // 0: FreeType's hinted monochrome rendering.
  int threshold = 100;
};

struct GlyphBakeResult {
  std::vector<uint8_t> singleByte;
  std::vector<uint8_t> doubleByte;
  int singleByteGlyphs = 0;  // characters that got ink
  int doubleByteGlyphs = 0;
};

// Renders both files into memory. False, with a message in *error, when the
// size is out of range, the font cannot be opened or iconv lacks "GBK".
bool BakeGlyphs(const GlyphBakeOptions& options, GlyphBakeResult* result, std::string* error);

// Unicode code point of a GBK pair, or -1 when the pair is not a character.
int32_t GbkToUnicode(int lead, int trail);

// Byte sizes of one glyph in each file.
inline int SingleByteGlyphBytes(int size) { return size <= 16 ? size : 2 * size; }
inline int DoubleByteGlyphBytes(int size) { return (size + 7) / 8 * size; }

constexpr int GLYPHBAKE_SINGLE_BYTE_GLYPHS = 129;
constexpr int GLYPHBAKE_DOUBLE_BYTE_GLYPHS = 126 * 191;
