// The glyph baker against the Chinese font the project installs
// (fonts-wqy-microhei): the GBK grid, the file layout and the cell bounds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tools/glyphbake/glyph_baker.h"

namespace {

const char* const FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

bool FontInstalled() {
  struct stat info;
  return stat(FONT, &info) == 0;
}

int GridIndex(int lead, int trail) { return (lead - 0x81) * 191 + (trail - 0x40); }

bool Ink(const std::vector<uint8_t>& file, int glyphBytes, int rowBytes, int index, int x, int y) {
  return (file[size_t(index) * glyphBytes + y * rowBytes + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

int InkCount(const std::vector<uint8_t>& file, int glyphBytes, int index) {
  int count = 0;
  for (int i = 0; i < glyphBytes; i++) count += __builtin_popcount(file[size_t(index) * glyphBytes + i]);
  return count;
}

TEST(GlyphBake, GbkPairsConvertToUnicode) {
  struct Case {
    int lead, trail;
    int32_t expected;
  } cases[] = {
      {0xB0, 0xA1, 0x554A},  // the first level-1 hanzi
      {0xD6, 0xD0, 0x4E2D},
      {0xA1, 0xA1, 0x3000},  // ideographic space
      {0x81, 0x40, 0x4E02},  // first cell of the grid
      {0x81, 0x7F, -1},      // 0x7F is never a trail byte
      {0xD7, 0xFA, -1},      // an unassigned cell
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkToUnicode(c.lead, c.trail), c.expected) << std::hex << c.lead << " " << c.trail;
  }
}

TEST(GlyphBake, RefusesSizesOutsideTheCache) {
  for (int size : {0, -3, 257}) {
    GlyphBakeOptions options;
    options.fontPath = FONT;
    options.size = size;
    GlyphBakeResult result;
    std::string error;
    EXPECT_FALSE(BakeGlyphs(options, &result, &error)) << size;
    EXPECT_FALSE(error.empty());
  }
}

TEST(GlyphBake, MissingFontIsAnError) {
  GlyphBakeOptions options;
  options.fontPath = "no-such-font.ttf";
  GlyphBakeResult result;
  std::string error;
  EXPECT_FALSE(BakeGlyphs(options, &result, &error));
  EXPECT_NE(error.find("no-such-font.ttf"), std::string::npos);
}

// Sizes 12, 16 and 24 cover the three layouts: a row byte with unused bits,
// whole row bytes, and the 16-pixel single-byte rows above size 16.
TEST(GlyphBake, FilesFollowTheGlyphLayout) {
  if (!FontInstalled()) GTEST_SKIP() << "fonts-wqy-microhei is not installed";
  struct Case {
    int size, singleBytes, doubleBytes, rowBytes, singleRowBits;
  } cases[] = {
      {12, 12, 24, 2, 8},
      {16, 16, 32, 2, 8},
      {24, 48, 72, 3, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    GlyphBakeOptions options;
    options.fontPath = FONT;
    options.faceIndex = 1;
    options.size = c.size;
    GlyphBakeResult result;
    std::string error;
    ASSERT_TRUE(BakeGlyphs(options, &result, &error)) << error;
    ASSERT_EQ(result.singleByte.size(), size_t(129 * c.singleBytes));
    ASSERT_EQ(result.doubleByte.size(), size_t(126 * 191 * c.doubleBytes));
    EXPECT_GT(result.doubleByteGlyphs, 20000);  // GBK holds 21886 characters

    // Letters have ink, control bytes and the space none.
    EXPECT_GT(InkCount(result.singleByte, c.singleBytes, 'A'), c.size / 2);
    EXPECT_EQ(InkCount(result.singleByte, c.singleBytes, ' '), 0);
    EXPECT_EQ(InkCount(result.singleByte, c.singleBytes, '\n'), 0);

    // Hanzi have ink; the ideographic space, 0x7F trails and unassigned cells none.
    const int zhong = GridIndex(0xD6, 0xD0);
    EXPECT_GT(InkCount(result.doubleByte, c.doubleBytes, zhong), c.size);
    EXPECT_GT(InkCount(result.doubleByte, c.doubleBytes, GridIndex(0xB0, 0xA1)), c.size);
    for (int blank : {GridIndex(0xA1, 0xA1), GridIndex(0x81, 0x7F), GridIndex(0xD7, 0xFA)}) {
      EXPECT_EQ(InkCount(result.doubleByte, c.doubleBytes, blank), 0) << blank;
    }
    // The vertical stroke of 中 runs down the middle of the cell.
    int middleInk = 0;
    for (int y = 0; y < c.size; y++) {
      middleInk += Ink(result.doubleByte, c.doubleBytes, c.rowBytes, zhong, c.size / 2, y) ||
                   Ink(result.doubleByte, c.doubleBytes, c.rowBytes, zhong, c.size / 2 - 1, y);
    }
    EXPECT_GE(middleInk, c.size * 2 / 3);

    // No bit past the cell's width: the reader would show it as a stray column.
    for (int i = 0; i < 126 * 191; i++) {
      for (int y = 0; y < c.size; y++) {
        for (int x = c.size; x < c.rowBytes * 8; x++) {
          ASSERT_FALSE(Ink(result.doubleByte, c.doubleBytes, c.rowBytes, i, x, y)) << i;
        }
      }
    }
  }
}

}  // namespace
