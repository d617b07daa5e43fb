// image_bench: what LoadTexture adds to decoding a picture, measured on this
// machine in one run.
//
//   480 x 272 RGBA PNG   LoadTexture (file reads through KFileSystem, decode,
//                        swizzle, placement, texture) against a bare libpng
//                        decode of the same bytes from memory into one RGBA
//                        buffer; goal: at most 1.3 times the bare decode
//
// Prints both times (the median of many loads) and their ratio; exits with 1
// when the goal is missed.
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int WIDTH = 480;
constexpr int HEIGHT = 272;
constexpr double GOAL_RATIO = 1.3;
constexpr int ROUNDS = 15;
constexpr int LOADS_PER_ROUND = 20;

// A picture that compresses like a game background: smooth gradients, a few
// hard shapes and some grain, with a varying alpha.
std::vector<uint8_t> MakePicture() {
  std::vector<uint8_t> rgba(static_cast<size_t>(WIDTH) * HEIGHT * 4);
  uint32_t grain = 2463534242u;
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      grain ^= grain << 13;
      grain ^= grain >> 17;
      grain ^= grain << 5;
      const int noise = static_cast<int>(grain & 15) - 8;
      const bool inDisc = (x - 300) * (x - 300) + (y - 120) * (y - 120) < 60 * 60;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * WIDTH + x) * 4];
      p[0] = static_cast<uint8_t>(std::clamp(x * 255 / WIDTH + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(inDisc ? 230 : y * 200 / HEIGHT + noise, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x / 40 + y / 40) & 1) ? 180 : 60 + noise, 0, 255));
      p[3] = static_cast<uint8_t>(inDisc ? 255 : 128 + (x + y) % 128);
    }
  }
  return rgba;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<uint8_t> EncodePng(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, WIDTH, HEIGHT, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < HEIGHT; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * WIDTH * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct MemoryReader {
  const uint8_t* data;
  size_t size, offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "read past the end");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// The peer: libpng alone, from memory into a fresh RGBA buffer, as any
// loader hands its caller a new picture.
bool BareDecode(const std::vector<uint8_t>& file) {
  MemoryReader reader{file.data(), file.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_read_update_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  auto* rgba = static_cast<png_bytep>(std::malloc(rowBytes * height));
  if (!rgba) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rgba + y * rowBytes, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rgba);
  return true;
}

// Median over ROUNDS of the mean time of LOADS_PER_ROUND calls, in ms.
template <typename Fn>
double MedianMillis(Fn fn) {
  std::vector<double> rounds;
  for (int r = 0; r < ROUNDS; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < LOADS_PER_ROUND; ++i) fn();
    rounds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / LOADS_PER_ROUND);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[rounds.size() / 2];
}

}  // namespace

int main() {
  const std::vector<uint8_t> file = EncodePng(MakePicture());
  char folder[] = "/tmp/image_bench.XXXXXX";
  if (file.empty() || !mkdtemp(folder)) {
    std::fprintf(stderr, "image_bench: cannot make the picture\n");
    return 2;
  }
  const std::string path = std::string(folder) + "/background.png";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (out) std::fclose(out);
  if (!written) {
    std::fprintf(stderr, "image_bench: cannot write %s\n", path.c_str());
    return 2;
  }

  KRenderer* renderer = KRenderer::GetInstance();
  KFileSystem::GetInstance()->SetResourceRoot(std::string(folder) + "/");
  bool ok = true;

  const double bare = MedianMillis([&] { ok = BareDecode(file) && ok; });
  const double engine = MedianMillis([&] {
    KTexture* texture = renderer->LoadTexture("background.png", TEXTURE_VIDEO_MEMORY);
    ok = texture != nullptr && ok;
    delete texture;
  });

  std::remove(path.c_str());
  rmdir(folder);
  KRenderer::Destroy();
  KFileSystem::Destroy();
  if (!ok) {
    std::fprintf(stderr, "image_bench: a load failed\n");
    return 2;
  }

  const double ratio = engine / bare;
  std::printf("480 x 272 RGBA PNG (%zu bytes), median of %d rounds of %d loads\n", file.size(), ROUNDS,
              LOADS_PER_ROUND);
  std::printf("  bare libpng decode from memory  %8.3f ms\n", bare);
  std::printf("  LoadTexture (file, swizzle)     %8.3f ms\n", engine);
  std::printf("  ratio %.3f (goal <= %.1f): %s\n", ratio, GOAL_RATIO, ratio <= GOAL_RATIO ? "PASS" : "FAIL");
  return ratio <= GOAL_RATIO ? 0 : 1;
}
