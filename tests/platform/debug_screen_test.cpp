// The debug screen prints white glyphs of its own font on black cells into
// the shown frame; the tests read the text back from the pixels, cell by cell.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/debug_screen.h"
#include "platform/display.h"
#include "platform/host/debug_font.h"
#include "platform/host/host_control.h"

namespace {

// Row stride in pixels, wider than the visible columns; cells are indexed through it.
constexpr int STRIDE = 512;
// A colour no drawing uses, so a cell still holding it was never touched.
constexpr uint32_t BACKGROUND = 0xFF203040u;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t BLACK = 0xFF000000u;

// Each test starts from a headless display showing mFrame filled with BACKGROUND, with the debug
// screen initialised on it.
class DebugScreenTest : public testing::Test {
 protected:
  void SetUp() override {
    HostSetVideoMode(HOST_VIDEO_HEADLESS);
    mFrame.assign(STRIDE * HOST_SCREEN_HEIGHT, BACKGROUND);
    sceDisplaySetFrameBuf(mFrame.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
    pspDebugScreenInit();
  }

  // The character whose glyph fills the cell, '\0' for an untouched cell and
  // '?' for pixels that match no glyph on a wholly black cell.
  char CellAt(int column, int row) const {
    // Pixels of the cell still at BACKGROUND.
    int untouched = 0;
    // The cell read back as one byte per row, leftmost pixel in the high bit, so it can be
    // compared with DebugFontGlyph's rows.
    uint8_t rows[host::DEBUG_GLYPH_SIZE] = {};
    for (int y = 0; y < host::DEBUG_CELL_HEIGHT; ++y) {
      for (int x = 0; x < host::DEBUG_CELL_WIDTH; ++x) {
        const uint32_t pixel = mFrame[(row * host::DEBUG_CELL_HEIGHT + y) * STRIDE +
                                      column * host::DEBUG_CELL_WIDTH + x];
        // A white pixel at x = 3 sets bit 0x80 >> 3 = 0x10 of its row.
        if (pixel == WHITE) rows[y] |= static_cast<uint8_t>(0x80 >> x);
        else if (pixel == BACKGROUND) ++untouched;
        else if (pixel != BLACK) return '?';
      }
    }
    // A cell that is all background was never drawn; one that is only partly background was partly
    // drawn and reads as '?'.
    if (untouched == host::DEBUG_CELL_WIDTH * host::DEBUG_CELL_HEIGHT) return '\0';
    if (untouched != 0) return '?';
    // The first glyph that matches wins; the DebugFont test checks all glyphs differ, so at most
    // one can match.
    for (int c = host::DEBUG_FONT_FIRST; c <= host::DEBUG_FONT_LAST; ++c) {
      if (std::equal(rows, rows + 8, host::DebugFontGlyph(c))) return static_cast<char>(c);
    }
    return '?';
  }

  // The text of a row from column `from`, blanks as spaces, trailing ones cut.
  std::string RowText(int row, int from = 0) const {
    std::string text;
    for (int column = from; column < PSP_DEBUG_SCREEN_COLUMNS; ++column) {
      const char c = CellAt(column, row);
      text += c ? c : ' ';
    }
    // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  std::vector<uint32_t> mFrame;
};

TEST_F(DebugScreenTest, PrintsTextLiterallyAtTheCursor) {
  // Column first, then row: the text goes on row 3 from column 2.
  pspDebugScreenSetXY(2, 3);
  // The percent sign and braces check that PrintData prints as given, with no formatting.
  const std::string text = "Score: 50% done {ok}";
  EXPECT_EQ(pspDebugScreenPrintData(text.c_str(), static_cast<int>(text.size())),
            static_cast<int>(text.size()));
  EXPECT_EQ(RowText(3, 2), text);
  EXPECT_EQ(CellAt(1, 3), '\0');
  EXPECT_EQ(RowText(2), "");
  EXPECT_EQ(RowText(4), "");
}

TEST_F(DebugScreenTest, PrintfFormats) {
  pspDebugScreenPrintf("%d%% of %s", 42, "all");
  EXPECT_EQ(RowText(0), "42% of all");
}

TEST_F(DebugScreenTest, RunsOnAtTheNextRowAndWrapsToTheTop) {
  // Two cells before the end of the last row: "ab" fills it and "cd" wraps round to row 0.
  pspDebugScreenSetXY(PSP_DEBUG_SCREEN_COLUMNS - 2, PSP_DEBUG_SCREEN_ROWS - 1);
  pspDebugScreenPrintData("abcd", 4);
  EXPECT_EQ(CellAt(PSP_DEBUG_SCREEN_COLUMNS - 2, PSP_DEBUG_SCREEN_ROWS - 1), 'a');
  EXPECT_EQ(CellAt(PSP_DEBUG_SCREEN_COLUMNS - 1, PSP_DEBUG_SCREEN_ROWS - 1), 'b');
  EXPECT_EQ(RowText(0), "cd");
}

TEST_F(DebugScreenTest, NewlineAndCarriageReturnMoveTheCursor) {
  // Row 0 gets "ab"; the newline starts row 1 at column 0, "   x" puts x in column 3, and after
  // the carriage return y overwrites column 0, giving "y  x".
  pspDebugScreenPrintData("ab\n   x\ry", 9);
  EXPECT_EQ(RowText(0), "ab");
  EXPECT_EQ(RowText(1), "y  x");
}

TEST_F(DebugScreenTest, CursorOutsideTheScreenIsKeptOnIt) {
  // Column 500 is brought back to the last column and row -3 to row 0.
  pspDebugScreenSetXY(500, -3);
  pspDebugScreenPrintData("Z", 1);
  EXPECT_EQ(CellAt(PSP_DEBUG_SCREEN_COLUMNS - 1, 0), 'Z');
}

TEST(DebugScreen, WritesWhiteOnBlackIn16BitFormats) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  std::vector<uint16_t> frame(STRIDE * HOST_SCREEN_HEIGHT, 0x1234);
  sceDisplaySetFrameBuf(frame.data(), STRIDE, PSP_DISPLAY_PIXEL_FORMAT_565, 1);
  pspDebugScreenInit();
  pspDebugScreenPrintData("|", 1);
  // '|' is a column of 7 pixels in the middle of the glyph.
  const uint8_t* bar = host::DebugFontGlyph('|');
  for (int y = 0; y < host::DEBUG_CELL_HEIGHT; ++y) {
    for (int x = 0; x < host::DEBUG_CELL_WIDTH; ++x) {
      const bool set = bar[y] & (0x80 >> x);
      // Each pixel of the cell is either 0xFFFF or 0x0000, so no pixel keeps the 0x1234 fill.
      EXPECT_EQ(frame[y * STRIDE + x], set ? 0xFFFF : 0x0000) << x << "," << y;
    }
  }
  // Only the printed cell changes: the pixel at row 8 of column 0 and the first pixel of the next
  // cell keep the fill.
  EXPECT_EQ(frame[8 * STRIDE], 0x1234);          // below the cell
  EXPECT_EQ(frame[host::DEBUG_CELL_WIDTH], 0x1234);  // beside it
}

TEST(DebugScreen, WithoutAShownFrameNothingIsDrawn) {
  pspDebugScreenInit();
  // The full length of 4 is reported even when nothing is drawn.
  EXPECT_EQ(pspDebugScreenPrintData("text", 4), 4);
}

TEST(DebugFont, GlyphsFitTheirCellsAndAreAllDifferent) {
  std::set<std::string> seen;
  for (int c = host::DEBUG_FONT_FIRST; c <= host::DEBUG_FONT_LAST; ++c) {
    const uint8_t* glyph = host::DebugFontGlyph(c);
    ASSERT_NE(glyph, nullptr);
    bool any = false;
    for (int y = 0; y < 8; ++y) {
      // Bits 0x03 are the two rightmost columns of the 8-bit row, which the failure message counts
      // as part of the next cell.
      EXPECT_EQ(glyph[y] & 0x03, 0) << "'" << static_cast<char>(c) << "' row " << y
                                    << " reaches into the next cell";
      any = any || glyph[y] != 0;
    }
    // The space is the only blank glyph; every other glyph sets at least one pixel.
    EXPECT_EQ(any, c != ' ') << "'" << static_cast<char>(c) << "'";
    // The eight row bytes serve as a string key; insert gives false for a glyph already seen.
    EXPECT_TRUE(seen.insert(std::string(glyph, glyph + 8)).second)
        << "'" << static_cast<char>(c) << "' looks like another glyph";
  }
  // Codes 31 and 127 have no glyph and give null.
  EXPECT_EQ(host::DebugFontGlyph(31), nullptr);
  EXPECT_EQ(host::DebugFontGlyph(127), nullptr);
}

}  // namespace
