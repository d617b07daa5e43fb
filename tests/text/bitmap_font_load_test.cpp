// Reading "[HGEFONT]" descriptions: the line rules, the glyph table and the
// picture, with fixtures written into a private resource folder.
#include <gtest/gtest.h>

#include <string>

#include "engine/text/KBitmapFont.h"
#include "tests/text/font_fixture.h"

namespace {

int GlyphCount(const KBitmapFont& font) {
  int count = 0;
  for (int c = 0; c < KBitmapFont::GLYPH_COUNT; ++c) count += font.GetGlyph(static_cast<unsigned char>(c)) != nullptr;
  return count;
}

class BitmapFontLoad : public FontFixture {
 protected:
  void SetUp() override {
    FontFixture::SetUp();
    WritePicture("glyphs.png", 64, 16);
  }
};

struct CharCase {
  const char* line;
  int code;  // -1: the line is ignored
  int x, y, width, height, before, after;
};

TEST_F(BitmapFontLoad, CharLines) {
  const CharCase cases[] = {
      {"Char=\"A\",0,0,10,12,1,2", 'A', 0, 0, 10, 12, 1, 2},
      {"Char=41,0,0,10,12,1,2", 'A', 0, 0, 10, 12, 1, 2},
      {"Char=   \"A\" , 0 ,0,\t10 , 12,1 , 2   trailing", 'A', 0, 0, 10, 12, 1, 2},
      {"Char = 0041,0,0,10,12,1,2", 'A', 0, 0, 10, 12, 1, 2},
      {"Char=fF,1,2,3,4,-5,-6", 255, 1, 2, 3, 4, -5, -6},
      {"Char=,1,2,3,4,5,6", 0, 1, 2, 3, 4, 5, 6},  // no digits: code 0
      {"Char=\"\"\",7,8,9,10,0,1", '"', 7, 8, 9, 10, 0, 1},
      {"Char=\"A',+3,4,5,6,7,8", 'A', 3, 4, 5, 6, 7, 8},  // any closing byte
      {"CharX=20,1,1,1,1,1,1", ' ', 1, 1, 1, 1, 1, 1},  // only the prefix counts
      {"Char=100,0,0,10,12,1,2", -1, 0, 0, 0, 0, 0, 0},                    // code 256
      {"Char=FFFFFFFFFFFFFFFF41,0,0,10,12,1,2", -1, 0, 0, 0, 0, 0, 0},      // no wrap-around
      {"Char \"A\",0,0,10,12,1,2", -1, 0, 0, 0, 0, 0, 0},                  // no "="
      {"Char=\"A\",0,0,10,12,1", -1, 0, 0, 0, 0, 0, 0},                    // a number missing
      {"Char=\"A\",0,0,10,12,1,", -1, 0, 0, 0, 0, 0, 0},
      {"Char=\"A\" 0,0,10,12,1,2", -1, 0, 0, 0, 0, 0, 0},                  // no comma
      {"Char=\"A", -1, 0, 0, 0, 0, 0, 0},                                  // ends inside the character
      {"Char=\"", -1, 0, 0, 0, 0, 0, 0},
      {"Char=G1,0,0,10,12,1,2", -1, 0, 0, 0, 0, 0, 0},                     // not a hexadecimal digit
      {"char=\"A\",0,0,10,12,1,2", -1, 0, 0, 0, 0, 0, 0},                  // keys are case-sensitive
  };
  for (const CharCase& c : cases) {
    SCOPED_TRACE(c.line);
    WriteResource("font.fnt", std::string("[HGEFONT]\nBitmap=glyphs.png\n") + c.line + "\n");
    KBitmapFont font("font.fnt");
    ASSERT_NE(font.GetTexture(), nullptr);
    if (c.code < 0) {
      EXPECT_EQ(GlyphCount(font), 0);
      EXPECT_EQ(font.GetHeight(), 0.0f);
      continue;
    }
    EXPECT_EQ(GlyphCount(font), 1);
    const KQuad* glyph = font.GetGlyph(static_cast<unsigned char>(c.code));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->mTex, font.GetTexture());
    EXPECT_EQ(glyph->mX, c.x);
    EXPECT_EQ(glyph->mY, c.y);
    EXPECT_EQ(glyph->mWidth, c.width);
    EXPECT_EQ(glyph->mHeight, c.height);
    EXPECT_EQ(glyph->mHotSpotX, 0.0f);
    EXPECT_EQ(glyph->mHotSpotY, 0.0f);
    EXPECT_EQ(font.GetSpaceBefore(static_cast<unsigned char>(c.code)), c.before);
    EXPECT_EQ(font.GetSpaceAfter(static_cast<unsigned char>(c.code)), c.after);
    EXPECT_EQ(font.GetHeight(), c.height);
  }
}

TEST_F(BitmapFontLoad, FirstLineMustBeTheExactHeader) {
  const std::string body = "Bitmap=glyphs.png\nChar=\"A\",0,0,10,12,1,2\n";
  struct Case {
    std::string file;
    int glyphs;
  };
  const Case cases[] = {
      {"[HGEFONT]\n" + body, 1},
      {"[HGEFONT]\r\n\r\n\n" + body, 1},   // any run of line breaks ends a line
      {"[HGEFONT]\r" + body, 1},
      {"[HGEFONT]", 0},                    // header only
      {"[HGEFONT] \n" + body, 0},          // trailing blank
      {" [HGEFONT]\n" + body, 0},
      {"\n[HGEFONT]\n" + body, 0},         // a break first makes an empty first line
      {"[hgefont]\n" + body, 0},
      {"[HGEFONT" + std::string(1, '\0') + "]\n" + body, 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.file));
    WriteResource("font.fnt", c.file);
    KBitmapFont font("font.fnt");
    EXPECT_EQ(GlyphCount(font), c.glyphs);
    EXPECT_EQ(font.GetTexture() != nullptr, c.glyphs > 0);
    EXPECT_EQ(font.GetStringWidth("AAA"), c.glyphs > 0 ? 39.0f : 0.0f);
  }
}

TEST_F(BitmapFontLoad, MissingFileGivesAFontWithoutGlyphs) {
  KBitmapFont font("nothing.fnt");
  EXPECT_EQ(GlyphCount(font), 0);
  EXPECT_EQ(font.GetTexture(), nullptr);
  EXPECT_EQ(font.GetStringWidth("abc"), 0.0f);
  KBitmapFont unnamed(nullptr);
  EXPECT_EQ(GlyphCount(unnamed), 0);
}

TEST_F(BitmapFontLoad, PictureIsReadFromTheDescriptionsFolder) {
  // Same picture name, a different size in each folder.
  WritePicture("p.png", 16, 8);
  WritePicture("fonts/p.png", 32, 4);
  const std::string text = "[HGEFONT]\nBitmap = p.png\n";
  WriteResource("font1.fnt", text);
  WriteResource("fonts/big", text);
  KBitmapFont plain("font1.fnt");
  ASSERT_NE(plain.GetTexture(), nullptr);
  EXPECT_EQ(plain.GetTexture()->mWidth, 16);
  KBitmapFont inFolder("fonts/big");
  ASSERT_NE(inFolder.GetTexture(), nullptr);
  EXPECT_EQ(inFolder.GetTexture()->mWidth, 32);
}

TEST_F(BitmapFontLoad, PictureThatCannotBeLoadedEndsTheReading) {
  struct Case {
    const char* bitmapLine;
    int glyphsAfterIt;
  };
  const Case cases[] = {
      {"Bitmap=missing.png", 0},
      {"Bitmap=../glyphs.png", 0},   // outside the resources
      {"Bitmap=", 1},               // no name: the line is skipped
      {"Bitmap", 1},
      {"Bitmap:glyphs.png", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitmapLine);
    WriteResource("font.fnt", std::string("[HGEFONT]\nBitmap=glyphs.png\nChar=\"A\",0,0,10,12,1,2\n") +
                                  c.bitmapLine + "\nChar=\"B\",0,0,10,12,1,2\n");
    KBitmapFont font("font.fnt");
    EXPECT_NE(font.GetGlyph('A'), nullptr) << "glyphs read before stay";
    EXPECT_EQ(font.GetGlyph('B') != nullptr, c.glyphsAfterIt == 1);
  }
}

TEST_F(BitmapFontLoad, OverlongLinesAndPathsAreRefused) {
  // A line longer than the reader takes (255 characters) is ignored whole;
  // the next one counts.
  const std::string line = "Char=\"A\",0,0,10,12,1,2";
  for (const std::string& padded : {line + std::string(256 - line.size(), ' '), line + std::string(300, ' ')}) {
    SCOPED_TRACE(padded.size());
    WriteResource("font.fnt", "[HGEFONT]\nBitmap=glyphs.png\n" + padded + "\nChar=\"B\",0,0,10,12,1,2\n");
    KBitmapFont longLine("font.fnt");
    EXPECT_EQ(longLine.GetGlyph('A'), nullptr);
    EXPECT_NE(longLine.GetGlyph('B'), nullptr);
  }

  // A line of exactly the longest length is still read.
  const std::string exact = "Char=\"C\",0,0,10,12,1,2";
  WriteResource("font.fnt", "[HGEFONT]\nBitmap=glyphs.png\n" + exact + std::string(255 - exact.size(), ' ') + "\n");
  KBitmapFont exactLine("font.fnt");
  EXPECT_NE(exactLine.GetGlyph('C'), nullptr);

  // A description may hold 1 MiB (1048576 bytes); one byte more gives a font
  // without glyphs.
  const std::string start = "[HGEFONT]\nBitmap=glyphs.png\n" + exact + "\n";
  for (const size_t size : {size_t{1048576}, size_t{1048577}}) {
    SCOPED_TRACE(size);
    WriteResource("font.fnt", start + std::string(size - start.size(), '\n'));
    KBitmapFont sized("font.fnt");
    EXPECT_EQ(sized.GetGlyph('C') != nullptr, size <= 1048576);
  }

  // The description's folder plus the picture's name longer than a path may be.
  const std::string folder = std::string(200, 'd') + "/" + std::string(100, 'e') + "/";
  const std::string name = std::string(206, 'p') + ".png";  // 302 + 210 = 512 characters
  WritePicture(folder + name, 4, 4);
  WriteResource(folder + "f.fnt", "[HGEFONT]\nBitmap=" + name + "\nChar=\"A\",0,0,1,1,0,0\n");
  KBitmapFont longPath((folder + "f.fnt").c_str());
  EXPECT_EQ(longPath.GetTexture(), nullptr);
  EXPECT_EQ(longPath.GetGlyph('A'), nullptr);
  // One character shorter fits.
  const std::string shorter = std::string(205, 'p') + ".png";
  WritePicture(folder + shorter, 4, 4);
  WriteResource(folder + "f.fnt", "[HGEFONT]\nBitmap=" + shorter + "\nChar=\"A\",0,0,1,1,0,0\n");
  KBitmapFont fits((folder + "f.fnt").c_str());
  EXPECT_NE(fits.GetTexture(), nullptr);
  EXPECT_NE(fits.GetGlyph('A'), nullptr);
}

TEST_F(BitmapFontLoad, GlyphsKeepThePictureTheyWereCutFrom) {
  WritePicture("second.png", 8, 8);
  WriteResource("font.fnt",
                "[HGEFONT]\n"
                "Char=\"N\",0,0,4,4,0,0\n"  // before any picture
                "Bitmap=glyphs.png\n"
                "Char=\"A\",0,0,10,12,1,2\n"
                "Char=\"R\",0,0,10,12,1,2\n"
                "Bitmap=second.png\n"
                "Char=\"R\",0,0,5,6,0,0\n"  // defined again: the last one holds
                "Char=\"B\",0,0,5,6,0,0\n");
  KBitmapFont font("font.fnt");
  ASSERT_NE(font.GetTexture(), nullptr);
  EXPECT_EQ(font.GetTexture()->mWidth, 8);
  EXPECT_EQ(font.GetGlyph('N')->mTex, nullptr);
  const KTexture* first = font.GetGlyph('A')->mTex;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mWidth, 64);  // still alive: the leak checker and the picture's size tell
  EXPECT_EQ(font.GetGlyph('R')->mTex, font.GetTexture());
  EXPECT_EQ(font.GetGlyph('R')->mWidth, 5.0f);
  EXPECT_EQ(font.GetGlyph('B')->mTex, font.GetTexture());
  EXPECT_EQ(font.GetHeight(), 12.0f);
}

TEST_F(BitmapFontLoad, SetColorReachesEveryGlyph) {
  WriteResource("font.fnt", "[HGEFONT]\nBitmap=glyphs.png\nChar=\"A\",0,0,10,12,1,2\nChar=42,0,0,1,1,0,0\n");
  KBitmapFont font("font.fnt");
  EXPECT_EQ(font.GetGlyph('A')->mColor[0], 0xFFFFFFFFu);
  font.SetColor(0x80123456u);
  EXPECT_EQ(font.GetColor(), 0x80123456u);
  for (unsigned char c : {'A', 'B'}) {
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(font.GetGlyph(c)->mColor[corner], 0x80123456u) << c << corner;
    }
  }
}

// Glyphs of width 10 with 1 before and 2 after, "?" 5 wide with no spaces.
class BitmapFontWidth : public BitmapFontLoad {
 protected:
  void SetUp() override {
    BitmapFontLoad::SetUp();
    WriteResource("font.fnt",
                  "[HGEFONT]\nBitmap=glyphs.png\n"
                  "Char=\"A\",0,0,10,12,1,2\n"
                  "Char=\"?\",0,0,5,12,0,0\n");
    WriteResource("noquestion.fnt", "[HGEFONT]\nBitmap=glyphs.png\nChar=\"A\",0,0,10,12,1,2\n");
  }
};

TEST_F(BitmapFontWidth, WidestLineScaled) {
  struct Case {
    const char* text;
    float scale, widthFactor, tracking;
    float width, widthWithoutQuestionMark;
  };
  const Case cases[] = {
      {"", 1, 1, 0, 0, 0},
      {"AA", 1, 1, 0, 26, 26},
      {"A\nAAA", 1, 1, 0, 39, 39},
      {"AAA\nA", 1, 1, 0, 39, 39},
      {"A\nAAA", 0.5f, 1, 0, 19.5f, 19.5f},
      {"A\nAAA", 1, 2, 0, 78, 78},
      {"A\nAAA", 0.5f, 2, 0, 39, 39},
      {"AA", 1, 1, 3, 32, 32},           // tracking after every glyph
      {"AZ", 1, 1, 0, 18, 13},           // Z is drawn as "?"
      {"A\rA", 1, 1, 0, 31, 26},         // a carriage return inside a line is a character
      {"A\n\r\n\rAA", 1, 1, 0, 26, 26},  // breaks after a line feed are one break
      {"\rA", 1, 1, 0, 18, 13},
      {"A\n\n\n", 1, 1, 0, 13, 13},
  };
  KBitmapFont font("font.fnt");
  KBitmapFont noQuestion("noquestion.fnt");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    for (KBitmapFont* f : {&font, &noQuestion}) {
      f->SetScale(c.scale);
      f->SetWidthFactor(c.widthFactor);
      f->SetTracking(c.tracking);
    }
    EXPECT_FLOAT_EQ(font.GetStringWidth(c.text), c.width);
    EXPECT_FLOAT_EQ(noQuestion.GetStringWidth(c.text), c.widthWithoutQuestionMark);
  }
  EXPECT_EQ(font.GetStringWidth(nullptr), 0.0f);
}

}  // namespace
