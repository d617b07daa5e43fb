// Game-like scenes drawn by our graphics processor (through the engine's
// renderer) and, alternating with it in blocks of frames, by three peers on
// the same scene: SDL2's software renderer, pixman and OpenGL on OSMesa
// (llvmpipe, one thread). For each scene it prints frames per second, median
// and 99th-percentile frame times, megapixels per second, our time over each
// peer's, and the PSNR of our frame against OpenGL's (both frames written as
// PNGs). Peers and ours share one core; then our frames per second with one
// and with two drawing threads, side by side, on every core. Last, the goals
// and whether each is met.
//
// Scenes (every texture made here, from arithmetic; bilinear filtering on):
//   busy       a 480 x 272 background, six 82 x 14 tiles, twenty turned
//              35 x 30 sprites with soft alpha edges, a 74 x 22 pad and 120
//              glyphs of 10 x 13: about 176,000 pixels
//   particles  a background and 3000 additive 8 x 8 sparks at fractional places
//   parallax   three full-screen layers scrolled by fractional steps
//   text       2720 glyphs of 10 x 13, a screen of overlapping text
//   rotated    six large sprites (200 x 150) turned and overlapping
//
//   build/bench/render_bench [--frames N] [--out DIR] [--only ours] [--scene NAME] [--workers N]
// (--only ours draws our frames alone, for profiling; --scene runs one scene;
// --workers sets the drawing threads of "every core" and of --only ours,
// default one per core or WUMBLEZ_GE_WORKERS.)
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <SDL.h>
#include <pixman.h>
#include <png.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "engine/graphics/KTexture.h"
#include "platform/common/ge/ge_host.h"
#include "platform/display.h"
#include "platform/gu.h"

namespace {

constexpr int W = 480;
constexpr int H = 272;
constexpr int WARMUP = 60;
constexpr int BLOCK = 10;  // frames each contender draws before the next takes over

// ---- scene -------------------------------------------------------------

struct Image {
  int width = 0, height = 0;  // image size; the texture is the power of two above
  int texWidth = 0, texHeight = 0;
  std::vector<uint32_t> pixels;  // texWidth x texHeight, plain rows, RGBA bytes
};

int PowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

uint32_t Rgba(int r, int g, int b, int a) {
  auto c = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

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
      const double dx = std::max(0.0, std::fabs(x + 0.5 - width / 2.0) - (width / 2.0 - corner));
      const double dy = std::max(0.0, std::fabs(y + 0.5 - height / 2.0) - (height / 2.0 - corner));
      const double d = std::sqrt(dx * dx + dy * dy) - corner;  // < 0 inside
      const int a = static_cast<int>(std::clamp(-d * 96.0 + 128.0, 0.0, 255.0));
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
    const int cx = (g % 16) * 16, cy = (g / 16) * 16;
    for (int y = 0; y < 13; ++y)
      for (int x = 0; x < 10; ++x) {
        const int bits = (g * 2654435761u) >> (x + y) & 7;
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
      const double ground = H * (0.35 + 0.15 * depth) + 25 * std::sin(phase * (depth + 1)) + 9 * std::cos(phase * 7);
      const double edge = std::clamp(y - ground, -1.0, 1.0);
      const int a = depth == 0 ? 255 : static_cast<int>(127.5 * (edge + 1));
      const int shade = (x * 13 + y * 7) % 23;
      im.pixels[y * im.texWidth + x] =
          depth == 0 ? Rgba(90 + y / 4, 140 + y / 5, 230, 255)
                     : Rgba(40 + 30 * depth + shade, 110 - 20 * depth + shade, 60 + 25 * depth, a);
    }
  return im;
}

// One textured quad of the frame: source rectangle, hot spot at its centre,
// drawn at (x, y) turned by angle; additive or the usual alpha blend.
struct Draw {
  int image;
  float sx, sy, sw, sh;
  float x, y, angle;
  bool additive = false;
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

void Busy(int frame, std::vector<Draw>& d) {
  d.clear();
  d.push_back({IMG_BACKGROUND, 0, 0, W, H, W / 2.0f, H / 2.0f, 0});
  for (int i = 0; i < 6; ++i) d.push_back({IMG_TILE, 0, 0, 82, 14, 70.0f + (i % 3) * 150, 30.0f + (i / 3) * 24, 0});
  for (int i = 0; i < 20; ++i) {
    const float t = frame * 0.02f + i * 0.7f;
    d.push_back({IMG_SPRITE, 0, 0, 35, 30, 40 + std::fmod(i * 61.3f + frame * 0.9f, 400.0f),
                 90 + std::fmod(i * 37.1f + frame * 0.4f, 120.0f), t});
  }
  d.push_back({IMG_PAD, 0, 0, 74, 22, 240 + 120 * std::sin(frame * 0.03f), 250, 0});
  for (int i = 0; i < 120; ++i) {
    const int g = (i * 7 + frame / 10) % 96;
    d.push_back({IMG_GLYPHS, float((g % 16) * 16), float((g / 16) * 16), 10, 13, 30.0f + (i % 40) * 11 + 5,
                 200.0f + (i / 40) * 15 + 6.5f, 0});
  }
}

void Particles(int frame, std::vector<Draw>& d) {
  d.clear();
  d.push_back({IMG_BACKGROUND, 0, 0, W, H, W / 2.0f, H / 2.0f, 0});
  for (int i = 0; i < 3000; ++i) {
    const float t = frame * 0.013f + i * 0.61803f;
    const float x = 240 + 220 * std::sin(t * 1.7f + i) * std::cos(t * 0.3f);
    const float y = 136 + 125 * std::cos(t * 1.3f + i * 0.5f);
    d.push_back({IMG_SPARK, 0, 0, 8, 8, x, y, 0, true});
  }
}

void Parallax(int frame, std::vector<Draw>& d) {
  d.clear();
  const int layers[] = {IMG_SKY, IMG_HILLS, IMG_FRONT};
  for (int k = 0; k < 3; ++k) {
    const float scroll = std::fmod(frame * (0.37f + 0.91f * k), static_cast<float>(W));
    for (int copy = 0; copy < 2; ++copy) {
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

void Rotated(int frame, std::vector<Draw>& d) {
  d.clear();
  d.push_back({IMG_BACKGROUND, 0, 0, W, H, W / 2.0f, H / 2.0f, 0});
  for (int i = 0; i < 6; ++i) {
    const float t = frame * 0.01f + i * 1.047f;
    d.push_back({IMG_BIG, 0, 0, 200, 150, 240 + 130 * std::cos(t), 136 + 60 * std::sin(t * 1.3f), t * 0.7f});
  }
}

// A scene makes each frame's draws into a vector kept from frame to frame,
// before the frame's clock starts: the contenders are timed on drawing them.
struct Scene {
  const char* name;
  void (*frame)(int frame, std::vector<Draw>& draws);
  const std::vector<Draw>& Make(int frame, std::vector<Draw>& draws) const {
    this->frame(frame, draws);
    return draws;
  }
};

const Scene SCENES[] = {
    {"busy", &Busy}, {"particles", &Particles}, {"parallax", &Parallax}, {"text", &Text}, {"rotated", &Rotated}};

double PixelsPerFrame(const Scene& scene) {
  double n = 0;
  std::vector<Draw> draws;
  for (const Draw& d : scene.Make(0, draws)) n += static_cast<double>(d.sw) * d.sh;
  return n;
}

// Corners of a draw on the screen, in the order top-left, bottom-left,
// top-right, bottom-right, turned clockwise about (x, y).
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

// ---- contenders --------------------------------------------------------

struct Contender {
  const char* name;
  virtual ~Contender() = default;
  virtual void DrawFrame(const std::vector<Draw>& draws) = 0;
  // The frame just drawn, as 480 x 272 RGBA bytes.
  virtual std::vector<uint32_t> Pixels() = 0;
  std::vector<double> times;
};

struct Ours : Contender {
  KRenderer* renderer;
  KTexture* textures[IMG_COUNT];
  std::vector<KQuad> quads;

  explicit Ours(const std::vector<Image>& images) {
    name = "ours";
    renderer = KRenderer::GetInstance();
    for (int i = 0; i < IMG_COUNT; ++i) {
      const Image& im = images[i];
      textures[i] = renderer->CreateTexture(im.texWidth, im.texHeight, TEXTURE_VIDEO_MEMORY);
      textures[i]->UpdatePixels(0, 0, im.texWidth, im.texHeight, im.pixels.data());
    }
  }
  void DrawFrame(const std::vector<Draw>& draws) override {
    quads.clear();
    for (const Draw& d : draws) {
      quads.emplace_back(textures[d.image], d.sx, d.sy, d.sw, d.sh);
      quads.back().SetHotSpot(d.sw / 2, d.sh / 2);
    }
    renderer->BeginScene();
    for (size_t i = 0; i < draws.size(); ++i) {
      renderer->SetTexBlend(GU_SRC_ALPHA, draws[i].additive ? int{BLEND_ONE} : int{GU_ONE_MINUS_SRC_ALPHA});
      renderer->RenderQuad(&quads[i], draws[i].x, draws[i].y, draws[i].angle, 1, 1);
    }
    renderer->EndScene();
  }
  std::vector<uint32_t> Pixels() override {
    void* top = nullptr;
    int stride = 0, format = 0;
    sceDisplayGetFrameBuf(&top, &stride, &format, 0);
    std::vector<uint32_t> out(W * H);
    for (int y = 0; y < H; ++y) std::memcpy(&out[y * W], static_cast<uint32_t*>(top) + y * stride, W * 4);
    return out;
  }
};

struct SdlSoftware : Contender {
  SDL_Surface* surface;
  SDL_Renderer* renderer;
  SDL_Texture* textures[IMG_COUNT];

  explicit SdlSoftware(const std::vector<Image>& images) {
    name = "SDL2 software";
    surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ABGR8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    for (int i = 0; i < IMG_COUNT; ++i) {
      const Image& im = images[i];
      textures[i] =
          SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, im.texWidth, im.texHeight);
      SDL_UpdateTexture(textures[i], nullptr, im.pixels.data(), im.texWidth * 4);
      SDL_SetTextureBlendMode(textures[i], SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(textures[i], SDL_ScaleModeLinear);
    }
  }
  ~SdlSoftware() override {
    for (SDL_Texture* t : textures) SDL_DestroyTexture(t);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  void DrawFrame(const std::vector<Draw>& draws) override {
    for (const Draw& d : draws) {
      SDL_SetTextureBlendMode(textures[d.image], d.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
      const SDL_Rect src = {int(d.sx), int(d.sy), int(d.sw), int(d.sh)};
      const SDL_FRect dst = {d.x - d.sw / 2, d.y - d.sh / 2, d.sw, d.sh};
      const SDL_FPoint centre = {d.sw / 2, d.sh / 2};
      SDL_RenderCopyExF(renderer, textures[d.image], &src, &dst, d.angle * 57.2957795, &centre, SDL_FLIP_NONE);
    }
    SDL_RenderFlush(renderer);
  }
  std::vector<uint32_t> Pixels() override {
    std::vector<uint32_t> out(W * H);
    for (int y = 0; y < H; ++y)
      std::memcpy(&out[y * W], static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, W * 4);
    return out;
  }
};

struct Pixman : Contender {
  std::vector<uint32_t> frameBits;
  pixman_image_t* dst;
  std::vector<std::vector<uint32_t>> premultiplied;
  const std::vector<Image>& images;

  explicit Pixman(const std::vector<Image>& source) : frameBits(W * H), images(source) {
    name = "pixman";
    dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, W, H, frameBits.data(), W * 4);
    for (const Image& im : images) {
      std::vector<uint32_t> p(im.pixels.size());
      for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t c = im.pixels[i], a = c >> 24;
        auto m = [&](int k) { return (((c >> (8 * k)) & 0xFF) * a + 127) / 255; };
        p[i] = m(0) | m(1) << 8 | m(2) << 16 | a << 24;
      }
      premultiplied.push_back(std::move(p));
    }
  }
  ~Pixman() override { pixman_image_unref(dst); }
  void DrawFrame(const std::vector<Draw>& draws) override {
    for (const Draw& d : draws) {
      const Image& im = images[d.image];
      uint32_t* bits = premultiplied[d.image].data() + int(d.sy) * im.texWidth + int(d.sx);
      pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, int(d.sw), int(d.sh), bits, im.texWidth * 4);
      // Screen to source: turn back about (x, y), then put the hot spot there.
      const double c = std::cos(d.angle), s = std::sin(d.angle);
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-d.x), pixman_double_to_fixed(-d.y));
      pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-s));
      pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(d.sw / 2), pixman_double_to_fixed(d.sh / 2));
      pixman_image_set_transform(src, &t);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
      float xs[4], ys[4];
      Corners(d, xs, ys);
      const int x0 = std::max(0, int(std::floor(*std::min_element(xs, xs + 4))));
      const int y0 = std::max(0, int(std::floor(*std::min_element(ys, ys + 4))));
      const int x1 = std::min(W, int(std::ceil(*std::max_element(xs, xs + 4))));
      const int y1 = std::min(H, int(std::ceil(*std::max_element(ys, ys + 4))));
      if (x1 > x0 && y1 > y0)
        pixman_image_composite32(d.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, src, nullptr, dst, x0, y0, 0, 0, x0, y0, x1 - x0, y1 - y0);
      pixman_image_unref(src);
    }
  }
  std::vector<uint32_t> Pixels() override { return frameBits; }
};

struct OsMesa : Contender {
  OSMesaContext context;
  std::vector<uint32_t> frameBits;
  GLuint textures[IMG_COUNT];
  const std::vector<Image>& images;

  explicit OsMesa(const std::vector<Image>& source) : frameBits(W * H), images(source) {
    name = "OpenGL (OSMesa)";
    context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
    OSMesaMakeCurrent(context, frameBits.data(), GL_UNSIGNED_BYTE, W, H);
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, H, 0, -1, 1);  // row 0 at the top, as OSMESA_Y_UP 0 stores it
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glGenTextures(IMG_COUNT, textures);
    for (int i = 0; i < IMG_COUNT; ++i) {
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, images[i].texWidth, images[i].texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   images[i].pixels.data());
    }
  }
  ~OsMesa() override { OSMesaDestroyContext(context); }
  void DrawFrame(const std::vector<Draw>& draws) override {
    glColor4f(1, 1, 1, 1);
    int bound = -1;
    int additive = -1;
    for (const Draw& d : draws) {
      if (int(d.additive) != additive) {
        additive = d.additive;
        glBlendFunc(GL_SRC_ALPHA, d.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      }
      if (d.image != bound) {
        glBindTexture(GL_TEXTURE_2D, textures[d.image]);
        bound = d.image;
      }
      const Image& im = images[d.image];
      const float u0 = d.sx / im.texWidth, u1 = (d.sx + d.sw) / im.texWidth;
      const float v0 = d.sy / im.texHeight, v1 = (d.sy + d.sh) / im.texHeight;
      float xs[4], ys[4];
      Corners(d, xs, ys);
      glBegin(GL_TRIANGLE_STRIP);
      glTexCoord2f(u0, v0);
      glVertex2f(xs[0], ys[0]);
      glTexCoord2f(u0, v1);
      glVertex2f(xs[1], ys[1]);
      glTexCoord2f(u1, v0);
      glVertex2f(xs[2], ys[2]);
      glTexCoord2f(u1, v1);
      glVertex2f(xs[3], ys[3]);
      glEnd();
    }
    glFinish();
  }
  std::vector<uint32_t> Pixels() override { return frameBits; }
};

// ---- measuring and reporting -------------------------------------------

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5));
  return v[i];
}

double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const double d = double((a[i] >> (8 * k)) & 0xFF) - double((b[i] >> (8 * k)) & 0xFF);
      se += d * d;
    }
  const double mse = se / (a.size() * 3.0);
  return mse == 0 ? INFINITY : 10.0 * std::log10(255.0 * 255.0 / mse);
}

bool WritePng(const std::string& path, const std::vector<uint32_t>& rgba) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(W * 3);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x)
      for (int k = 0; k < 3; ++k) row[x * 3 + k] = (rgba[y * W + x] >> (8 * k)) & 0xFF;
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

// Draws `frames` frames of the scene in blocks, taking turns between the
// contenders; the times land in each contender's `times`.
void TakeTurns(const Scene& scene, Contender* const* all, int count, int frames) {
  std::vector<Draw> draws;
  for (int i = 0; i < count; ++i) {
    all[i]->times.clear();
    for (int f = 0; f < WARMUP; ++f) all[i]->DrawFrame(scene.Make(f, draws));
  }
  for (int start = 0; start < frames; start += BLOCK)
    for (int i = 0; i < count; ++i) {
      for (int f = start; f < std::min(frames, start + BLOCK); ++f) {
        scene.Make(WARMUP + f, draws);
        const auto t0 = std::chrono::steady_clock::now();
        all[i]->DrawFrame(draws);
        all[i]->times.push_back(Seconds(t0, std::chrono::steady_clock::now()));
      }
    }
}

struct Goal {
  std::string what;
  bool met;
};

}  // namespace

int main(int argc, char** argv) {
  int frames = 300;
  std::string out;  // where the frames go: only when asked
  std::string only;
  bool onlyOurs = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc)
      frames = std::max(BLOCK, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--out") && i + 1 < argc)
      out = argv[++i];
    else if (!std::strcmp(argv[i], "--only") && i + 1 < argc && !std::strcmp(argv[i + 1], "ours"))
      onlyOurs = ++i;
    else if (!std::strcmp(argv[i], "--scene") && i + 1 < argc)
      only = argv[++i];
    else if (!std::strcmp(argv[i], "--workers") && i + 1 < argc && std::atoi(argv[i + 1]) >= 1 &&
             std::atoi(argv[i + 1]) <= 16)
      GeHostSetWorkers(std::atoi(argv[++i]));
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--out DIR] [--only ours] [--scene NAME] [--workers 1..16]\n",
                   argv[0]);
      return 2;
    }
  }
  std::vector<const Scene*> scenes;
  for (const Scene& scene : SCENES)
    if (only.empty() || only == scene.name) scenes.push_back(&scene);
  if (scenes.empty()) {
    std::fprintf(stderr, "no scene named %s\n", only.c_str());
    return 2;
  }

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

  const int threads = GeHostWorkers();
  Ours ours(images);
  if (onlyOurs) {
    std::vector<Draw> draws;
    for (const Scene* scene : scenes) {
      ours.times.clear();
      for (int f = 0; f < WARMUP + frames; ++f) {
        scene->Make(f, draws);
        const auto t0 = std::chrono::steady_clock::now();
        ours.DrawFrame(draws);
        if (f >= WARMUP) ours.times.push_back(Seconds(t0, std::chrono::steady_clock::now()));
      }
      std::printf("%s: ours %.0f fps (median %.3f ms, p99 %.3f ms; %s, %d threads)\n", scene->name,
                  1.0 / Percentile(ours.times, 0.5), 1e3 * Percentile(ours.times, 0.5),
                  1e3 * Percentile(ours.times, 0.99), GeHostSimdName(GeHostSimd()), threads);
    }
    KRenderer::Destroy();
    return 0;
  }

  // Peers and ours on one core, llvmpipe included; our drawing on one thread.
  cpu_set_t every, one;
  sched_getaffinity(0, sizeof every, &every);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  setenv("LP_NUM_THREADS", "1", 1);
  SdlSoftware sdl(images);
  Pixman pixman(images);
  OsMesa gl(images);
  Contender* all[] = {&ours, &sdl, &pixman, &gl};
  Contender* const peers[] = {&sdl, &pixman, &gl};

  std::printf("pixel loops: %s (best this processor has: %s); drawing threads: 1 against the peers, %d on every "
              "core; load average at start %.2f\n",
              GeHostSimdName(GeHostSimd()), GeHostSimdName(GeHostBestSimd()), threads, LoadAverage());
  std::vector<Goal> goals;
  char line[256];
  auto goal = [&](bool met, const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    goals.push_back({line, met});
  };

  if (!out.empty()) mkdir(out.c_str(), 0755);
  bool outputFailed = false;
  std::vector<double> oneCore(scenes.size());
  for (size_t si = 0; si < scenes.size(); ++si) {
    const Scene& scene = *scenes[si];
    GeHostSetWorkers(1);
    TakeTurns(scene, all, 4, frames);
    const double pixels = PixelsPerFrame(scene);
    // Frame rates and ratios come from median frame times: other processes
    // on a shared machine stretch a few frames, which would swamp a mean.
    std::printf("\n%s: %.0f pixels, %d frames after %d warm-up, one core\n", scene.name, pixels, frames, WARMUP);
    std::printf("%-16s %10s %10s %10s %10s %12s\n", "renderer", "fps", "median ms", "p99 ms", "Mpixel/s", "ours/peer");
    const double oursMedian = Percentile(ours.times, 0.5);
    oneCore[si] = 1.0 / oursMedian;
    for (Contender* c : all) {
      const double median = Percentile(c->times, 0.5);
      std::printf("%-16s %10.0f %10.3f %10.3f %10.1f %12.3f\n", c->name, 1.0 / median, 1e3 * median,
                  1e3 * Percentile(c->times, 0.99), pixels / median / 1e6, oursMedian / median);
    }
    // Faithfulness: the same frame from us and from OpenGL.
    std::vector<Draw> draws;
    ours.DrawFrame(scene.Make(0, draws));
    gl.DrawFrame(draws);
    const std::vector<uint32_t> a = ours.Pixels(), b = gl.Pixels();
    const std::string base = out + "/render_bench_" + scene.name;
    const bool written = !out.empty() && WritePng(base + "_ours.png", a) && WritePng(base + "_opengl.png", b);
    if (!out.empty() && !written) {
      std::fprintf(stderr, "render_bench: cannot write %s_*.png: %s\n", base.c_str(), std::strerror(errno));
      outputFailed = true;
    }
    const double psnr = Psnr(a, b);
    std::printf("PSNR ours vs OpenGL: %.2f dB%s\n", psnr, written ? (" (frames: " + base + "_*.png)").c_str() : "");

    const bool busy = !std::strcmp(scene.name, "busy");
    for (Contender* peer : peers) {
      const double ratio = oursMedian / Percentile(peer->times, 0.5);
      const double limit = !busy ? 1.0 : peer == &gl ? 0.1 : 0.25;
      goal(ratio <= limit, "%s: our time over %s's %.3f (goal at most %.2f)", scene.name, peer->name, ratio, limit);
    }
    goal(psnr >= 50.0, "%s: PSNR against OpenGL %.1f dB (goal at least 50)", scene.name, psnr);
    if (busy) goal(oneCore[si] >= 4000, "busy: %.0f fps on one core (goal at least 4000)", oneCore[si]);
  }

  // Our frames with one and two drawing threads, on every core.
  sched_setaffinity(0, sizeof every, &every);
  std::printf("\nthreads (every core, %s): frames per second\n", GeHostSimdName(GeHostSimd()));
  std::printf("%-16s %10s %10s %10s\n", "scene", "1 thread", "2 threads", "2 / 1");
  for (size_t si = 0; si < scenes.size(); ++si) {
    const Scene& scene = *scenes[si];
    // Alternate blocks of one and two threads so both see the same machine.
    std::vector<double> times[2];
    std::vector<Draw> draws;
    for (int f = 0; f < WARMUP; ++f) ours.DrawFrame(scene.Make(f, draws));
    for (int start = 0; start < frames; start += BLOCK)
      for (int n = 0; n < 2; ++n) {
        GeHostSetWorkers(n + 1);
        for (int f = start; f < std::min(frames, start + BLOCK); ++f) {
          scene.Make(WARMUP + f, draws);
          const auto t0 = std::chrono::steady_clock::now();
          ours.DrawFrame(draws);
          times[n].push_back(Seconds(t0, std::chrono::steady_clock::now()));
        }
      }
    const double one = 1.0 / Percentile(times[0], 0.5), two = 1.0 / Percentile(times[1], 0.5);
    std::printf("%-16s %10.0f %10.0f %10.2f\n", scene.name, one, two, two / one);
    goal(two / one >= 1.7, "%s: two threads %.2f times one (goal at least 1.7)", scene.name, two / one);
    if (!std::strcmp(scene.name, "busy")) goal(two >= 8000, "busy: %.0f fps on every core (goal at least 8000)", two);
  }
  GeHostSetWorkers(threads);

  std::printf("\nload average at the end %.2f (other engineers share this machine)\ngoals:\n", LoadAverage());
  int met = 0;
  for (const Goal& g : goals) {
    std::printf("  %-7s %s\n", g.met ? "met" : "NOT MET", g.what.c_str());
    met += g.met;
  }
  std::printf("%d of %zu goals met\n", met, goals.size());
  KRenderer::Destroy();
  return outputFailed ? 2 : 0;
}
