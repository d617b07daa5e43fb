// make_picture: draws the pictures the examples use and writes them as PNG.
//
//   make_picture sprites OUT.png   a sheet of animation frames and a spinner
//   make_picture crate OUT.png     a 64 x 64 crate face for the 3D cube
//   make_picture vault OUT.png     a 128 x 128 picture kept in the zip archive
//   make_picture ball OUT.png      a 32 x 32 ball (the README's Hello and the template)
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "examples/assets/sprite_sheet.h"

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

class Picture {
 public:
  Picture(int width, int height) : mWidth(width), mHeight(height), mPixels(size_t(width) * height) {}
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  void Set(int x, int y, Rgba c) {
    if (x >= 0 && y >= 0 && x < mWidth && y < mHeight) mPixels[size_t(y) * mWidth + x] = c;
  }
  // Fills every pixel of the rectangle for which inside(x, y) holds; x and y
  // are relative to the rectangle's centre, in pixels.
  void Shape(int left, int top, int width, int height,
             const std::function<bool(float, float)>& inside, Rgba c) {
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        if (inside(x + 0.5f - width * 0.5f, y + 0.5f - height * 0.5f)) Set(left + x, top + y, c);
      }
    }
  }
  // Copies frame whole into this picture with its top-left corner at (left, top).
  void Blit(const Picture& frame, int left, int top) {
    for (int y = 0; y < frame.mHeight; y++) {
      for (int x = 0; x < frame.mWidth; x++) Set(left + x, top + y, frame.mPixels[size_t(y) * frame.mWidth + x]);
    }
  }
  bool Write(const char* path) const {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(file);
      return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, mWidth, mHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < mHeight; y++) {
      png_write_row(png, reinterpret_cast<png_const_bytep>(&mPixels[size_t(y) * mWidth]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
  }

 private:
  int mWidth, mHeight;
  std::vector<Rgba> mPixels;
};

Rgba Mix(Rgba a, Rgba b, float t) {
  auto m = [t](uint8_t x, uint8_t y) { return uint8_t(std::lround(x + (y - x) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// A round ball with a highlight, centred in a square of size x size pixels
// whose top-left corner is (left, top), squashed vertically by squash.
void DrawBall(Picture& p, int left, int top, int size, float squash) {
  const Rgba outline{40, 20, 60, 255}, body{250, 120, 60, 255}, shine{255, 230, 190, 255};
  const float sx = (size * 0.40625f) / squash, sy = (size * 0.40625f) * squash;
  p.Shape(left, top, size, size, [=](float x, float y) { return (x * x) / (sx * sx + 20) + (y * y) / (sy * sy + 20) <= 1.0f; }, outline);
  p.Shape(left, top, size, size, [=](float x, float y) { return (x * x) / (sx * sx) + (y * y) / (sy * sy) <= 1.0f; }, body);
  p.Shape(left, top, size, size, [=](float x, float y) { return (x + 4) * (x + 4) + (y + 5) * (y + 5) <= 9.0f; }, shine);
}

Picture Ball() {
  Picture p(32, 32);
  DrawBall(p, 0, 0, 32, 1.0f);
  return p;
}

// Sprite sheet (layout in sprite_sheet.h), each frame apart from the others:
//   row 0: four frames of a bouncing ball, 32 x 32 each, squashed at the
//          bottom of its bounce;
//   row 1: a 32 x 32 arrow (shows flips and rotation), a 32 x 32 white star
//          (shows tint), and four 16 x 16 spark frames.
Picture Sprites() {
  Picture p(SHEET_WIDTH, SHEET_HEIGHT);
  const float squash[SHEET_BALL_FRAMES] = {1.0f, 0.9f, 0.75f, 0.9f};
  const float lift[SHEET_BALL_FRAMES] = {-4, 0, 5, 0};
  for (int f = 0; f < SHEET_BALL_FRAMES; f++) {
    // Drawn on a frame of its own, so a lifted ball is cut at its frame's edge
    // and never reaches into the padding.
    Picture ball(SHEET_FRAME, SHEET_FRAME);
    DrawBall(ball, 0, int(lift[f]), SHEET_FRAME, squash[f]);
    p.Blit(ball, SheetBall(f).x, SheetBall(f).y);
  }
  // Arrow pointing right, with a dark tail mark so flips are visible.
  const Rgba arrow{80, 200, 120, 255}, tail{30, 90, 50, 255};
  const int ax = SHEET_ARROW.x, ay = SHEET_ARROW.y;
  p.Shape(ax, ay, 32, 32, [](float x, float y) { return x >= -12 && x <= 2 && std::fabs(y) <= 4; }, arrow);
  p.Shape(ax, ay, 32, 32, [](float x, float y) { return x > 2 && x <= 14 && std::fabs(y) <= (14 - x); }, arrow);
  p.Shape(ax, ay, 32, 32, [](float x, float y) { return x >= -12 && x <= -8 && y >= -4 && y <= 0; }, tail);
  // White five-pointed star: tinted by the sprite colour.
  p.Shape(SHEET_STAR.x, SHEET_STAR.y, 32, 32, [](float x, float y) {
    const float r = std::sqrt(x * x + y * y), a = std::atan2(y, x) + 1.5707963f;
    const float k = std::fabs(std::fmod(a * 5.0f / 6.2831853f + 100.0f, 1.0f) - 0.5f) * 2.0f;
    return r <= 6.0f + 8.5f * k;
  }, Rgba{255, 255, 255, 255});
  // Spark: four 16 x 16 frames of a growing, fading ring.
  for (int f = 0; f < SHEET_SPARK_FRAMES; f++) {
    const float radius = 2.0f + f * 1.8f;
    const Rgba c = Mix(Rgba{255, 255, 160, 255}, Rgba{255, 120, 40, 140}, f / 3.0f);
    p.Shape(SheetSpark(f).x, SheetSpark(f).y, 16, 16, [=](float x, float y) {
      const float r = std::sqrt(x * x + y * y);
      return r <= radius + 1.2f && r >= radius - 1.2f;
    }, c);
  }
  return p;
}

// A wooden crate face: planks, a frame and a diagonal brace.
Picture Crate() {
  Picture p(64, 64);
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      const float grain = 0.5f + 0.5f * std::sin(x * 0.25f + std::sin(y * 0.3f) * 1.5f);
      Rgba c = Mix(Rgba{150, 95, 45, 255}, Rgba{190, 130, 70, 255}, grain);
      if (y % 16 == 0) c = Rgba{90, 55, 25, 255};  // seams between planks
      const bool frame = x < 6 || x >= 58 || y < 6 || y >= 58;
      const bool brace = std::abs(x - y) <= 4 && !frame;
      if (frame || brace) c = Mix(Rgba{110, 70, 30, 255}, Rgba{140, 90, 40, 255}, grain);
      if (x == 0 || y == 0 || x == 63 || y == 63) c = Rgba{50, 30, 10, 255};
      const bool nail = (x == 3 || x == 60) && (y == 3 || y == 60);
      if (nail) c = Rgba{200, 200, 210, 255};
      p.Set(x, y, c);
    }
  }
  return p;
}

// A night sky with a moon and a key: the picture the archive guards.
Picture Vault() {
  Picture p(128, 128);
  for (int y = 0; y < 128; y++) {
    for (int x = 0; x < 128; x++) p.Set(x, y, Mix(Rgba{20, 24, 70, 255}, Rgba{90, 50, 120, 255}, y / 127.0f));
  }
  uint32_t seed = 12345;
  for (int i = 0; i < 40; i++) {
    seed = seed * 1103515245u + 12345u;
    const int x = int(seed >> 16) % 128;
    seed = seed * 1103515245u + 12345u;
    const int y = int(seed >> 16) % 80;
    p.Set(x, y, Rgba{255, 255, 220, 255});
  }
  p.Shape(80, 12, 32, 32, [](float x, float y) { return x * x + y * y <= 144 && (x - 5) * (x - 5) + (y + 3) * (y + 3) > 110; }, Rgba{250, 240, 180, 255});
  const Rgba gold{240, 200, 60, 255};
  p.Shape(20, 60, 40, 40, [](float x, float y) { const float r = x * x + y * y; return r <= 196 && r >= 64; }, gold);
  p.Shape(40, 74, 70, 12, [](float x, float y) { return std::fabs(y) <= 3; }, gold);
  p.Shape(92, 80, 8, 14, [](float x, float y) { return true; }, gold);
  p.Shape(80, 80, 6, 10, [](float x, float y) { return true; }, gold);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_picture sprites|crate|vault|ball OUT.png\n");
    return 2;
  }
  const char* kind = argv[1];
  Picture picture = !std::strcmp(kind, "sprites") ? Sprites()
                    : !std::strcmp(kind, "crate") ? Crate()
                    : !std::strcmp(kind, "vault") ? Vault()
                    : !std::strcmp(kind, "ball") ? Ball()
                                                  : Picture(0, 0);
  if (picture.Width() == 0) {
    std::fprintf(stderr, "make_picture: unknown picture %s\n", kind);
    return 2;
  }
  if (!picture.Write(argv[2])) {
    std::fprintf(stderr, "make_picture: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
