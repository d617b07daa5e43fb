/*
 * Builds every benchmark texture and every scene's draw list from arithmetic alone, so the frames
 * are the same on any machine. MakeImages fills one Image per IMG_* slot, and each scene function
 * clears and refills a caller-kept vector of Draw quads for a given frame number. Draw positions
 * are quad centres, so sources of odd or half sizes carry .5 offsets that put their top-left
 * corners on whole pixels. SCENES pairs each function with its sampling, clearing and goal
 * settings. PixelsPerFrame, DrawsPerFrame and Corners read those lists back.
 */
#include "bench/render/scenes.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

// Smallest power of two at or above n, e.g. 480 and 272 both give 512. Any n of 1 or less gives 1.
int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Packs red into the lowest byte and alpha into the highest, clamping each channel, so an
// overbright 276 is stored as 255.
uint32_t Rgba(int r, int g, int b, int a) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

// The texture rounds each side up to a power of two. The zero fill leaves the padding outside
// width x height transparent black, which bilinear sampling at the image's edge can read.
Image MakeImage(int width, int height) {
  Image im;
  im.width = width;
  im.height = height;
  im.texWidth = PowerOfTwo(width);
  im.texHeight = PowerOfTwo(height);
  im.pixels.assign(static_cast<size_t>(im.texWidth) * im.texHeight, 0);
  return im;
}

Image Background() {
  Image im = MakeImage(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // wave lies in [-1, 1], shifting red by up to 30 and blue by up to 60 around the
      // left-to-right and top-to-bottom gradients.
      const double wave = std::sin(x * 0.05) * std::cos(y * 0.07);
      im.pixels[y * im.texWidth + x] = Rgba(40 + x * 100 / W + static_cast<int>(30 * wave), 60 + y * 120 / H,
                                            140 + static_cast<int>(60 * wave), 255);
    }
  return im;
}

// A rounded shape with soft alpha edges, lit from the top left.
Image Blob(int width, int height, int r, int g, int b, double corner) {
  Image im = MakeImage(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // dx and dy are each pixel centre's distance beyond the inner rectangle inset by corner.
      // With width 82 and corner 5, x = 0 gives |0.5 - 41| - 36 = 4.5.
      const double dx = std::max(0.0, std::fabs(x + 0.5 - width / 2.0) - (width / 2.0 - corner));
      const double dy = std::max(0.0, std::fabs(y + 0.5 - height / 2.0) - (height / 2.0 - corner));
      const double d = std::sqrt(dx * dx + dy * dy) - corner;  // < 0 inside
      // Alpha is 128 on the boundary (d = 0) and reaches 255 about 1.33 pixels inside and 0 about
      // 1.33 pixels outside, which gives the soft edge.
      const int a = static_cast<int>(std::clamp(-d * 96.0 + 128.0, 0.0, 255.0));
      // light runs from 1.2 at the top-left corner to about 0.7 at the bottom-right. Rgba clamps
      // the brightened channels, e.g. 230 * 1.2 = 276 becomes 255.
      const double light = 1.2 - 0.5 * (x + y) / static_cast<double>(width + height);
      im.pixels[y * im.texWidth + x] =
          Rgba(static_cast<int>(r * light), static_cast<int>(g * light), static_cast<int>(b * light), a);
    }
  return im;
}

// 96 glyph cells of 16 x 16 in a 256 x 128 atlas, each a 10 x 13 pattern of
// strokes with anti-aliased alpha.
Image Glyphs() {
  Image im = MakeImage(256, 128);
  for (int g = 0; g < 128; ++g) {
    // Cell g starts at 16 times its column and row in a 16-cell-wide grid, so g / 16 selects the
    // row.
    const int cx = (g % 16) * 16, cy = (g / 16) * 16;
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 10; ++x) {
        const int bits = (g * 2654435761u) >> (x + y) & 7;
        // Column 1 and row 11 are always stroked; the hashed bits and the modulo add a pattern
        // that differs per glyph.
        const bool stroke = x == 1 || y == 11 || (bits & 1) != 0 || (x + y + g) % 5 == 0;
        const int a = stroke ? 255 : ((x + y) % 3 == 0 ? 96 : 0);
        im.pixels[(cy + y) * im.texWidth + cx + x] = Rgba(255, 250, 230, a);
      }
  }
  return im;
}

// A soft round spark: bright centre, alpha falling to nothing at the edge.
Image Spark(int size, int r, int g, int b) {
  Image im = MakeImage(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
      // f falls linearly from 1 at the centre to 0 at radius size / 2, and alpha is 255 f squared.
      // For size 8, pixel (3, 3) is 0.707 from the centre, so f = 0.823 and alpha = 172.
      const double f = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy) / (size / 2.0));
      im.pixels[y * im.texWidth + x] = Rgba(r, g, b, static_cast<int>(255 * f * f));
    }
  return im;
}

// A full-screen parallax layer: hills whose height depends on the layer,
// transparent above them (the first layer is an opaque sky).
Image Layer(int depth) {
  Image im = MakeImage(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const double phase = x * 2 * M_PI / W;
      // The ground line sits lower for deeper layers, at 0.5 H for depth 1 and 0.65 H for depth 2,
      // with two sine waves over it. The layer's width holds a whole number of periods of each
      // wave, so the left and right edges meet when tiled.
      const double ground = H * (0.35 + 0.15 * depth) + 25 * std::sin(phase * (depth + 1)) + 9 * std::cos(phase * 7);
      // Clamping y - ground to [-1, 1] makes alpha ramp from 0 to 255 across two pixels around the
      // ground line instead of stepping.
      const double edge = std::clamp(y - ground, -1.0, 1.0);
      const int a = depth == 0 ? 255 : static_cast<int>(127.5 * (edge + 1));
      // shade adds a repeating 0 to 22 speckle to the hill colour.
      const int shade = (x * 13 + y * 7) % 23;
      im.pixels[y * im.texWidth + x] =
          depth == 0 ? Rgba(90 + y / 4, 140 + y / 5, 230, 255)
                     : Rgba(40 + 30 * depth + shade, 110 - 20 * depth + shade, 60 + 25 * depth, a);
    }
  return im;
}

void Busy(int frame, std::vector<Draw>& d) {
  d.clear();
  // Every draw is centred, so the full-screen background sits at (W / 2, H / 2).
  d.push_back({IMG_BACKGROUND, 0, 0, W, H, W / 2.0f, H / 2.0f, 0});
  for (int i = 0; i < 6; ++i) d.push_back({IMG_TILE, 0, 0, 82, 14, 70.0f + (i % 3) * 150, 30.0f + (i / 3) * 24, 0});
  for (int i = 0; i < 20; ++i) {
    const float t = frame * 0.02f + i * 0.7f;
    d.push_back({IMG_SPRITE, 0, 0, 35, 30, 40 + std::fmod(i * 61.3f + frame * 0.9f, 400.0f),
                 90 + std::fmod(i * 37.1f + frame * 0.4f, 120.0f), t});
  }
  d.push_back({IMG_PAD, 0, 0, 74, 22, 240 + 120 * std::sin(frame * 0.03f), 250, 0});
  for (int i = 0; i < 120; ++i) {
    // Glyph choice advances by one every 10 frames and wraps over the 96 cells.
    const int g = (i * 7 + frame / 10) % 96;
    // The +5 and +6.5 are half of 10 x 13, so each glyph's top-left lands on a whole pixel.
    d.push_back({IMG_GLYPHS, float((g % 16) * 16), float((g / 16) * 16), 10, 13, 30.0f + (i % 40) * 11 + 5,
                 200.0f + (i / 40) * 15 + 6.5f, 0});
  }
}

void Particles(int frame, std::vector<Draw>& d) {
  d.clear();
  d.push_back({IMG_BACKGROUND, 0, 0, W, H, W / 2.0f, H / 2.0f, 0});
  for (int i = 0; i < 3000; ++i) {
    const float t = frame * 0.013f + i * 0.61803f;
    // Spark centres stay within 20 to 460 in x and 11 to 261 in y, so they stay within the 480 x
    // 272 screen.
    const float x = 240 + 220 * std::sin(t * 1.7f + i) * std::cos(t * 0.3f);
    const float y = 136 + 125 * std::cos(t * 1.3f + i * 0.5f);
    d.push_back({IMG_SPARK, 0, 0, 8, 8, x, y, 0, true});
  }
}

void Parallax(int frame, std::vector<Draw>& d) {
  d.clear();
  const int layers[] = {IMG_SKY, IMG_HILLS, IMG_FRONT};
  for (int k = 0; k < 3; ++k) {
    // Layers scroll at 0.37, 1.28 and 2.19 pixels a frame, the nearer faster. scroll stays in [0,
    // W).
    const float scroll = std::fmod(frame * (0.37f + 0.91f * k), static_cast<float>(W));
    for (int copy = 0; copy < 2; ++copy) {
      // Two copies one screen apart always cover the screen. At frame 1000 the sky scrolls 370,
      // giving centres at -130 and 350.
      d.push_back({layers[k], 0, 0, W, H, W / 2.0f - scroll + copy * W, H / 2.0f, 0});
    }
  }
}

void Text(int frame, std::vector<Draw>& d) {
  d.clear();
  for (int row = 0; row < 34; ++row)
    for (int col = 0; col < 80; ++col) {
      const int g = (row * 80 + col + frame / 10) % 96;
      d.push_back({IMG_GLYPHS, float((g % 16) * 16), float((g / 16) * 16), 10, 13, col * 6.0f + 5, row * 8.0f + 6.5f, 0});
    }
}

// Text as a game shows it: a dark shadow one pixel down and right under
// each face, rows of 50 characters in a few colours, at whole pixels.
void GlyphText(int frame, std::vector<Draw>& d) {
  d.clear();
  static const uint32_t FACES[] = {0xFFFFFFFF, 0xFF40E0FF, 0xFFFFA060, 0xE0A0FFA0, 0xFFFF80C0};
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 50; ++col) {
      const int g = (row * 50 + col + frame / 10) % 96;
      // Top-left corners land at whole pixels (10 + 9 col, 3 + 10 row).
      const float x = 15.0f + col * 9, y = 9.5f + row * 10;
      const float sx = float((g % 16) * 16), sy = float((g / 16) * 16);
      // The shadow is pushed before its face so that the face is drawn over it.
      d.push_back({IMG_GLYPHS, sx, sy, 10, 13, x + 1, y + 1, 0, false, 0xA0000000});
      // The face colour changes every 10 columns and shifts by one each row.
      d.push_back({IMG_GLYPHS, sx, sy, 10, 13, x, y, 0, false, FACES[(row + col / 10) % 5]});
    }
}

// Sparks flying about, each turned a little (as a particle system's sparks
// follow their motion).
void Sparks(int frame, std::vector<Draw>& d) {
  d.clear();
  for (int i = 0; i < 3000; ++i) {
    const float t = frame * 0.013f + i * 0.61803f;
    const float x = 240 + 225 * std::sin(t * 1.7f + i) * std::cos(t * 0.3f);
    const float y = 136 + 130 * std::cos(t * 1.3f + i * 0.5f);
    // The turn stays within ±0.3 radians.
    d.push_back({IMG_SPARK, 0, 0, 8, 8, x, y, 0.3f * std::sin(t * 2.1f + i * 0.37f), true});
  }
}

void Rotated(int frame, std::vector<Draw>& d) {
  d.clear();
  d.push_back({IMG_BACKGROUND, 0, 0, W, H, W / 2.0f, H / 2.0f, 0});
  for (int i = 0; i < 6; ++i) {
    const float t = frame * 0.01f + i * 1.047f;
    d.push_back({IMG_BIG, 0, 0, 200, 150, 240 + 130 * std::cos(t), 136 + 60 * std::sin(t * 1.3f), t * 0.7f});
  }
}

}  // namespace

std::vector<Image> MakeImages() {
  // Every slot is assigned, so the order of these calls does not matter.
  std::vector<Image> images(IMG_COUNT);
  images[IMG_BACKGROUND] = Background();
  images[IMG_TILE] = Blob(82, 14, 230, 120, 60, 5);
  images[IMG_SPRITE] = Blob(35, 30, 120, 230, 90, 13);
  images[IMG_PAD] = Blob(74, 22, 200, 200, 220, 9);
  images[IMG_GLYPHS] = Glyphs();
  images[IMG_SPARK] = Spark(8, 255, 170, 60);
  images[IMG_SKY] = Layer(0);
  images[IMG_HILLS] = Layer(1);
  images[IMG_FRONT] = Layer(2);
  images[IMG_BIG] = Blob(200, 150, 180, 90, 220, 40);
  return images;
}

// Fields after the function are nearest, cleared and the SDL, pixman and GL goals. Scenes that
// leave them out get bilinear sampling, no clear and goals of 0.
const Scene SCENES[SCENE_COUNT] = {
    {"busy", &Busy, false, false, 0.25, 0.25, 0.1},
    {"particles", &Particles},
    {"parallax", &Parallax},
    {"text", &Text},
    {"rotated", &Rotated},
    {"glyphs", &GlyphText, true, true, 0.25, 0.5, 0.25},
    {"sparks", &Sparks, false, true, 0, 0.33, 0.5}};

// Sums the source rectangles of frame 0. For particles that is 480 * 272 + 3000 * 64 = 322,560.
// Clipped-off parts are counted too.
double PixelsPerFrame(const Scene& scene) {
  double n = 0;
  std::vector<Draw> draws;
  for (const Draw& d : scene.Make(0, draws)) n += static_cast<double>(d.sw) * d.sh;
  return n;
}

int DrawsPerFrame(const Scene& scene) {
  std::vector<Draw> draws;
  return static_cast<int>(scene.Make(0, draws).size());
}

// Each corner is first placed unrotated around the centre (x, y). When angle is not 0, it is then
// rotated about that centre with the standard 2-D rotation.
void Corners(const Draw& d, float xs[4], float ys[4]) {
  const float left = d.x - d.sw / 2, top = d.y - d.sh / 2;
  const float px[4] = {left, left, left + d.sw, left + d.sw};
  const float py[4] = {top, top + d.sh, top, top + d.sh};
  const float c = std::cos(d.angle), s = std::sin(d.angle);
  for (int i = 0; i < 4; ++i) {
    if (d.angle == 0) {
      xs[i] = px[i];
      ys[i] = py[i];
    } else {
      xs[i] = d.x + c * (px[i] - d.x) - s * (py[i] - d.y);
      ys[i] = d.y + s * (px[i] - d.x) + c * (py[i] - d.y);
    }
  }
}

}  // namespace bench
