// The busy-frame benchmark's scenes: game-like frames made from arithmetic,
// the same on every machine and in the browser, so that every renderer (ours
// on the desktop and in a page, and the desktop's peers) draws the same thing.
//
//   busy       a 480 x 272 background, six 82 x 14 tiles, twenty turned
//              35 x 30 sprites with soft alpha edges, a 74 x 22 pad and 120
//              glyphs of 10 x 13: about 176,000 pixels
//   particles  a background and 3000 additive 8 x 8 sparks at fractional places
//   parallax   three full-screen layers scrolled by fractional steps
//   text       2720 glyphs of 10 x 13, a screen of overlapping text
//   rotated    six large sprites (200 x 150) turned and overlapping
//   glyphs     1250 characters of text over a cleared screen, each a shadow
//              and a face: 2500 glyphs of 10 x 13 from a 256 x 128 atlas,
//              nearest, modulated by their colour, alpha blended
//   sparks     3000 bilinear 8 x 8 sparks, each turned by up to 0.3 radians
//              either way, added over a cleared screen
//
// Textures are bilinear filtered unless the scene says nearest; a frame is a
// list of textured quads, over a black screen when the scene clears it.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

constexpr int W = 480;
constexpr int H = 272;

struct Image {
  int width = 0, height = 0;  // image size; the texture is the power of two above
  int texWidth = 0, texHeight = 0;
  std::vector<uint32_t> pixels;  // texWidth x texHeight, plain rows, RGBA bytes
};

enum {
  IMG_BACKGROUND,
  IMG_TILE,
  IMG_SPRITE,
  IMG_PAD,
  IMG_GLYPHS,
  IMG_SPARK,
  IMG_SKY,
  IMG_HILLS,
  IMG_FRONT,
  IMG_BIG,
  IMG_COUNT
};

// Every image the scenes draw, indexed by IMG_*.
std::vector<Image> MakeImages();

// One textured quad of the frame: source rectangle, hot spot at its centre,
// drawn at (x, y) turned by angle; additive or the usual alpha blend. The
// texels are multiplied by `color` (RGBA bytes, red lowest).
struct Draw {
  int image;
  float sx, sy, sw, sh;
  float x, y, angle;
  bool additive = false;
  uint32_t color = 0xFFFFFFFF;
};

// A scene makes each frame's draws into a vector kept from frame to frame,
// before the frame's clock starts: renderers are timed on drawing them.
struct Scene {
  const char* name;
  void (*frame)(int frame, std::vector<Draw>& draws);
  bool nearest = false;  // texels sampled nearest, not bilinear
  bool cleared = false;  // the frame starts black (the clear is drawn and timed)
  // Ratio goals of our one-thread time over each peer's; 0 for the common
  // goal of not being slower (1).
  double sdlGoal = 0, pixmanGoal = 0, glGoal = 0;
  const std::vector<Draw>& Make(int frame, std::vector<Draw>& draws) const {
    this->frame(frame, draws);
    return draws;
  }
};

constexpr int SCENE_COUNT = 7;
extern const Scene SCENES[SCENE_COUNT];

// Texels drawn by the scene's first frame (its size in pixels before clipping).
double PixelsPerFrame(const Scene& scene);
// Quads drawn by the scene's first frame.
int DrawsPerFrame(const Scene& scene);

// Corners of a draw on the screen, in the order top-left, bottom-left,
// top-right, bottom-right, turned clockwise about (x, y).
void Corners(const Draw& d, float xs[4], float ys[4]);

}  // namespace bench
