// KDoubleByteFont: text that mixes single-byte characters (byte values 1 to
// 128) with double-byte characters (a lead byte 0x81 to 0xFE and a trail
// byte 0x40 to 0xFE, numbered on the GBK grid of 191 trail values per lead).
// Glyphs are square, mSize x mSize pixels, read from two raw bitmap files and
// rendered on first use into one 256 x 256 cache texture, cell by cell; each
// cell is drawn as its own KQuad through KRenderer::RenderQuad.
//
// Glyph files have no header; a 1 bit is ink, most significant bit leftmost.
//   single-byte: glyph b at b * S (S = mSize when mSize <= 16, else 2 * mSize);
//                one byte (8 pixels) per row up to size 16, two bytes above.
//   double-byte: glyph i at i * mGlyphBytes; mRowBytes = (mSize + 7) / 8 bytes
//                per row; a full file holds 126 * 191 glyphs.
// A glyph the file does not hold (a short file, an index past its end, a
// lead byte without a trail byte) draws as a blank cell and never reads
// outside the data.
//
// Main thread only; the cache and its cursor are not locked.
#pragma once

#include "engine/graphics/KTexture.h"

class KRenderer;

// Character codes, the keys of the glyph cache.
enum : int {
  DBFONT_SINGLE_BYTE_CODE = 0x10000,  // + byte value, for bytes up to 128
  DBFONT_MISSING_GLYPH_CODE = 0x20000,  // every glyph the files do not hold
};

// Entries of a prepared string.
enum : int {
  DBFONT_ENTRY_CELL_MASK = 0xFFFF,     // cell index (a cell count never exceeds 65536)
  DBFONT_ENTRY_SINGLE_BYTE = 0x10000,  // the cell holds a single-byte glyph
  DBFONT_ENTRY_CONTROL = 0x80000,      // + a control byte below 32
  DBFONT_ENTRY_LINE_FEED = 0x8000A,
};

// Alignment of RenderString: where x lies on the text's measured width.
// (The reverse of KBitmapFont's values 1 and 2.)
enum {
  DBFONT_ALIGN_LEFT = 0,
  DBFONT_ALIGN_CENTER = 1,
  DBFONT_ALIGN_RIGHT = 2,
};

class KDoubleByteFont {
 public:
  static constexpr int SCREEN_WIDTH = 480;
  static constexpr int SCREEN_HEIGHT = 272;
  static constexpr int CACHE_SIZE = 256;
  static constexpr int LEAD_FIRST = 0x81, LEAD_LAST = 0xFE;
  static constexpr int TRAIL_FIRST = 0x40, TRAIL_LAST = 0xFE;
  static constexpr int TRAILS_PER_LEAD = TRAIL_LAST - TRAIL_FIRST + 1;  // 191
  static constexpr int DOUBLE_BYTE_GLYPHS = (LEAD_LAST - LEAD_FIRST + 1) * TRAILS_PER_LEAD;
  static constexpr int MAX_SINGLE_BYTE = 128;

  KDoubleByteFont();
  ~KDoubleByteFont();
  KDoubleByteFont(const KDoubleByteFont&) = delete;
  KDoubleByteFont& operator=(const KDoubleByteFont&) = delete;

  // Sets the geometry for glyphs of size x size pixels, makes the cache and
  // reads both glyph files through the resource file system. False when a
  // size outside 1 to 256 is asked for, the cache cannot be made, or either
  // file cannot be read; the font then draws nothing.
  bool Load(const char* singleByteFile, const char* doubleByteFile, int size, bool halfWidth);

  // Draws text. The pen marks the centre of the next glyph; y is the vertical
  // centre of the first line. align: DBFONT_ALIGN_LEFT starts at x,
  // DBFONT_ALIGN_CENTER at x - width / 2, DBFONT_ALIGN_RIGHT at x - width.
  // Lines wrap when the pen reaches the screen's right edge; lines above the
  // screen are walked without drawing, the walk stops below it.
  void RenderString(const char* text, int align, float x, float y);
  // Width of the widest line and height of the text as RenderString lays it
  // out from the screen's left edge; 0 and 0 for an unloaded font.
  void Measure(const char* text, int* width, int* height);
  int GetWidth(const char* text);
  int GetHeight(const char* text);

  // Caches every glyph of text once and writes one entry per character
  // (room for one entry per byte of text suffices); returns their number.
  // An entry is a cell index, with DBFONT_ENTRY_SINGLE_BYTE set when the cell
  // holds a single-byte glyph (which advances half a cell with half width),
  // or DBFONT_ENTRY_CONTROL + a control byte. The list stays valid while none
  // of its cells is refilled by later drawing.
  int PrepareString(const char* text, int* entries);
  void RenderPrepared(const int* entries, int count, float x, float y);

  // The cell holding the glyph of the character at position, rendering it
  // into the cache on a miss; -1 for an unloaded font. Until every cell has
  // been filled once, each request takes the next cell without looking for
  // the character (repeats included); from then on a cached character is
  // found, and a miss replaces the oldest cell.
  int CacheGlyph(const char* position);

  void SetColor(PixelColor color) { mColor = color; }
  void SetScale(float scale) { mScale = scale; }
  void SetRotation(float radians) { mRotation = radians; }

  // The cache key of the character at position (one or two bytes).
  int CharacterCode(const char* position) const;

  // Font state; public so that tests and tools can read it.
  unsigned char* mDoubleByteGlyphs = nullptr;
  unsigned char* mSingleByteGlyphs = nullptr;
  PixelColor mColor = 0xFFFFFFFF;
  int mSize = 0;
  int mGlyphBytes = 0;
  int mRowBytes = 0;
  int mCellCount = 0;
  int mCacheWidth = 0, mCacheHeight = 0;
  int mCellsPerRow = 0, mCellsPerColumn = 0;
  KTexture* mTexture = nullptr;
  KQuad** mCells = nullptr;
  int* mCellCodes = nullptr;
  int mNextCell = 0;
  float mScale = 1.0f;
  float mRotation = 0.0f;
  bool mHalfWidth = false;
  // Bytes held by each glyph array (a short file holds fewer glyphs).
  int mDoubleByteBytes = 0;
  int mSingleByteBytes = 0;

  static KRenderer* sRenderer;

 private:
  // Lays text out from pen (x0, y) as RenderString does. With draw set every
  // visible glyph is cached and drawn; otherwise nothing is touched and only
  // the extent is reported: the widest line's end and the pen's final y.
  void Walk(const char* text, float x0, float y, bool draw, float* widest, float* endY);
  // Bytes the character at position takes: 1, 2, or 0 for a lead byte that
  // ends the text (a character cut short, never drawn).
  static int CharacterLength(const unsigned char* position);
  void DrawCell(int cell, float x, float y);
  void Release();
  bool Loaded() const { return mCells != nullptr; }
  int SingleByteGlyphBytes() const { return mSize <= 16 ? mSize : 2 * mSize; }
  void RenderGlyph(int cell, int code);
};
