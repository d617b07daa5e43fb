#include "tools/glyphbake/glyph_baker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// One iconv converter from GBK to UTF-32 (little-endian, no byte-order mark).
class GbkConverter {
 public:
  GbkConverter() : mHandle(iconv_open("UTF-32LE", "GBK")) {}
  ~GbkConverter() {
    if (Ok()) iconv_close(mHandle);
  }
  GbkConverter(const GbkConverter&) = delete;
  GbkConverter& operator=(const GbkConverter&) = delete;
  bool Ok() const { return mHandle != reinterpret_cast<iconv_t>(-1); }

  int32_t Convert(const char* bytes, size_t length) {
    if (!Ok()) return -1;
    iconv(mHandle, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char in[2] = {bytes[0], length > 1 ? bytes[1] : '\0'};
    unsigned char out[8] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = length, outLeft = sizeof(out);
    if (iconv(mHandle, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1) || inLeft != 0 ||
        sizeof(out) - outLeft != 4) {
      return -1;
    }
    return int32_t(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
  }

 private:
  iconv_t mHandle;
};

// A glyph being assembled: size rows of rowBytes bytes, bits MSB first.
class GlyphBits {
 public:
  GlyphBits(uint8_t* bytes, int rowBytes, int rows, int bandLeft, int bandWidth)
      : mBytes(bytes), mRowBytes(rowBytes), mRows(rows), mLeft(bandLeft), mWidth(bandWidth) {}

  // Sets pixel (x, y) of the cell when it lies inside the glyph's band.
  bool Set(int x, int y) {
    if (y < 0 || y >= mRows || x < mLeft || x >= mLeft + mWidth) return false;
    const int bit = x - mLeft;
    mBytes[y * mRowBytes + (bit >> 3)] |= uint8_t(0x80 >> (bit & 7));
    return true;
  }

 private:
  uint8_t* mBytes;
  int mRowBytes, mRows, mLeft, mWidth;
};

class Baker {
 public:
  Baker(const GlyphBakeOptions& options, FT_Face face) : mOptions(options), mFace(face) {
    // The baseline splits the cell in the ratio of the font's ascent to its descent.
    const double ascent = face->ascender, descent = -face->descender;
    mBaseline = int(std::lround(options.size * ascent / std::max(1.0, ascent + descent)));
  }

  // Renders code point cp into glyph, centred on the band; true when any ink landed.
  bool Render(int32_t cp, GlyphBits* glyph, int bandWidth) {
    const FT_UInt index = FT_Get_Char_Index(mFace, FT_ULong(cp));
    if (index == 0) return false;
    const bool mono = mOptions.threshold == 0;
    const FT_Int32 flags = FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(mFace, index, flags) != 0) return false;
    const FT_GlyphSlot slot = mFace->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int advance = int((slot->advance.x + 32) >> 6);
    const int width = int(bitmap.width), rows = int(bitmap.rows);
    // Centred on its advance and sitting on the baseline; a glyph that would
    // stick out of the band or the cell is moved in rather than cut.
    int left = (bandWidth - advance) / 2 + slot->bitmap_left;
    left = std::max(0, std::min(left, bandWidth - width));
    int top = mBaseline - slot->bitmap_top;
    top = std::max(0, std::min(top, mOptions.size - rows));
    bool inked = false;
    for (unsigned row = 0; row < bitmap.rows; row++) {
      const unsigned char* line = bitmap.buffer + int(row) * bitmap.pitch;
      for (unsigned col = 0; col < bitmap.width; col++) {
        const bool ink = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                             ? (line[col >> 3] & (0x80 >> (col & 7))) != 0
                             : line[col] >= mOptions.threshold;
        if (ink) inked |= glyph->Set(mBandLeft + left + int(col), top + int(row));
      }
    }
    return inked;
  }

  void SetBand(int left) { mBandLeft = left; }

 private:
  const GlyphBakeOptions& mOptions;
  FT_Face mFace;
  int mBaseline = 0;
  int mBandLeft = 0;
};

// Narrows the face so that the widest printable ASCII character fits the band.
void FitSingleByteWidth(FT_Face face, int size, int bandWidth) {
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
  int widest = 0;
  for (int c = 33; c < 127; c++) {
    if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_DEFAULT) == 0) {
      widest = std::max(widest, int((face->glyph->advance.x + 63) >> 6));
    }
  }
  if (widest > bandWidth) {
    FT_Set_Pixel_Sizes(face, FT_UInt(std::max(1, size * bandWidth / widest)), FT_UInt(size));
  }
}

}  // namespace

int32_t GbkToUnicode(int lead, int trail) {
  GbkConverter converter;
  const char bytes[2] = {char(lead), char(trail)};
  return converter.Convert(bytes, 2);
}

bool BakeGlyphs(const GlyphBakeOptions& options, GlyphBakeResult* result, std::string* error) {
  if (options.size < 1 || options.size > 256) {
    *error = "the size must lie between 1 and 256";
    return false;
  }
  if (options.threshold < 0 || options.threshold > 255) {
    *error = "the threshold must lie between 0 and 255";
    return false;
  }
  GbkConverter gbk;
  if (!gbk.Ok()) {
    *error = "iconv cannot convert from GBK";
    return false;
  }
  FT_Library library;
  if (FT_Init_FreeType(&library) != 0) {
    *error = "FreeType cannot start";
    return false;
  }
  FT_Face face;
  if (FT_New_Face(library, options.fontPath.c_str(), options.faceIndex, &face) != 0) {
    FT_Done_FreeType(library);
    *error = "cannot open the font " + options.fontPath;
    return false;
  }

  const int size = options.size;
  Baker baker(options, face);

  // Single-byte glyphs: 8 (or 16) pixels a row.
  const int sbBytes = SingleByteGlyphBytes(size);
  const int sbRowBytes = size <= 16 ? 1 : 2;
  const int sbBand = std::min(size, sbRowBytes * 8);
  result->singleByte.assign(size_t(GLYPHBAKE_SINGLE_BYTE_GLYPHS) * sbBytes, 0);
  result->singleByteGlyphs = 0;
  FitSingleByteWidth(face, size, sbBand);
  for (int b = 33; b < GLYPHBAKE_SINGLE_BYTE_GLYPHS; b++) {
    const char byte = char(b);
    const int32_t cp = b < 128 ? b : gbk.Convert(&byte, 1);
    if (cp < 0) continue;
    GlyphBits bits(&result->singleByte[size_t(b) * sbBytes], sbRowBytes, size, 0, sbBand);
    if (baker.Render(cp, &bits, sbBand)) result->singleByteGlyphs++;
  }

  // Double-byte glyphs: the whole cell.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
  const int dbBytes = DoubleByteGlyphBytes(size);
  result->doubleByte.assign(size_t(GLYPHBAKE_DOUBLE_BYTE_GLYPHS) * dbBytes, 0);
  result->doubleByteGlyphs = 0;
  int index = 0;
  for (int lead = 0x81; lead <= 0xFE; lead++) {
    for (int trail = 0x40; trail <= 0xFE; trail++, index++) {
      const char bytes[2] = {char(lead), char(trail)};
      const int32_t cp = gbk.Convert(bytes, 2);
      if (cp < 0) continue;
      GlyphBits bits(&result->doubleByte[size_t(index) * dbBytes], (size + 7) / 8, size, 0, size);
      if (baker.Render(cp, &bits, size)) result->doubleByteGlyphs++;
    }
  }

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return true;
}
