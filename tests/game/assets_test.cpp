// The game's own pictures and sounds in Res/: the sizes and formats the game
// relies on, and the properties they were made for (a centred creature, a
// seamless ground strip, text that reads on the background, a rising bounce
// and a falling loss).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/image_compare.h"

namespace {

std::string Res(const char* name) { return std::string(RES_DIR) + "/" + name; }

const uint8_t* Pixel(const RgbaImage& image, int x, int y) {
  return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
}

TEST(AssetsTest, PicturesHaveTheSizesTheGameCutsThemTo) {
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {
      {"pspwumble.png", 35, 30}, {"pspbump.png", 74, 22}, {"pspbg.png", 480, 272},
      {"psphurt.png", 82, 14},
  };
  for (const Case& c : cases) {
    RgbaImage image;
    ASSERT_TRUE(ReadPng(Res(c.name), &image)) << c.name;
    EXPECT_EQ(image.width, c.width) << c.name;
    EXPECT_EQ(image.height, c.height) << c.name;
  }
}

TEST(AssetsTest, TheWumbleIsRoundAroundItsHotSpotOnClearPixels) {
  RgbaImage w;
  ASSERT_TRUE(ReadPng(Res("pspwumble.png"), &w));
  EXPECT_EQ(Pixel(w, 16, 13)[3], 255) << "the hot spot lies on the body";
  for (int x : {0, 34})
    for (int y : {0, 29}) EXPECT_EQ(Pixel(w, x, y)[3], 0) << "corner " << x << ", " << y;
  // The body's opaque extent is about as wide left and right of the hot spot.
  int left = 16, right = 16;
  while (left > 0 && Pixel(w, left - 1, 13)[3] > 128) left--;
  while (right < 34 && Pixel(w, right + 1, 13)[3] > 128) right++;
  EXPECT_LE(std::abs((16 - left) - (right - 16)), 2) << left << " .. " << right;
  RgbaImage bg;
  ASSERT_TRUE(ReadPng(Res("pspbg.png"), &bg));
  for (int y = 0; y < bg.height; y += 17) EXPECT_EQ(Pixel(bg, 100, y)[3], 255) << "opaque at y " << y;
}

TEST(AssetsTest, TheGroundStripTilesWithoutASeam) {
  RgbaImage h;
  ASSERT_TRUE(ReadPng(Res("psphurt.png"), &h));
  auto columnStep = [&](int a, int b) {
    int most = 0;
    for (int y = 0; y < h.height; y++)
      for (int c = 0; c < 4; c++)
        most = std::max(most, std::abs(Pixel(h, a, y)[c] - Pixel(h, b, y)[c]));
    return most;
  };
  // The step from the last column into the next tile's first is no harsher
  // than steps between neighbouring columns inside the tile.
  int inside = 0;
  for (int x = 0; x + 1 < h.width; x++) inside = std::max(inside, columnStep(x, x + 1));
  EXPECT_LE(columnStep(h.width - 1, 0), inside);
  EXPECT_EQ(Pixel(h, 41, 13)[3], 255) << "the strip stands on its bottom edge";
}

// Relative luminance and contrast as the usual readability guidelines define them.
double Luminance(const uint8_t* p) {
  auto lin = [](uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(p[0]) + 0.7152 * lin(p[1]) + 0.0722 * lin(p[2]);
}

TEST(AssetsTest, TextReadsOnTheBackgroundWhereTheScreensPutIt) {
  RgbaImage bg;
  ASSERT_TRUE(ReadPng(Res("pspbg.png"), &bg));
  struct Case {
    const char* what;
    int x0, y0, x1, y1;
    bool whiteText;
  } cases[] = {
      {"score, top left", 5, 2, 90, 36, false},
      {"wumbles alive, top right", 330, 2, 475, 36, false},
      {"instructions, middle", 50, 100, 430, 166, true},
      {"high score, bottom", 150, 220, 330, 250, false},
  };
  for (const Case& c : cases) {
    // The worst pixel of the region must still give a readable contrast.
    double worst = 1e9;
    for (int y = c.y0; y < c.y1; y++) {
      for (int x = c.x0; x < c.x1; x++) {
        const double l = Luminance(Pixel(bg, x, y));
        const double contrast = c.whiteText ? 1.05 / (l + 0.05) : (l + 0.05) / 0.05;
        worst = std::min(worst, contrast);
      }
    }
    EXPECT_GE(worst, 4.5) << c.what;
  }
}

struct Wav {
  int channels = 0, rate = 0, bits = 0;
  std::vector<double> samples;  // -1 to 1
};

bool ReadWav(const std::string& path, Wav* wav) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVEfmt ", 8) ||
      std::memcmp(b.data() + 36, "data", 4))
    return false;
  wav->channels = b[22] | b[23] << 8;
  wav->rate = b[24] | b[25] << 8 | b[26] << 16 | b[27] << 24;
  wav->bits = b[34] | b[35] << 8;
  const size_t size = b[40] | b[41] << 8 | b[42] << 16 | static_cast<size_t>(b[43]) << 24;
  if (44 + size > b.size()) return false;
  for (size_t i = 44; i + wav->bits / 8 <= 44 + size; i += wav->bits / 8) {
    if (wav->bits == 8) wav->samples.push_back((b[i] - 128) / 128.0);
    else wav->samples.push_back(static_cast<int16_t>(b[i] | b[i + 1] << 8) / 32768.0);
  }
  return true;
}

// Upward zero crossings per second over a stretch: the pitch of a simple tone.
double Pitch(const Wav& w, double from, double to) {
  const size_t a = static_cast<size_t>(from * w.rate), b = static_cast<size_t>(to * w.rate);
  int crossings = 0;
  for (size_t i = a + 1; i < b; i++) crossings += w.samples[i - 1] < 0 && w.samples[i] >= 0;
  return crossings / (to - from);
}

TEST(AssetsTest, SoundsAreShortAndGoUpForABounceAndDownForALoss) {
  struct Case {
    const char* name;
    int rate, bits;
    bool rising;
  } cases[] = {{"weee.wav", 22050, 16, true}, {"die1.wav", 11025, 8, false}};
  for (const Case& c : cases) {
    Wav w;
    ASSERT_TRUE(ReadWav(Res(c.name), &w)) << c.name;
    EXPECT_EQ(w.channels, 1) << c.name;
    EXPECT_EQ(w.rate, c.rate) << c.name;
    EXPECT_EQ(w.bits, c.bits) << c.name;
    const double seconds = static_cast<double>(w.samples.size()) / w.rate;
    EXPECT_TRUE(seconds >= 0.2 && seconds <= 0.5) << c.name << ": " << seconds << " s";
    const double early = Pitch(w, 0.0, seconds * 0.3), late = Pitch(w, seconds * 0.6, seconds * 0.9);
    if (c.rising) EXPECT_GT(late, early * 1.5) << c.name << ": " << early << " -> " << late << " Hz";
    else EXPECT_LT(late, early / 1.5) << c.name << ": " << early << " -> " << late << " Hz";
    // Quiet at both ends (no click), with room left for three sounds at once.
    double peak = 0;
    for (double v : w.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(std::fabs(w.samples.front()), 0.02) << c.name;
    EXPECT_LT(std::fabs(w.samples.back()), 0.02) << c.name;
    EXPECT_GT(peak, 0.25) << c.name;
    EXPECT_LT(peak, 0.6) << c.name;
  }
}

}  // namespace
