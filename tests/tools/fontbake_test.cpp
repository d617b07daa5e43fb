// The font baker: its command line, its picture (white glyphs on transparent
// pixels, one pixel apart), the same bytes for the same input, and the round
// trip through KBitmapFont onto the screen.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "platform/display.h"
#include "tools/fontbake/FontBaker.h"

namespace {

// Only the output name is set, so every other option keeps the defaults that the CommandLines
// table shows for a bare --out: size 16, first 32, last 126, width 0.
fontbake::Options DefaultOptions() {
  fontbake::Options options;
  options.out = "font1";
  return options;
}

// Bakes once per process and hands the same font to every test that asks, so a failed bake is
// reported in whichever test calls this first.
const fontbake::BakedFont& Baked16() {
  static const fontbake::BakedFont font = [] {
    fontbake::BakedFont baked;
    std::string error;
    EXPECT_TRUE(fontbake::Bake(DefaultOptions(), &baked, &error)) << error;
    return baked;
  }();
  return font;
}

// Reads the fourth byte of the RGBA pixel. For example, with pictureWidth 256, pixel (2, 1) is at
// (1 * 256 + 2) * 4 + 3 = 1035.
uint8_t AlphaAt(const fontbake::BakedFont& font, int x, int y) {
  return font.rgba[(static_cast<std::size_t>(y) * font.pictureWidth + x) * 4 + 3];
}

// Each row gives the arguments and whether parsing should succeed. A refusal only has to leave a
// non-empty error, and an accepted line must yield the listed size, range and picture width.
TEST(FontBakeOptions, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int size, first, last, width;
  };
  const Case cases[] = {
      {{"--out", "Res/font1"}, true, 16, 32, 126, 0},
      {{"--size", "24", "--first", "0x20", "--last=255", "--width", "256", "--out=a"}, true, 24, 32, 255, 256},
      {{"--help"}, true, 16, 32, 126, 0},
      {{}, false, 0, 0, 0, 0},                                        // no --out
      {{"--out"}, false, 0, 0, 0, 0},                                 // no value
      {{"--out", "a", "--size", "0"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--size", "257"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--size", "12px"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--first", "-1"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--last", "256"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--first", "100", "--last", "99"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--first", "040"}, true, 16, 40, 126, 0},  // decimal, not octal
      {{"--out", "a", "--width", "100"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--width", "1024"}, false, 0, 0, 0, 0},
      {{"--out", "my font"}, false, 0, 0, 0, 0},                      // the picture's name would hold a blank
      {{"--out", "dir/"}, false, 0, 0, 0, 0},
      {{"--out", "a", "extra"}, false, 0, 0, 0, 0},
      {{"--out", "a", "--colour", "red"}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fontbake::Options options;
    std::string error;
    const bool ok = fontbake::ParseOptions(c.args, &options, &error);
    EXPECT_EQ(ok, c.ok) << error;
    // Nothing else is checked after a refusal, because the parsed fields are not compared for
    // rejected lines.
    if (!ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(options.pixelSize, c.size);
    EXPECT_EQ(options.first, c.first);
    EXPECT_EQ(options.last, c.last);
    EXPECT_EQ(options.pictureWidth, c.width);
  }
}

TEST(FontBake, PictureHoldsWhiteGlyphsOnePixelApart) {
  const fontbake::BakedFont& font = Baked16();
  ASSERT_EQ(font.glyphs.size(), 95u) << "DejaVu Sans draws every printable ASCII byte";
  EXPECT_LE(font.pictureWidth, fontbake::MAX_PICTURE_SIZE);
  EXPECT_LE(font.pictureHeight, fontbake::MAX_PICTURE_SIZE);
  // Subtracting one clears the lowest set bit, so the AND is zero only when a single bit was set:
  // 256 & 255 is 0, but 384 & 383 is 256.
  EXPECT_EQ(font.pictureWidth & (font.pictureWidth - 1), 0) << "a power of two";

  // The AND of R, G and B is 255 only when all three are 255, so even fully transparent pixels
  // must be white.
  for (std::size_t i = 0; i < font.rgba.size(); i += 4) {
    ASSERT_EQ(font.rgba[i] & font.rgba[i + 1] & font.rgba[i + 2], 255) << "pixel " << i / 4;
  }
  // Every glyph cell lies inside the picture with a transparent border of
  // one pixel that no other glyph's ink crosses.
  std::vector<int> owner(static_cast<std::size_t>(font.pictureWidth) * font.pictureHeight, -1);
  for (std::size_t g = 0; g < font.glyphs.size(); ++g) {
    const fontbake::Glyph& glyph = font.glyphs[g];
    SCOPED_TRACE(glyph.code);
    EXPECT_EQ(glyph.height, font.lineHeight);
    // A glyph with no width has no cell to place, so its position is not checked.
    if (glyph.width == 0) continue;
    ASSERT_GE(glyph.x, 1);
    ASSERT_GE(glyph.y, 1);
    ASSERT_LE(glyph.x + glyph.width + 1, font.pictureWidth);
    ASSERT_LE(glyph.y + glyph.height + 1, font.pictureHeight);
    // Walks the cell plus a one-pixel ring. For a glyph 5 wide at x 10, x runs from 9 to 15, and
    // columns 9 and 15 are border.
    for (int y = glyph.y - 1; y <= glyph.y + glyph.height; ++y) {
      for (int x = glyph.x - 1; x <= glyph.x + glyph.width; ++x) {
        const bool border = x < glyph.x || y < glyph.y || x == glyph.x + glyph.width || y == glyph.y + glyph.height;
        int& who = owner[static_cast<std::size_t>(y) * font.pictureWidth + x];
        // Border pixels are not claimed in owner, so two neighbouring cells may share one
        // transparent column. Only their inked interiors may not overlap.
        if (border) {
          EXPECT_EQ(AlphaAt(font, x, y), 0) << x << "," << y;
        } else {
          EXPECT_EQ(who, -1) << "cells overlap at " << x << "," << y;
          who = static_cast<int>(g);
        }
      }
    }
  }
  // Antialiased: edges carry partial coverage, stems full coverage.
  std::map<int, int> levels;
  // Builds a histogram of alpha values. More than 50 distinct levels can only come from
  // antialiased edges, and a 255 entry shows fully covered stems.
  for (std::size_t i = 3; i < font.rgba.size(); i += 4) ++levels[font.rgba[i]];
  EXPECT_GT(levels[255], 0);
  EXPECT_GT(levels.size(), 50u);
}

// A fresh bake must match the cached one in three ways: its pixels, its description text and its
// encoded PNG bytes.
TEST(FontBake, SameInputSameBytes) {
  fontbake::BakedFont again;
  std::string error;
  ASSERT_TRUE(fontbake::Bake(DefaultOptions(), &again, &error)) << error;
  const fontbake::BakedFont& first = Baked16();
  EXPECT_EQ(again.rgba, first.rgba);
  EXPECT_EQ(fontbake::DescribeFont(again, "font1.png", ""), fontbake::DescribeFont(first, "font1.png", ""));
  std::vector<uint8_t> png1, png2;
  ASSERT_TRUE(fontbake::EncodePng(first.rgba, first.pictureWidth, first.pictureHeight, &png1));
  ASSERT_TRUE(fontbake::EncodePng(again.rgba, again.pictureWidth, again.pictureHeight, &png2));
  EXPECT_EQ(png1, png2);
}

// Each row overrides the font path, size, range and width of the defaults, and Bake must refuse
// with a message.
TEST(FontBake, RefusesWhatItCannotBake) {
  struct Case {
    const char* name;
    std::string font;
    int size, first, last, width;
  };
  const Case cases[] = {
      {"missing font", "/nonexistent/font.ttf", 16, 32, 126, 0},
      {"not a font", "/etc/hostname", 16, 32, 126, 0},
      {"too big for 512 x 512", fontbake::DEFAULT_FONT, 120, 32, 255, 0},
      {"no glyphs in range", fontbake::DEFAULT_FONT, 16, 1, 8, 0},
      {"glyph wider than the width asked", fontbake::DEFAULT_FONT, 40, 87, 87, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fontbake::Options options = DefaultOptions();
    options.fontPath = c.font;
    options.pixelSize = c.size;
    options.first = c.first;
    options.last = c.last;
    options.pictureWidth = c.width;
    fontbake::BakedFont font;
    std::string error;
    EXPECT_FALSE(fontbake::Bake(options, &font, &error));
    EXPECT_FALSE(error.empty());
  }
}

// The written font, read back by the engine and drawn.
class FontBakeRoundTrip : public testing::Test {
 protected:
  // Takes the same steps as FontFixture::SetUp, so the engine's resource root points at a private
  // Res folder.
  void SetUp() override {
    char folder[] = "/tmp/fontbake_test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    std::filesystem::create_directories(mFolder + "/Res");
    KFileSystem::GetInstance()->SetResourceRoot(mFolder + "/Res/");
  }
  // Restores the shared resource root so that later tests read from Res/ again.
  void TearDown() override {
    KFileSystem::GetInstance()->SetResourceRoot("Res/");
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }
  std::string mFolder;
};

TEST_F(FontBakeRoundTrip, EngineReadsAndDrawsTheBakedFont) {
  fontbake::Options options = DefaultOptions();
  // The output goes under the redirected root, so KBitmapFont can open the written description by
  // the bare name font1.fnt.
  options.out = mFolder + "/Res/font1";
  const fontbake::BakedFont& baked = Baked16();
  std::string error;
  ASSERT_TRUE(fontbake::WriteFont(baked, options, &error)) << error;

  KBitmapFont font("font1.fnt");
  ASSERT_NE(font.GetTexture(), nullptr);
  EXPECT_EQ(font.GetTexture()->mWidth, baked.pictureWidth);
  EXPECT_EQ(font.GetTexture()->mHeight, baked.pictureHeight);
  EXPECT_EQ(font.GetHeight(), baked.lineHeight);
  float expectedWidth = 0;
  for (const fontbake::Glyph& g : baked.glyphs) {
    SCOPED_TRACE(g.code);
    // Casting to unsigned char keeps codes above 127 as the engine's 128 to 255 rather than
    // negative values.
    const auto c = static_cast<unsigned char>(g.code);
    const KQuad* quad = font.GetGlyph(c);
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->mX, g.x);
    EXPECT_EQ(quad->mY, g.y);
    EXPECT_EQ(quad->mWidth, g.width);
    EXPECT_EQ(quad->mHeight, g.height);
    EXPECT_EQ(font.GetSpaceBefore(c), g.before);
    EXPECT_EQ(font.GetSpaceAfter(c), g.after);
    // The expected width is each glyph's width plus its spacing before and after. GetStringWidth
    // must equal that plain sum, with nothing added between letters.
    if (g.code == 'W' || g.code == 'u') expectedWidth += g.width + g.before + g.after;
  }
  EXPECT_FLOAT_EQ(font.GetStringWidth("Wu"), expectedWidth);

  // White text on black: ink inside the text's box, nothing outside it.
  const char* text = "Wumblez 123";
  const float x = 40, y = 100;
  const float width = font.GetStringWidth(text);
  KRenderer* renderer = KRenderer::GetInstance();
  renderer->BeginScene();
  // Clearing to 0xFF000000 leaves the low byte at 0, so the background never counts as ink below.
  renderer->ClearScreen(0xFF000000u);
  font.Render(ALIGN_LEFT, text, x, y);
  renderer->EndScene();
  // When FONTBAKE_TEST_SCREENSHOT is set, its value is used as the path of a screenshot for
  // inspection.
  if (const char* keep = std::getenv("FONTBAKE_TEST_SCREENSHOT")) renderer->ScreenShot(keep);

  void* top = nullptr;
  int stride = 0, format = 0;
  // Reads the displayed frame straight after EndScene. The stride is counted in 32-bit pixels, and
  // the scan covers 480 x 272 of them.
  sceDisplayGetFrameBuf(&top, &stride, &format, PSP_DISPLAY_SETBUF_IMMEDIATE);
  ASSERT_NE(top, nullptr);
  const auto* pixels = static_cast<const uint32_t*>(top);
  int inside = 0, outside = 0;
  for (int py = 0; py < 272; ++py) {
    for (int px = 0; px < 480; ++px) {
      // The low byte is read as the red channel, which is enough for white text on black.
      const uint32_t red = pixels[py * stride + px] & 0xFFu;
      // The box reaches 2 pixels past the measured width on each side to allow for overhanging
      // ink. With x 40 and width 100, px runs from 38 to 141, from y down one line height.
      const bool inBox = px >= x - 2 && px < x + width + 2 && py >= y && py < y + baked.lineHeight;
      // Only pixels brighter than half count, so faint antialiased fringes are ignored both inside
      // and outside the box.
      if (red > 128) (inBox ? inside : outside) += 1;
    }
  }
  EXPECT_GT(inside, 150) << "the text's strokes";
  EXPECT_EQ(outside, 0);
}

}  // namespace
