// Game-like scenes drawn by our graphics processor (through the engine's
// renderer) and, alternating with it in blocks of frames, by three peers on
// the same scene: SDL2's software renderer, pixman and OpenGL on OSMesa
// (llvmpipe, one thread). For each scene it prints frames per second, median
// and 99th-percentile frame times, megapixels per second, nanoseconds per
// quad, our time over each peer's beside its goal, and the PSNR of our
// frame against OpenGL's (both frames written as PNGs). Peers and ours share
// one core; then our frames per second with one and with two drawing
// threads, side by side, on every core. Last, the goals and whether each is
// met. Every table names the pixel loops it measured.
//
// Scenes: bench/render/scenes.h.
//
//   build/bench/render_bench [--frames N] [--out DIR] [--only ours] [--scene NAME] [--workers N]
// (--only ours draws our frames alone, for profiling and as the desktop's side
// of the browser's benchmark, make bench-web; --scene runs one scene;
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

#include "bench/render/our_renderer.h"
#include "bench/render/scenes.h"
#include "platform/common/ge/ge_host.h"
#include "platform/display.h"
#include "platform/gu.h"

namespace {

using namespace bench;

// Alternating in blocks lets every contender see the same stretch of machine load; --frames is
// raised to at least one block.
constexpr int BLOCK = 10;  // frames each contender draws before the next takes over

// ---- contenders --------------------------------------------------------

struct Contender {
  // Set by each contender's constructor; printed in the tables and goal lines.
  const char* name;
  virtual ~Contender() = default;
  virtual void DrawFrame(const Scene& scene, const std::vector<Draw>& draws) = 0;
  // The frame just drawn, as 480 x 272 RGBA bytes.
  virtual std::vector<uint32_t> Pixels() = 0;
  // Seconds per timed frame, cleared and refilled by TakeTurns for each scene.
  std::vector<double> times;
};

// Wraps the same OurRenderer that the alone run uses, so both runs time identical drawing.
struct Ours : Contender {
  OurRenderer renderer;
  explicit Ours(const std::vector<Image>& images) : renderer(images) { name = "ours"; }
  void DrawFrame(const Scene& scene, const std::vector<Draw>& draws) override { renderer.DrawFrame(scene, draws); }
  std::vector<uint32_t> Pixels() override { return renderer.Pixels(); }
};

struct SdlSoftware : Contender {
  SDL_Surface* surface;
  SDL_Renderer* renderer;
  SDL_Texture* textures[IMG_COUNT];

  explicit SdlSoftware(const std::vector<Image>& images) {
    name = "SDL2 software";
    // ABGR8888 is a packed word with red in the low byte and alpha in the top byte, the same
    // layout the draws' colours and the other frames use.
    surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ABGR8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
    for (int i = 0; i < IMG_COUNT; ++i) {
      const Image& im = images[i];
      textures[i] =
          SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, im.texWidth, im.texHeight);
      // Pitch is texWidth * 4: the image texels are packed 32-bit words with no row padding.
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
  void DrawFrame(const Scene& scene, const std::vector<Draw>& draws) override {
    if (scene.cleared) {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
    }
    const SDL_ScaleMode scale = scene.nearest ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    // The scale mode follows the scene each frame, since the same textures serve both filtered and
    // nearest scenes.
    for (SDL_Texture* t : textures) SDL_SetTextureScaleMode(t, scale);
    for (const Draw& d : draws) {
      SDL_Texture* t = textures[d.image];
      SDL_SetTextureBlendMode(t, d.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
      // Red is the low byte, then green and blue, with alpha in the top byte; 0x80FF0000 is pure
      // blue at alpha 128.
      SDL_SetTextureColorMod(t, d.color & 0xFF, (d.color >> 8) & 0xFF, (d.color >> 16) & 0xFF);
      SDL_SetTextureAlphaMod(t, d.color >> 24);
      const SDL_Rect src = {int(d.sx), int(d.sy), int(d.sw), int(d.sh)};
      // The destination rectangle is centred on the draw's (x, y), like the engine's centred hot
      // spot.
      const SDL_FRect dst = {d.x - d.sw / 2, d.y - d.sh / 2, d.sw, d.sh};
      const SDL_FPoint centre = {d.sw / 2, d.sh / 2};
      if (d.angle == 0) {
        SDL_RenderCopyF(renderer, t, &src, &dst);
      } else {
        // SDL turns in degrees: 57.2957795 is 180 / pi, so 0.5 radians becomes about 28.6 degrees.
        SDL_RenderCopyExF(renderer, t, &src, &dst, d.angle * 57.2957795, &centre, SDL_FLIP_NONE);
      }
    }
    // The flush makes the frame's queued drawing happen before the caller stops the timer.
    SDL_RenderFlush(renderer);
  }
  std::vector<uint32_t> Pixels() override {
    std::vector<uint32_t> out(W * H);
    for (int y = 0; y < H; ++y)
      std::memcpy(&out[y * W], static_cast<uint8_t*>(surface->pixels) + y * surface->pitch, W * 4);
    return out;
  }
};

// Turned or filtered quads go through a transformed bilinear source (colour
// modulation is not drawn there: no such scene asks for it). Unturned quads
// of a scene sampled nearest take pixman's quickest way for text: a solid
// colour through the image's alpha as an 8-bit mask, the colour being the
// image's one ink colour (its first opaque texel's) times the draw's.
struct Pixman : Contender {
  // The frame as RGBA words; dst draws straight into it, and Pixels returns a copy.
  std::vector<uint32_t> frameBits;
  pixman_image_t* dst;
  // Each image with its colour scaled by its alpha, the form pixman's a8b8g8r8 sources are read
  // in.
  std::vector<std::vector<uint32_t>> premultiplied;
  // Each image's alpha alone, one byte per texel; the a8 masks read these bytes in place.
  std::vector<std::vector<uint8_t>> alphas;
  std::vector<pixman_image_t*> masks;
  std::vector<uint32_t> inks;
  // Solid fills made so far, searched linearly by a key built from the colour and the ink.
  std::vector<std::pair<uint32_t, pixman_image_t*>> solids;  // by draw colour
  // A reference: the images must outlive this contender.
  const std::vector<Image>& images;

  explicit Pixman(const std::vector<Image>& source) : frameBits(W * H), images(source) {
    name = "pixman";
    // With a8b8g8r8, red sits in the low byte, the same layout as the other frames.
    dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, W, H, frameBits.data(), W * 4);
    for (const Image& im : images) {
      std::vector<uint32_t> p(im.pixels.size());
      std::vector<uint8_t> alpha(im.pixels.size());
      uint32_t ink = 0;
      for (size_t i = 0; i < p.size(); ++i) {
        const uint32_t c = im.pixels[i], a = c >> 24;
        // Premultiply with rounding: channel 200 at alpha 128 gives (200 * 128 + 127) / 255 = 100.
        auto m = [&](int k) { return (((c >> (8 * k)) & 0xFF) * a + 127) / 255; };
        p[i] = m(0) | m(1) << 8 | m(2) << 16 | a << 24;
        alpha[i] = static_cast<uint8_t>(a);
        // The ink is the first fully opaque texel; it stays zero when the image has none.
        if (a == 255 && !ink) ink = c;
      }
      premultiplied.push_back(std::move(p));
      alphas.push_back(std::move(alpha));
      masks.push_back(pixman_image_create_bits(PIXMAN_a8, im.texWidth, im.texHeight,
                                               reinterpret_cast<uint32_t*>(alphas.back().data()), im.texWidth));
      inks.push_back(ink);
    }
  }
  ~Pixman() override {
    for (pixman_image_t* m : masks) pixman_image_unref(m);
    for (auto& s : solids) pixman_image_unref(s.second);
    pixman_image_unref(dst);
  }
  // The solid source of a draw colour over the image's ink, premultiplied;
  // made once per colour.
  pixman_image_t* Solid(int image, uint32_t color) {
    // The ink enters the key, so two images drawn in one colour get separate fills.
    const uint32_t key = color ^ inks[image] * 2654435761u;
    for (auto& s : solids)
      if (s.first == key) return s.second;
    const uint32_t ink = inks[image], a = color >> 24;
    auto channel = [&](int k) {
      // Ink and draw colour multiply per channel, then the result is premultiplied by alpha and
      // widened to 16 bits. Ink 255 with colour 128 at alpha 255 gives 128, then 128 * 257 =
      // 32896; 255 * 257 = 65535 is full.
      const uint32_t c = ((ink >> (8 * k)) & 0xFF) * ((color >> (8 * k)) & 0xFF) / 255;
      return static_cast<uint16_t>((c * a + 127) / 255 * 257);
    };
    const pixman_color_t c = {channel(0), channel(1), channel(2), static_cast<uint16_t>(a * 257)};
    solids.push_back({key, pixman_image_create_solid_fill(&c)});
    return solids.back().second;
  }
  void DrawFrame(const Scene& scene, const std::vector<Draw>& draws) override {
    if (scene.cleared) std::fill(frameBits.begin(), frameBits.end(), 0xFF000000u);
    for (const Draw& d : draws) {
      // Unturned nearest draws take the solid-through-mask way, at whole pixels rounded from the
      // centred top-left corner.
      if (scene.nearest && d.angle == 0) {
        const int x = int(std::lround(d.x - d.sw / 2)), y = int(std::lround(d.y - d.sh / 2));
        pixman_image_composite32(d.additive ? PIXMAN_OP_ADD : PIXMAN_OP_OVER, Solid(d.image, d.color),
                                 masks[d.image], dst, 0, 0, int(d.sx), int(d.sy), x, y, int(d.sw), int(d.sh));
        continue;
      }
      const Image& im = images[d.image];
      // The source views the draw's sub-rectangle of the premultiplied texels in place, with a row
      // stride of texWidth * 4 bytes.
      uint32_t* bits = premultiplied[d.image].data() + int(d.sy) * im.texWidth + int(d.sx);
      pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8b8g8r8, int(d.sw), int(d.sh), bits, im.texWidth * 4);
      // Screen to source: turn back about (x, y), then put the hot spot there.
      const double c = std::cos(d.angle), s = std::sin(d.angle);
      pixman_transform_t t;
      pixman_transform_init_identity(&t);
      pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-d.x), pixman_double_to_fixed(-d.y));
      // Passing -s with c turns by minus the draw's angle.
      pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(-s));
      pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(d.sw / 2), pixman_double_to_fixed(d.sh / 2));
      pixman_image_set_transform(src, &t);
      pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
      // Without repeat, samples outside the sub-rectangle are transparent, so the whole bounding
      // box can be composited.
      pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
      float xs[4], ys[4];
      Corners(d, xs, ys);
      // Only the turned quad's bounding box, clipped to the screen, is composited; a quad wholly
      // off screen draws nothing.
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
  GLint filters[IMG_COUNT];
  const std::vector<Image>& images;

  explicit OsMesa(const std::vector<Image>& source) : frameBits(W * H), images(source) {
    name = "OpenGL (OSMesa)";
    // No depth, stencil or accumulation bits; frameBits becomes the colour buffer that GL draws
    // into.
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
    // Modulate multiplies each texel by glColor, which carries the draw's tint and alpha.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glGenTextures(IMG_COUNT, textures);
    for (int i = 0; i < IMG_COUNT; ++i) {
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      filters[i] = GL_LINEAR;
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, images[i].texWidth, images[i].texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   images[i].pixels.data());
    }
  }
  ~OsMesa() override { OSMesaDestroyContext(context); }
  void DrawFrame(const Scene& scene, const std::vector<Draw>& draws) override {
    if (scene.cleared) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    const GLint filter = scene.nearest ? GL_NEAREST : GL_LINEAR;
    // The last blend and texture set, so GL state changes only when a draw differs; -1 means
    // nothing set yet this frame.
    int bound = -1;
    int additive = -1;
    for (const Draw& d : draws) {
      glColor4ub(d.color & 0xFF, (d.color >> 8) & 0xFF, (d.color >> 16) & 0xFF, d.color >> 24);
      if (int(d.additive) != additive) {
        additive = d.additive;
        glBlendFunc(GL_SRC_ALPHA, d.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
      }
      if (d.image != bound) {
        glBindTexture(GL_TEXTURE_2D, textures[d.image]);
        bound = d.image;
        // filters remembers each texture's filter across frames, so the parameters change only
        // when the scene's filtering differs from the texture's last.
        if (filters[d.image] != filter) {
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
          glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
          filters[d.image] = filter;
        }
      }
      const Image& im = images[d.image];
      // The source rectangle is normalised by the texture size: sx 32 and sw 16 on a 64-wide
      // texture give u from 0.5 to 0.75.
      const float u0 = d.sx / im.texWidth, u1 = (d.sx + d.sw) / im.texWidth;
      const float v0 = d.sy / im.texHeight, v1 = (d.sy + d.sh) / im.texHeight;
      float xs[4], ys[4];
      Corners(d, xs, ys);
      // The strip takes Corners' points 0 to 3 in order, paired with texture corners (u0,v0),
      // (u0,v1), (u1,v0), (u1,v1).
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
    // glFinish returns once drawing is complete, so the timed frame includes all rasterising and
    // frameBits holds the finished frame.
    glFinish();
  }
  std::vector<uint32_t> Pixels() override { return frameBits; }
};

// ---- measuring and reporting -------------------------------------------

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Compares red, green and blue only, averaging the squared error over every channel; identical
// frames give infinity. An MSE of 1 gives 10 * log10(65025) = 48.1 dB, under the 50 dB goal.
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

// Writes the frame as 8-bit RGB, dropping alpha; returns false on any failure, after closing the
// file.
bool WritePng(const std::string& path, const std::vector<uint32_t>& rgba) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng errors jump back here, where the structures are destroyed and the file is closed.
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
  // The first figure of /proc/loadavg is the one-minute average; -1 is returned when it cannot be
  // read.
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
    // Every contender warms up on frames 0 to WARMUP - 1 before any contender is timed.
    for (int f = 0; f < WARMUP; ++f) all[i]->DrawFrame(scene, scene.Make(f, draws));
  }
  // Every contender draws the same frames block by block: with 300 frames and BLOCK 10, all four
  // draw frames WARMUP + 0 to 9, then + 10 to 19, for 30 rounds.
  for (int start = 0; start < frames; start += BLOCK)
    for (int i = 0; i < count; ++i) {
      for (int f = start; f < std::min(frames, start + BLOCK); ++f) {
        // The draws are made outside the timed span.
        scene.Make(WARMUP + f, draws);
        const auto t0 = std::chrono::steady_clock::now();
        all[i]->DrawFrame(scene, draws);
        all[i]->times.push_back(Seconds(t0, std::chrono::steady_clock::now()));
      }
    }
}

// One line of the closing summary and whether its goal was met.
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
    // A count below BLOCK, including text that atoi reads as 0, is raised to BLOCK.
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
  // Scenes keep SCENES' order; --scene picks one by its exact name.
  for (const Scene& scene : SCENES)
    if (only.empty() || only == scene.name) scenes.push_back(&scene);
  if (scenes.empty()) {
    std::fprintf(stderr, "no scene named %s\n", only.c_str());
    return 2;
  }

  const std::vector<Image> images = MakeImages();
  // The worker count in effect at start; the header shows it and the end restores it.
  const int threads = GeHostWorkers();
  Ours ours(images);
  if (onlyOurs) {
    // In the alone run no peers are made and the process is not pinned to a core.
    TimeOursAlone(ours.renderer, scenes, frames);
    KRenderer::Destroy();
    return 0;
  }

  // Peers and ours on one core, llvmpipe included; our drawing on one thread.
  cpu_set_t every, one;
  // every keeps the full affinity mask, restored later for the thread comparison.
  sched_getaffinity(0, sizeof every, &every);
  CPU_ZERO(&one);
  // The process is pinned to the core it is on (core 0 when that cannot be read), so ours and
  // every peer share one core.
  CPU_SET(sched_getcpu() < 0 ? 0 : sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  // LP_NUM_THREADS is set before the GL context below is made, so that context gets llvmpipe with
  // one thread.
  setenv("LP_NUM_THREADS", "1", 1);
  SdlSoftware sdl(images);
  Pixman pixman(images);
  OsMesa gl(images);
  // Ours comes first; TakeTurns runs the contenders in this order within each block.
  Contender* all[] = {&ours, &sdl, &pixman, &gl};
  Contender* const peers[] = {&sdl, &pixman, &gl};

  std::printf("pixel loops: %s (best this processor has: %s); drawing threads: 1 against the peers, %d on every "
              "core; load average at start %.2f\n",
              GeHostSimdName(GeHostSimd()), GeHostSimdName(GeHostBestSimd()), threads, LoadAverage());
  std::vector<Goal> goals;
  char line[256];
  // Each goal is formatted into the shared buffer, cut to 255 characters, and recorded with its
  // verdict.
  auto goal = [&](bool met, const char* format, auto... args) {
    std::snprintf(line, sizeof line, format, args...);
    goals.push_back({line, met});
  };

  // An existing folder is used as it is; a folder that cannot be made shows up below as a failed
  // write.
  if (!out.empty()) mkdir(out.c_str(), 0755);
  bool outputFailed = false;
  std::vector<double> oneCore(scenes.size());
  for (size_t si = 0; si < scenes.size(); ++si) {
    const Scene& scene = *scenes[si];
    // One drawing thread for ours, so against the peers it also uses the single core.
    GeHostSetWorkers(1);
    TakeTurns(scene, all, 4, frames);
    const double pixels = PixelsPerFrame(scene);
    const int quads = DrawsPerFrame(scene);
    const bool busy = !std::strcmp(scene.name, "busy");
    auto limitOf = [&](const Contender* peer) {
      // The scene's limit for this peer; a goal of zero or less counts as parity, a limit of 1.
      const double g = peer == &sdl ? scene.sdlGoal : peer == &pixman ? scene.pixmanGoal : scene.glGoal;
      return g > 0 ? g : 1.0;
    };
    // Frame rates and ratios come from median frame times: other processes
    // on a shared machine stretch a few frames, which would swamp a mean.
    std::printf("\n%s: %.0f pixels, %d quads, %d frames after %d warm-up, one core, %s pixel loops\n", scene.name,
                pixels, quads, frames, WARMUP, GeHostSimdName(GeHostSimd()));
    std::printf("%-16s %10s %10s %10s %10s %10s %12s %6s\n", "renderer", "fps", "median ms", "p99 ms", "Mpixel/s",
                "ns/quad", "ours/peer", "goal");
    // Ratios are our median over the peer's, so 0.8 means we take 80% of the peer's time.
    const double oursMedian = Percentile(ours.times, 0.5);
    oneCore[si] = 1.0 / oursMedian;
    for (Contender* c : all) {
      const double median = Percentile(c->times, 0.5);
      // Left empty for ours, whose goal column stays blank.
      char limit[16] = "";
      if (c != &ours) std::snprintf(limit, sizeof limit, "%.2f", limitOf(c));
      // A median of 0.25 ms over 1000 quads prints 4000 fps and 250 ns per quad.
      std::printf("%-16s %10.0f %10.3f %10.3f %10.1f %10.1f %12.3f %6s\n", c->name, 1.0 / median, 1e3 * median,
                  1e3 * Percentile(c->times, 0.99), pixels / median / 1e6, 1e9 * median / quads, oursMedian / median,
                  limit);
    }
    // Faithfulness: the same frame from us and from OpenGL.
    std::vector<Draw> draws;
    // Frame 0 is drawn again by both just before reading, so both frame buffers hold the same
    // draws.
    ours.DrawFrame(scene, scene.Make(0, draws));
    gl.DrawFrame(scene, draws);
    const std::vector<uint32_t> a = ours.Pixels(), b = gl.Pixels();
    // Without --out, base is used only when it is not empty, so its leading '/' never reaches a
    // write or a message.
    const std::string base = out + "/render_bench_" + scene.name;
    const bool written = !out.empty() && WritePng(base + "_ours.png", a) && WritePng(base + "_opengl.png", b);
    if (!out.empty() && !written) {
      std::fprintf(stderr, "render_bench: cannot write %s_*.png: %s\n", base.c_str(), std::strerror(errno));
      outputFailed = true;
    }
    // PSNR is computed whether or not the frames were written.
    const double psnr = Psnr(a, b);
    std::printf("PSNR ours vs OpenGL: %.2f dB%s\n", psnr, written ? (" (frames: " + base + "_*.png)").c_str() : "");

    for (Contender* peer : peers) {
      const double ratio = oursMedian / Percentile(peer->times, 0.5);
      const double limit = limitOf(peer);
      goal(ratio <= limit, "%s: our time over %s's %.3f (goal at most %.2f)", scene.name, peer->name, ratio, limit);
    }
    goal(psnr >= 50.0, "%s: PSNR against OpenGL %.1f dB (goal at least 50)", scene.name, psnr);
    // The busy scene also has a frame-rate goal: 4000 fps is a median frame of at most 0.25 ms.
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
    // The warm-up draws with the count left set, which is one for the first scene and two for
    // later ones.
    for (int f = 0; f < WARMUP; ++f) ours.DrawFrame(scene, scene.Make(f, draws));
    for (int start = 0; start < frames; start += BLOCK)
      for (int n = 0; n < 2; ++n) {
        // The count switches every block, so one and two threads see the same machine load.
        GeHostSetWorkers(n + 1);
        for (int f = start; f < std::min(frames, start + BLOCK); ++f) {
          scene.Make(WARMUP + f, draws);
          const auto t0 = std::chrono::steady_clock::now();
          ours.DrawFrame(scene, draws);
          times[n].push_back(Seconds(t0, std::chrono::steady_clock::now()));
        }
      }
    const double one = 1.0 / Percentile(times[0], 0.5), two = 1.0 / Percentile(times[1], 0.5);
    std::printf("%-16s %10.0f %10.0f %10.2f\n", scene.name, one, two, two / one);
    // For example, 4000 fps on one thread and 7200 on two give 1.80, which meets the 1.7 goal.
    goal(two / one >= 1.7, "%s: two threads %.2f times one (goal at least 1.7)", scene.name, two / one);
    if (!std::strcmp(scene.name, "busy")) goal(two >= 8000, "busy: %.0f fps on every core (goal at least 8000)", two);
  }
  // Restores the worker count from the start of the run.
  GeHostSetWorkers(threads);

  std::printf("\nload average at the end %.2f (other engineers share this machine)\ngoals:\n", LoadAverage());
  int met = 0;
  for (const Goal& g : goals) {
    std::printf("  %-7s %s\n", g.met ? "met" : "NOT MET", g.what.c_str());
    // A met goal adds 1 to the count.
    met += g.met;
  }
  std::printf("%d of %zu goals met\n", met, goals.size());
  KRenderer::Destroy();
  // Exits with 2 only when frames could not be written; missed goals leave the exit status at 0.
  return outputFailed ? 2 : 0;
}
