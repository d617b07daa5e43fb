// Where the bitmap font puts its glyphs: alignment, line advance, wrapping in
// a box and formatted text, read back from the quads sent to the renderer.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/text/KBitmapFont.h"
#include "tests/sprites/drawn_quads.h"
#include "tests/text/font_fixture.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = PI / 2;

// Each glyph sits at its own texel column, so a drawn strip tells which it is.
// "A": 10 wide, 1 before, 2 after (13 in all); "B": 7 wide, 3 after (10);
// " ": 3 wide, 2 after (5); "?": 5 wide, no spaces. Every glyph is 20 high.
const char* const FONT =
    "[HGEFONT]\n"
    "Bitmap=glyphs.png\n"
    "Char=\"A\",0,0,10,20,1,2\n"
    "Char=\"B\",12,0,7,20,0,3\n"
    "Char=\"?\",20,0,5,20,0,0\n"
    "Char=\" \",30,0,3,20,0,2\n";
const std::map<float, char> GLYPH_AT_COLUMN = {{0, 'A'}, {12, 'B'}, {20, '?'}, {30, ' '}};

struct Placed {
  char glyph;
  float x, y;
  bool operator==(const Placed& o) const { return glyph == o.glyph && x == o.x && y == o.y; }
};

void PrintTo(const Placed& p, std::ostream* os) { *os << "'" << p.glyph << "'@(" << p.x << "," << p.y << ")"; }

std::vector<Placed> Placements(const std::vector<DrawnStrip>& strips) {
  std::vector<Placed> placed;
  for (const DrawnStrip& s : strips) {
    const auto it = GLYPH_AT_COLUMN.find(s.u);
    placed.push_back({it == GLYPH_AT_COLUMN.end() ? '#' : it->second, s.left, s.top});
  }
  return placed;
}

// The drawn text, one string per line (lines told apart by their top).
std::vector<std::string> Lines(const std::vector<Placed>& placed) {
  std::vector<std::string> lines;
  float top = 0;
  for (const Placed& p : placed) {
    if (lines.empty() || p.y != top) {
      lines.emplace_back();
      top = p.y;
    }
    lines.back() += p.glyph;
  }
  return lines;
}

class BitmapFontDraw : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    WritePicture("glyphs.png", 64, 32);
    WriteResource("font.fnt", FONT);
    mFont = new KBitmapFont("font.fnt");
    ASSERT_NE(mFont->GetTexture(), nullptr);
  }
  void TearDown() override {
    delete mFont;
    FontFixture::TearDown();
  }
  KBitmapFont* mFont = nullptr;
};

struct RenderCase {
  const char* name;
  int align;
  const char* text;
  float x;
  std::vector<Placed> placed;  // drawn at y = 50
};

TEST_F(BitmapFontDraw, RenderAlignsEachLineByTheRestOfTheText) {
  const RenderCase cases[] = {
      {"left", ALIGN_LEFT, "AB", 100, {{'A', 101, 50}, {'B', 113, 50}}},
      {"horizontal 3 is left", 3, "A", 100, {{'A', 101, 50}}},
      {"vertical bits ignored", ALIGN_LEFT | ALIGN_BOTTOM, "A", 100, {{'A', 101, 50}}},
      // AAAAAAAB is 101 wide: the pen starts at 240 - trunc(50.5) = 190.
      {"centre", ALIGN_CENTER, "AAAAAAAB", 240,
       {{'A', 191, 50}, {'A', 204, 50}, {'A', 217, 50}, {'A', 230, 50}, {'A', 243, 50},
        {'A', 256, 50}, {'A', 269, 50}, {'B', 281, 50}}},
      {"right, widest first", ALIGN_RIGHT, "AAA\nA", 100,
       {{'A', 62, 50}, {'A', 75, 50}, {'A', 88, 50}, {'A', 88, 70}}},
      // The first line is placed by the wider line after it: pen 61 to 74.
      {"right, widest last", ALIGN_RIGHT, "A\nAAA", 100,
       {{'A', 62, 50}, {'A', 62, 70}, {'A', 75, 70}, {'A', 88, 70}}},
      {"empty lines advance", ALIGN_LEFT, "A\n\nA", 0, {{'A', 1, 50}, {'A', 1, 90}}},
      // A carriage return is a character: drawn as "?" like any unknown byte.
      {"unknown bytes as ?", ALIGN_LEFT, "AZ\rA", 0,
       {{'A', 1, 50}, {'?', 13, 50}, {'?', 18, 50}, {'A', 24, 50}}},
      {"high bytes too", ALIGN_LEFT, "\xE9", 0, {{'?', 0, 50}}},
      {"nothing", ALIGN_CENTER, "", 10, {}},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strips = DrawnStrips([&] { mFont->Render(c.align, c.text, c.x, 50); });
    EXPECT_EQ(Placements(strips), c.placed);
  }
  EXPECT_TRUE(DrawnStrips([&] { mFont->Render(ALIGN_LEFT, nullptr, 0, 0); }).empty());
}

TEST_F(BitmapFontDraw, ScaleWidthFactorTrackingAndLineSpacing) {
  mFont->SetScale(0.5f);
  mFont->SetWidthFactor(2.0f);
  mFont->SetTracking(1.0f);
  mFont->SetLineSpacing(1.5f);
  const auto strips = DrawnStrips([&] { mFont->Render(ALIGN_LEFT, "AA\nB", 10, 0); });
  // Horizontal factor 0.5 x 2 = 1; a glyph is 10 + 1 + 2 + tracking 1 = 14
  // apart; lines trunc(20 x 0.5 x 1.5) = 15 apart; glyphs 10 x 10 on screen.
  EXPECT_EQ(Placements(strips), (std::vector<Placed>{{'A', 11, 0}, {'A', 25, 0}, {'B', 10, 15}}));
  ASSERT_FALSE(strips.empty());
  EXPECT_FLOAT_EQ(strips[0].right - strips[0].left, 10);
  EXPECT_FLOAT_EQ(strips[0].bottom - strips[0].top, 10);
}

TEST_F(BitmapFontDraw, LineAdvanceIsTruncated) {
  WriteResource("thirteen.fnt", "[HGEFONT]\nBitmap=glyphs.png\nChar=\"A\",0,0,10,13,0,0\n");
  KBitmapFont font("thirteen.fnt");
  font.SetScale(0.7f);
  const auto strips = DrawnStrips([&] { font.Render(ALIGN_LEFT, "A\nA\nA", 0, 100); });
  ASSERT_EQ(strips.size(), 3u);
  EXPECT_FLOAT_EQ(strips[1].top - strips[0].top, 9);  // 13 x 0.7 = 9.1
  EXPECT_FLOAT_EQ(strips[2].top - strips[1].top, 9);
}

TEST_F(BitmapFontDraw, ColourAndRotationReachTheQuads) {
  mFont->SetColor(0xFF000000u);
  mFont->SetRotation(HALF_PI);
  const auto strips = DrawnStrips([&] { mFont->Render(ALIGN_LEFT, "AA", 100, 50); });
  ASSERT_EQ(strips.size(), 2u);
  // Each glyph turns about its own top-left corner; the pen still runs along x.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(strips[i].color, 0xFF000000u);
    EXPECT_NEAR(strips[i].vertices[0].x, 101 + 13 * i, 1e-3);
    EXPECT_NEAR(strips[i].vertices[0].y, 50, 1e-3);
    EXPECT_NEAR(strips[i].vertices[2].x, 101 + 13 * i, 1e-3);  // top-right now below
    EXPECT_NEAR(strips[i].vertices[2].y, 60, 1e-3);
  }
}

TEST_F(BitmapFontDraw, MissingGlyphsWithoutQuestionMarkAreSkipped) {
  WriteResource("plain.fnt",
                "[HGEFONT]\nChar=\"B\",12,0,7,20,0,3\nBitmap=glyphs.png\nChar=\"A\",0,0,10,20,1,2\n");
  KBitmapFont font("plain.fnt");
  // "B" came before the picture: it takes its room but has nothing to draw.
  const auto strips = DrawnStrips([&] { font.Render(ALIGN_LEFT, "AZBA", 0, 0); });
  EXPECT_EQ(Placements(strips), (std::vector<Placed>{{'A', 1, 0}, {'A', 24, 0}}));
}

TEST_F(BitmapFontDraw, PrintfFormatsAndCutsAt255Characters) {
  auto strips = DrawnStrips([&] { mFont->Printf(ALIGN_RIGHT, 100, 0, "%c%d%s", 'A', 7, "B"); });
  EXPECT_EQ(Placements(strips), (std::vector<Placed>{{'A', 73, 0}, {'?', 85, 0}, {'B', 90, 0}}));

  const std::string longText(300, 'A');
  strips = DrawnStrips([&] { mFont->Printf(ALIGN_LEFT, 0, 0, "%s", longText.c_str()); });
  EXPECT_EQ(strips.size(), 255u);
  strips = DrawnStrips([&] {
    mFont->PrintfBox(ALIGN_LEFT, 0, 0, 10000, 100, "%s%s", longText.c_str(), longText.c_str());
  });
  EXPECT_EQ(strips.size(), 255u);
}

struct BoxCase {
  const char* name;
  const char* text;
  float width;
  std::vector<std::string> lines;
};

TEST_F(BitmapFontDraw, PrintfBoxWrapsAtSpacesNeverInsideWords) {
  const BoxCase cases[] = {
      {"fits", "AA AA", 100, {"AA AA"}},
      // "AA AA" is 57 wide: each further word opens a line.
      {"breaks", "AA AA AA", 40, {"AA", "AA", "AA"}},
      {"exact width fits", "AA B", 41, {"AA B"}},  // 26 + 5 + 10
      {"one unit less breaks", "AA B", 40.9f, {"AA", "B"}},
      {"word wider than the box", "AAAA", 20, {"AAAA"}},
      {"wide word keeps its own line", "AAAA AA", 40, {"AAAA", "AA"}},
      {"wide word after a short one", "A AAAA A", 40, {"A", "AAAA", "A"}},
      {"line feeds stay", "AA\nAA AA", 60, {"AA", "AA AA"}},
      // A run of spaces makes empty words; the break takes the last space.
      {"spaces run", "AA  AA", 40, {"AA ", "AA"}},
      {"empty", "", 40, {}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strips = DrawnStrips([&] { mFont->PrintfBox(ALIGN_LEFT, 0, 0, c.width, 300, "%s", c.text); });
    EXPECT_EQ(Lines(Placements(strips)), c.lines);
  }
}

TEST_F(BitmapFontDraw, PrintfBoxPlacesTheBlockInTheBox) {
  struct Case {
    const char* name;
    int align;
    float firstX, firstY;  // first glyph's top-left
  };
  // Two lines "AA" / "B" in a box at (10, 20), 40 x 100; the block is 40 high.
  const Case cases[] = {
      {"top left", ALIGN_LEFT | ALIGN_TOP, 11, 20},
      {"middle", ALIGN_LEFT | ALIGN_MIDDLE, 11, 50},
      {"bottom", ALIGN_LEFT | ALIGN_BOTTOM, 11, 80},
      {"vertical 12 is top", ALIGN_LEFT | 12, 11, 20},
      {"right", ALIGN_RIGHT, 50 - 26 + 1, 20},
      {"centre", ALIGN_CENTER, 30 - 13 + 1, 20},
      {"right bottom", ALIGN_RIGHT | ALIGN_BOTTOM, 50 - 26 + 1, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto strips = DrawnStrips([&] { mFont->PrintfBox(c.align, 10, 20, 40, 100, "AA B"); });
    const auto placed = Placements(strips);
    ASSERT_EQ(Lines(placed), (std::vector<std::string>{"AA", "B"}));
    EXPECT_FLOAT_EQ(placed[0].x, c.firstX);
    EXPECT_FLOAT_EQ(placed[0].y, c.firstY);
    EXPECT_FLOAT_EQ(placed[2].y, c.firstY + 20);
  }
}

}  // namespace
