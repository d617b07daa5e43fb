// KDoubleByteFont: geometry, glyph lookup, layout, the glyph cache and the
// reads it must never make outside the glyph data. Glyph files are written
// by each test; what is drawn is read from the graphics-library call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "engine/graphics/vram.h"
#include "engine/text/KDoubleByteFont.h"
#include "platform/common/ge/ge_host.h"
#include "platform/common/ge/ge_trace.h"
#include "tests/graphics/graphics_test_support.h"
#include "tests/sprites/drawn_quads.h"
#include "tests/text/font_fixture.h"

namespace {

constexpr int DB_GLYPHS = 126 * 191;
constexpr PixelColor INK = 0xFFFFFFFF;

int SingleByteGlyphBytes(int size) { return size <= 16 ? size : 2 * size; }
int DoubleByteGlyphBytes(int size) { return (size + 7) / 8 * size; }

struct Point {
  float x, y;
};

class DoubleByteFontTest : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    KRenderer::Destroy();
    VramResetForTests();
    mRenderer = KRenderer::GetInstance();
  }
  void TearDown() override {
    GeTraceStop();
    KRenderer::Destroy();
    VramResetForTests();
    FontFixture::TearDown();
  }

  // Writes both glyph files (blank unless filled in) and loads them.
  bool LoadFont(KDoubleByteFont* font, int size, bool halfWidth, const std::string& single,
                const std::string& dbl) {
    WriteResource("sb.bin", single);
    WriteResource("db.bin", dbl);
    return font->Load("sb.bin", "db.bin", size, halfWidth);
  }
  bool LoadBlank(KDoubleByteFont* font, int size, bool halfWidth) {
    return LoadFont(font, size, halfWidth, std::string(129 * SingleByteGlyphBytes(size), '\0'),
                    std::string(size_t(DB_GLYPHS) * DoubleByteGlyphBytes(size), '\0'));
  }

  // Runs draw inside a frame and returns the centre of every quad it drew.
  std::vector<Point> DrawnCentres(const std::function<void()>& draw) {
    std::vector<Point> centres;
    for (const DrawnStrip& s : DrawnStrips(draw)) {
      centres.push_back({(s.left + s.right) * 0.5f, (s.top + s.bottom) * 0.5f});
    }
    return centres;
  }

  // Pixel (x, y) of a cell, read from the swizzled cache texture.
  static PixelColor CellPixel(const KDoubleByteFont& font, int cell, int x, int y) {
    const int px = (cell % font.mCellsPerRow) * font.mSize + x;
    const int py = (cell / font.mCellsPerRow) * font.mSize + y;
    const unsigned rowBytes = unsigned(font.mTexture->mTexWidth) * 4;
    const unsigned b = unsigned(px) * 4;
    const size_t offset =
        (b % 16) + ((unsigned(py) / 8) * (rowBytes / 16) + b / 16) * 128 + (unsigned(py) % 8) * 16;
    return *reinterpret_cast<const PixelColor*>(reinterpret_cast<const unsigned char*>(font.mTexture->mBits) + offset);
  }

  // The columns of each row of a cell that hold ink; every row must agree.
  static std::vector<int> InkColumns(const KDoubleByteFont& font, int cell) {
    std::vector<int> columns;
    for (int x = 0; x < font.mSize; x++) {
      if (CellPixel(font, cell, x, 0) == INK) columns.push_back(x);
    }
    for (int y = 1; y < font.mSize; y++) {
      for (int x = 0; x < font.mSize; x++) {
        const bool ink = CellPixel(font, cell, x, y) == INK;
        const bool expected = std::find(columns.begin(), columns.end(), x) != columns.end();
        EXPECT_EQ(ink, expected) << "cell " << cell << " pixel " << x << "," << y;
        if (ink != expected) return columns;
      }
    }
    return columns;
  }

  KRenderer* mRenderer = nullptr;
};

TEST_F(DoubleByteFontTest, GeometryFollowsTheSize) {
  struct Case {
    int size, cellsPerRow, cellCount, rowBytes, glyphBytes;
  } cases[] = {
      {12, 21, 441, 2, 24},
      {16, 16, 256, 2, 32},
      {24, 10, 100, 3, 72},
      {256, 1, 1, 32, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    KDoubleByteFont font;
    WriteResource("empty.bin", "");
    ASSERT_TRUE(font.Load("empty.bin", "empty.bin", c.size, false));
    EXPECT_EQ(font.mCellsPerRow, c.cellsPerRow);
    EXPECT_EQ(font.mCellsPerColumn, c.cellsPerRow);
    EXPECT_EQ(font.mCellCount, c.cellCount);
    EXPECT_EQ(font.mRowBytes, c.rowBytes);
    EXPECT_EQ(font.mGlyphBytes, c.glyphBytes);
    ASSERT_NE(font.mTexture, nullptr);
    EXPECT_EQ(font.mTexture->mTexWidth, 256);
    EXPECT_EQ(font.mTexture->mTexHeight, 256);
    // The last cell lies at the end of the last whole row and column; with
    // size 12 the texture's last 4 columns and rows belong to no cell.
    const KQuad* last = font.mCells[c.cellCount - 1];
    EXPECT_EQ(last->mX, float((c.cellsPerRow - 1) * c.size));
    EXPECT_EQ(last->mY, float((c.cellsPerRow - 1) * c.size));
    EXPECT_EQ(last->mWidth, float(c.size));
    EXPECT_EQ(last->mHotSpotX, float(c.size / 2));
    EXPECT_EQ(last->mHotSpotY, float(c.size / 2));
    for (int k = 0; k < c.cellCount; k++) ASSERT_EQ(font.mCellCodes[k], -1);
  }
}

TEST_F(DoubleByteFontTest, LoadFailsForMissingFilesAndSizesOutsideTheCache) {
  WriteResource("sb.bin", std::string(129 * 16, '\0'));
  WriteResource("db.bin", "");
  struct Case {
    const char* single;
    const char* dbl;
    int size;
  } cases[] = {
      {"missing.bin", "db.bin", 16},
      {"sb.bin", "missing.bin", 16},
      {"sb.bin", "db.bin", 0},
      {"sb.bin", "db.bin", -4},
      {"sb.bin", "db.bin", 257},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.single << " " << c.dbl << " " << c.size);
    KDoubleByteFont font;
    EXPECT_FALSE(font.Load(c.single, c.dbl, c.size, false));
    int width = -1, height = -1;
    const std::vector<Point> drawn = DrawnCentres([&] {
      font.RenderString("A\xB0\xA1", 0, 100, 100);
      int entries[8];
      font.RenderPrepared(entries, font.PrepareString("AB", entries), 100, 100);
    });
    if (c.size < 1 || c.size > 256) {
      // An unusable size leaves nothing to draw with or to measure.
      EXPECT_EQ(font.CacheGlyph("A"), -1);
      font.Measure("A\xB0\xA1", &width, &height);
      EXPECT_EQ(width, 0);
      EXPECT_EQ(height, 0);
    }
    EXPECT_TRUE(drawn.empty());
  }
}

TEST_F(DoubleByteFontTest, CharacterCodesAndTheGlyphsTheyRead) {
  // Each glyph file holds ink in exactly one glyph: the one the code must read.
  const int size = 16;
  const int gb = DoubleByteGlyphBytes(size), sb = SingleByteGlyphBytes(size);
  std::string single(129 * sb, '\0'), dbl(size_t(DB_GLYPHS) * gb, '\0');
  for (int r = 0; r < size; r++) {
    single[65 * sb + r] = char(0x80 >> (r % 8));  // 'A': a diagonal
    dbl[size_t(9074) * gb + r * 2 + r / 8] = char(0x80 >> (r % 8));  // 0xB0 0xA1: the main diagonal
  }
  KDoubleByteFont font;
  ASSERT_TRUE(LoadFont(&font, size, false, single, dbl));

  EXPECT_EQ(font.CharacterCode("\xB0\xA1"), 9074);
  EXPECT_EQ(font.CharacterCode("\x81\x40"), 0);
  EXPECT_EQ(font.CharacterCode("\xFE\xFE"), DB_GLYPHS - 1);
  EXPECT_EQ(font.CharacterCode("A"), 0x10000 + 65);
  // Bytes up to 0x80 are characters of their own, whatever follows.
  EXPECT_EQ(font.CharacterCode("\x80\x40"), 0x10000 + 128);

  const int dbCell = font.CacheGlyph("\xB0\xA1");
  EXPECT_EQ(font.mCellCodes[dbCell], 9074);
  const int aCell = font.CacheGlyph("A");
  EXPECT_EQ(font.mCellCodes[aCell], 0x10000 + 65);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      EXPECT_EQ(CellPixel(font, dbCell, x, y), x == y ? INK : 0u) << x << "," << y;
      // The single-byte glyph's 8 pixels sit 4 pixels in from the cell's left.
      EXPECT_EQ(CellPixel(font, aCell, x, y), x == 4 + y % 8 ? INK : 0u) << x << "," << y;
    }
  }
}

// A single-byte glyph whose row bytes are all ink shows the band of the cell
// it covers; the rest of the cell is cleared even where a double-byte glyph
// (all ink) stood before.
TEST_F(DoubleByteFontTest, SingleByteGlyphsCoverTheirBandAndClearTheRest) {
  struct Case {
    int size, firstInk, inkColumns;
  } cases[] = {
      {6, 0, 6},    // narrower than 8: the first size pixels of the byte
      {12, 2, 8},   // 2 clear columns each side
      {13, 2, 8},   // odd: the last column is cleared as well
      {16, 4, 8},
      {20, 0, 16},  // two row bytes, 16 pixels from the left; 4 columns cleared
      {24, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const int sb = SingleByteGlyphBytes(c.size);
    KDoubleByteFont font;
    ASSERT_TRUE(LoadFont(&font, c.size, false, std::string(129 * sb, '\xFF'),
                         std::string(size_t(DoubleByteGlyphBytes(c.size)), '\xFF')));
    const int full = font.CacheGlyph("\x81\x40");
    ASSERT_EQ(full, 0);
    std::vector<int> all;
    for (int x = 0; x < c.size; x++) all.push_back(x);
    EXPECT_EQ(InkColumns(font, full), all);

    // Send the cache round to cell 0 again, now holding 'A'.
    for (int k = 1; k < font.mCellCount; k++) font.mCellCodes[k] = 0x10000 + 'z';
    font.mNextCell = 0;
    ASSERT_EQ(font.CacheGlyph("A"), 0);
    std::vector<int> band;
    for (int x = c.firstInk; x < c.firstInk + c.inkColumns; x++) band.push_back(x);
    EXPECT_EQ(InkColumns(font, 0), band);
  }
}

TEST_F(DoubleByteFontTest, KerningAndHalfWidthPlaceMixedText) {
  // A single-byte glyph after the start (which counts as double-byte) steps
  // 3/16 of a cell left; a double-byte glyph after a single-byte one 5/16 right.
  struct Case {
    bool halfWidth;
    float doubleByteX;
    int width;
  } cases[] = {
      {true, 10, 26},
      {false, 18, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfWidth);
    KDoubleByteFont font;
    ASSERT_TRUE(LoadBlank(&font, 16, c.halfWidth));
    int width = 0, height = 0;
    font.Measure("A\xB0\xA1", &width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(font.GetWidth("A\xB0\xA1"), c.width);
    EXPECT_EQ(font.GetHeight("A\xB0\xA1"), 16);

    const float x0 = 100, y = 50;
    std::vector<Point> drawn = DrawnCentres([&] { font.RenderString("A\xB0\xA1", 0, x0, y); });
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].x, x0 - 3);
    EXPECT_FLOAT_EQ(drawn[1].x, x0 + c.doubleByteX);
    EXPECT_FLOAT_EQ(drawn[0].y, y);
    EXPECT_FLOAT_EQ(drawn[1].y, y);

    // Centred text starts half the width left of x, right-aligned text the
    // whole width (integer halving).
    drawn = DrawnCentres([&] { font.RenderString("A\xB0\xA1", 1, 240, y); });
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].x, 240 - c.width / 2 - 3);
    drawn = DrawnCentres([&] { font.RenderString("A\xB0\xA1", 2, 240, y); });
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[1].x, 240 - c.width + c.doubleByteX);
  }
}

TEST_F(DoubleByteFontTest, LineFeedsAndTheRightEdgeStartNewLines) {
  KDoubleByteFont font;
  ASSERT_TRUE(LoadBlank(&font, 16, false));
  font.SetScale(1.5f);  // a line is 24 pixels high, a glyph 24 wide
  std::vector<Point> drawn =
      DrawnCentres([&] { font.RenderString("\xB0\xA1\r\n\xB0\xA1\xB0\xA1", 0, 40, 30); });
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_FLOAT_EQ(drawn[0].x, 40);
  EXPECT_FLOAT_EQ(drawn[1].x, 40);  // the carriage return takes no room
  EXPECT_FLOAT_EQ(drawn[1].y, 54);
  EXPECT_FLOAT_EQ(drawn[2].x, 64);

  // The pen wraps once it reaches x 480: from 432, two glyphs fit on the line.
  drawn = DrawnCentres([&] { font.RenderString("\xB0\xA1\xB0\xA1\xB0\xA1", 0, 432, 30); });
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_FLOAT_EQ(drawn[1].x, 456);
  EXPECT_FLOAT_EQ(drawn[2].x, 432);
  EXPECT_FLOAT_EQ(drawn[2].y, 54);
}

TEST_F(DoubleByteFontTest, LinesOffTheScreenAreNeitherDrawnNorCached) {
  KDoubleByteFont font;
  ASSERT_TRUE(LoadBlank(&font, 16, false));
  EXPECT_TRUE(DrawnCentres([&] { font.RenderString("\xB0\xA1" "AB", 0, 100, 300); }).empty());
  EXPECT_EQ(font.mNextCell, 0);

  // Lines at -40 and -24 end above the screen; only the third, at -8, is drawn.
  const std::vector<Point> drawn =
      DrawnCentres([&] { font.RenderString("\xB0\xA1\xB0\xA2\n\xB0\xA3\n\xB0\xA4\xB0\xA5", 0, 100, -40); });
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_FLOAT_EQ(drawn[0].y, -8);
  EXPECT_FLOAT_EQ(drawn[0].x, 100);
  EXPECT_FLOAT_EQ(drawn[1].x, 116);
  EXPECT_EQ(font.mNextCell, 2);
  EXPECT_EQ(font.mCellCodes[0], font.CharacterCode("\xB0\xA4"));
}

TEST_F(DoubleByteFontTest, CacheFillsInOrderThenReusesAndReplacesOldestFirst) {
  KDoubleByteFont font;
  ASSERT_TRUE(LoadBlank(&font, 16, false));
  ASSERT_EQ(font.mCellCount, 256);
  // On the first pass every request takes the next cell, repeats included.
  for (int k = 0; k < 256; k++) ASSERT_EQ(font.CacheGlyph(k % 2 ? "A" : "\xB0\xA1"), k);
  EXPECT_EQ(font.mNextCell, 0);
  // A full cache finds what it holds without rendering anything.
  EXPECT_EQ(font.CacheGlyph("A"), 1);
  EXPECT_EQ(font.CacheGlyph("\xB0\xA1"), 0);
  EXPECT_EQ(font.mNextCell, 0);
  // A new character replaces the oldest cell, and the cycle moves on.
  EXPECT_EQ(font.CacheGlyph("B"), 0);
  EXPECT_EQ(font.mCellCodes[0], 0x10000 + 'B');
  EXPECT_EQ(font.mNextCell, 1);
  EXPECT_EQ(font.CacheGlyph("\xB0\xA1"), 2);
  EXPECT_EQ(font.CacheGlyph("C"), 1);
  EXPECT_EQ(font.CacheGlyph("A"), 3);
  EXPECT_EQ(font.mNextCell, 2);
}

TEST_F(DoubleByteFontTest, PreparedListsKeepHalfWidthForSingleByteGlyphs) {
  struct Case {
    bool halfWidth;
    std::vector<float> xs;
  } cases[] = {
      {true, {100, 108, 124, 100, 116}},
      {false, {100, 116, 132, 100, 116}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfWidth);
    KDoubleByteFont font;
    ASSERT_TRUE(LoadBlank(&font, 16, c.halfWidth));
    const char* text = "A\xB0\xA1" "B\r\n\xB0\xA2" "C";
    int entries[16];
    const int count = font.PrepareString(text, entries);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(entries[3], DBFONT_ENTRY_CONTROL + '\r');
    EXPECT_EQ(entries[4], DBFONT_ENTRY_LINE_FEED);
    const std::vector<Point> drawn = DrawnCentres([&] { font.RenderPrepared(entries, count, 100, 60); });
    ASSERT_EQ(drawn.size(), c.xs.size());
    for (size_t i = 0; i < drawn.size(); i++) EXPECT_FLOAT_EQ(drawn[i].x, c.xs[i]) << i;
    EXPECT_FLOAT_EQ(drawn[3].y, 76);
  }
}

// Preparing is done where a caller sets up, outside any frame: it must leave
// the renderer's texture cache alone, so the first frame drawn from the list
// still sends the cache texture before its glyphs.
TEST_F(DoubleByteFontTest, PreparingOutsideAFrameStillSendsTheTextureWhenDrawn) {
  KDoubleByteFont font;
  ASSERT_TRUE(LoadBlank(&font, 16, false));
  int entries[4];
  const int count = font.PrepareString("\xB0\xA1" "A", entries);
  mRenderer->BeginScene();
  GeTraceStart();
  font.RenderPrepared(entries, count, 100, 100);
  GeTraceStop();
  mRenderer->EndScene();
  const GeTraceEvent* texture = GeTraceFind(GeCall::TexImage);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->pointer, static_cast<const void*>(font.mTexture->mBits));
  EXPECT_EQ(GeTraceCount(GeCall::DrawArray), 2u);
}

// Characters whose glyph the files do not hold draw nothing and read nothing
// outside the data; they still take their room.
TEST_F(DoubleByteFontTest, GlyphsOutsideTheFilesDrawNothing) {
  const int size = 16, gb = DoubleByteGlyphBytes(size), sb = SingleByteGlyphBytes(size);
  // A short double-byte file (the first two lead bytes only) and a
  // single-byte file that ends before 'z'.
  KDoubleByteFont font;
  ASSERT_TRUE(LoadFont(&font, size, false, std::string(('z') * sb, '\xFF'),
                       std::string(size_t(2 * 191) * gb, '\xFF')));
  struct Case {
    const char* text;
    size_t drawn;
    int width;
  } cases[] = {
      {"\x81\x40", 1, 16},
      {"\x82\xFE", 1, 16},
      {"\x83\x40", 0, 16},      // the first past the end of the short file
      {"\xB0\xA1", 0, 16},
      {"\x81\x3F", 0, 16},      // trail byte below the grid
      {"\x81\xFF", 0, 16},      // trail byte above the grid
      {"\xFF\x40", 0, 16},      // lead byte above the grid
      {"y", 1, 13},
      {"z", 0, 13},               // past the end of the single-byte file
      {"y\x81", 1, 13},          // a lead byte ending the text is no character
      {"\x81\x40\xB0", 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DrawnCentres([&] { font.RenderString(c.text, 0, 100, 100); }).size(), c.drawn);
    EXPECT_EQ(font.GetWidth(c.text), c.width);
    int entries[8];
    const int count = font.PrepareString(c.text, entries);
    EXPECT_EQ(DrawnCentres([&] { font.RenderPrepared(entries, count, 100, 100); }).size(), c.drawn);
  }
  // A missing glyph's cell is blank, whatever the cell held before.
  font.mNextCell = 0;
  const int missing = font.CacheGlyph("\xB0\xA1");
  EXPECT_EQ(font.mCellCodes[missing], DBFONT_MISSING_GLYPH_CODE);
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) EXPECT_EQ(CellPixel(font, missing, x, y), 0u);
  }
}

// The processor draws a frame while it is recorded, and the cache may give a
// glyph's cell to another character within the frame: the glyph drawn from
// the cell before still shows its own ink, on any number of drawing threads.
TEST_F(DoubleByteFontTest, ACellGivenAwayWithinAFrameLeavesTheGlyphDrawnFromIt) {
  constexpr int SIZE = 16;
  std::string single(129 * SingleByteGlyphBytes(SIZE), '\0');
  std::fill_n(single.begin() + 'A' * SingleByteGlyphBytes(SIZE), SingleByteGlyphBytes(SIZE), '\xFF');
  KDoubleByteFont font;
  ASSERT_TRUE(LoadFont(&font, SIZE, false, single, std::string(size_t(DB_GLYPHS) * DoubleByteGlyphBytes(SIZE), '\0')));
  const int workers = GeHostWorkers();
  for (int threads : {1, 2, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    GeHostSetWorkers(threads);
    std::fill_n(font.mCellCodes, font.mCellCount, -1);
    font.mNextCell = 0;
    mRenderer->BeginScene();
    mRenderer->ClearScreen(0xFF000000);
    font.RenderString("A", DBFONT_ALIGN_LEFT, 40, 30);  // all ink, in cell 0
    // Every other cell taken, and cell 0 the next to go: the blank 'B' takes it.
    for (int k = 1; k < font.mCellCount; k++) font.mCellCodes[k] = DBFONT_SINGLE_BYTE_CODE + 'z';
    font.mNextCell = 0;
    font.RenderString("B", DBFONT_ALIGN_LEFT, 100, 30);
    ASSERT_EQ(font.mCellCodes[0], DBFONT_SINGLE_BYTE_CODE + 'B');
    mRenderer->EndScene();

    const ShownFrame frame = ShownFrame::Get();
    ASSERT_NE(frame.pixels, nullptr);
    auto inked = [&](int x0) {
      int n = 0;
      for (int y = 10; y < 50; y++)
        for (int x = x0 - 20; x < x0 + 20; x++) n += frame.At(x, y) == INK;
      return n;
    };
    EXPECT_EQ(inked(40), 8 * SIZE) << "'A' keeps its ink";
    EXPECT_EQ(inked(100), 0);
  }
  GeHostSetWorkers(workers);
}

}  // namespace
