// KBitmapFont: single-byte text drawn with glyphs cut from one picture. The
// layout comes from an "[HGEFONT]" description read through KFileSystem:
//
//   [HGEFONT]
//   Bitmap=font1.png
//   Char=" ",1,1,4,17,0,0
//   Char=41,7,1,10,17,1,2        (hexadecimal code, x, y, width, height, before, after)
//
// The first line must be exactly "[HGEFONT]". "Bitmap" names the picture,
// relative to the description's folder; "Char" lines define glyphs by a quoted
// byte or a hexadecimal code; other lines are ignored. Lines longer than
// MAX_LINE_LENGTH characters, "Char" lines missing any of the six numbers and
// codes above 255 are ignored; a picture that cannot be loaded (or whose path
// is longer than MAX_PATH_LENGTH) ends the reading, keeping the glyphs read so
// far. A later "Bitmap" line changes the picture for the glyphs after it; the
// glyphs before it keep drawing from theirs. A glyph defined twice keeps its
// last definition. A description that cannot be read (or is larger than
// MAX_FILE_SIZE), or a glyph there is no memory for, gives a font without
// glyphs (said on standard error): it draws nothing and measures every text
// as 0 wide.
//
// Formatted text goes through one shared buffer of TEXT_BUFFER_SIZE bytes and
// is cut to its last character that fits; Printf and PrintfBox are therefore
// not re-entrant. Drawing allocates nothing. Main thread only.
#pragma once

#include <vector>

#include "engine/graphics/KTexture.h"

// Alignment: bits 0-1 horizontal, bits 2-3 vertical (PrintfBox only). A
// horizontal 3 acts as ALIGN_LEFT, a vertical 12 as ALIGN_TOP.
enum {
  ALIGN_LEFT = 0,
  ALIGN_RIGHT = 1,   // text ends at x (PrintfBox: at the box's right edge)
  ALIGN_CENTER = 2,  // text centred on x (PrintfBox: on the box's middle)
  ALIGN_TOP = 0,
  ALIGN_BOTTOM = 4,
  ALIGN_MIDDLE = 8,
};

class KBitmapFont {
 public:
  static constexpr int GLYPH_COUNT = 256;
  static constexpr int TEXT_BUFFER_SIZE = 256;  // formatted text: 255 characters at most
  static constexpr int MAX_LINE_LENGTH = 255;   // of a description line
  static constexpr int MAX_PATH_LENGTH = 511;   // of the picture's path
  static constexpr int MAX_FILE_SIZE = 1 << 20; // of a description file

  explicit KBitmapFont(const char* fileName);
  ~KBitmapFont();
  KBitmapFont(const KBitmapFont&) = delete;
  KBitmapFont& operator=(const KBitmapFont&) = delete;

  // Draws text with its first line's top at y; only the horizontal alignment
  // bits count. Each line is placed by the widest of it and the lines after
  // it. A byte without a glyph is drawn as "?", or skipped when there is no "?".
  // Glyphs defined before the "Bitmap" line take their room but draw nothing.
  void Render(int align, const char* text, float x, float y);
  // Formats with the C library's printf rules, then Render.
  void Printf(int align, float x, float y, const char* format, ...)
      __attribute__((format(printf, 5, 6)));
  // Formats, wraps at spaces to the box width (a word wider than the box keeps
  // a line of its own, never split) and draws the block aligned in the box
  // whose top-left corner is (x, y). The box does not clip.
  void PrintfBox(int align, float x, float y, float width, float height, const char* format,
                 ...) __attribute__((format(printf, 7, 8)));
  // Width of the widest line, scaled.
  float GetStringWidth(const char* text) const;

  // Colours every glyph from now on.
  void SetColor(PixelColor color);
  void SetScale(float scale) { mScale = scale; }
  void SetWidthFactor(float factor) { mWidthFactor = factor; }
  void SetRotation(float radians) { mRotation = radians; }
  void SetTracking(float texels) { mTracking = texels; }
  void SetLineSpacing(float factor) { mLineSpacing = factor; }
  float GetScale() const { return mScale; }
  float GetHeight() const { return mHeight; }
  PixelColor GetColor() const { return mColor; }
  // The glyph of a byte value, or null where the font has none.
  const KQuad* GetGlyph(unsigned char c) const { return mGlyphs[c]; }
  float GetSpaceBefore(unsigned char c) const { return mSpaceBefore[c]; }
  float GetSpaceAfter(unsigned char c) const { return mSpaceAfter[c]; }
  const KTexture* GetTexture() const { return mTexture; }

 private:
  void Load(const char* fileName);
  static bool Reload(void* font, const char* fileName);
  void ReadBitmapLine(const char* line, const char* fileName, bool* stop);
  // False only when there is no memory for the glyph.
  bool ReadCharLine(const char* line);
  bool SetGlyph(int code, int x, int y, int width, int height, int before, int after);
  void DropGlyphs();
  // False (nothing changed) when there is no memory to keep the picture.
  bool RetireTexture();
  bool GlyphsUse(const KTexture* texture) const;
  // Glyph used for byte c (its own, else "?", else null) and its spaces.
  KQuad* GlyphFor(unsigned char c, float* before, float* after) const;
  // Unscaled width of the characters in [begin, end), a single line.
  float LineWidth(const char* begin, const char* end) const;
  float PenStart(int align, const char* text, float x) const;
  void Wrap(char* text, float width) const;

  KTexture* mTexture = nullptr;
  KQuad* mGlyphs[GLYPH_COUNT] = {};
  float mSpaceBefore[GLYPH_COUNT] = {};
  float mSpaceAfter[GLYPH_COUNT] = {};
  float mHeight = 0.0f;
  float mScale = 1.0f;
  float mWidthFactor = 1.0f;
  float mRotation = 0.0f;
  float mTracking = 0.0f;
  float mLineSpacing = 1.0f;
  PixelColor mColor = 0xFFFFFFFFu;
  // Pictures named by earlier "Bitmap" lines that glyphs still draw from;
  // owned like mTexture. One no glyph uses is freed, so there are never more
  // than GLYPH_COUNT.
  std::vector<KTexture*> mOldTextures;

  static char sTextBuffer[TEXT_BUFFER_SIZE];
};
