// Screenshot: the frame buffer the display shows (the last finished frame,
// not the one being drawn) saved as a 480 x 272 RGB PNG.
//
// libpng reports errors by jumping back to the setjmp point below. Between
// that point and the end of writing, the function holds nothing with a
// destructor and changes no local that the error path reads, so the jump is
// safe. A failed write closes the stream and removes the partial file, so a
// regular file left behind under the given name is a complete picture.
#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/KRenderer.h"
#include "platform/display.h"

namespace {

constexpr int SHOT_WIDTH = 480;
constexpr int SHOT_HEIGHT = 272;

// Jumps back to the recovery point without printing: the engine logs nothing.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// One shown row of `width` pixels in `format` as red, green, blue bytes.
// 16-bit formats keep red in their low bits; the bits a shift leaves empty
// stay 0. Alpha is dropped; an unknown format gives black.
void ConvertRow(uint8_t* rgb, const void* row, int width, int format) {
  const auto* p16 = static_cast<const uint16_t*>(row);
  const auto* p32 = static_cast<const uint32_t*>(row);
  for (int i = 0; i < width; ++i, rgb += 3) {
    unsigned r = 0, g = 0, b = 0;
    switch (format) {
      case PSP_DISPLAY_PIXEL_FORMAT_565: {
        const unsigned p = p16[i];
        r = (p & 0x1F) << 3;
        g = ((p >> 5) & 0x3F) << 2;
        b = ((p >> 11) & 0x1F) << 3;
        break;
      }
      case PSP_DISPLAY_PIXEL_FORMAT_5551: {
        const unsigned p = p16[i];
        r = (p & 0x1F) << 3;
        g = ((p >> 5) & 0x1F) << 3;
        b = ((p >> 10) & 0x1F) << 3;
        break;
      }
      case PSP_DISPLAY_PIXEL_FORMAT_4444: {
        const unsigned p = p16[i];
        r = (p & 0xF) << 4;
        g = ((p >> 4) & 0xF) << 4;
        b = ((p >> 8) & 0xF) << 4;
        break;
      }
      case PSP_DISPLAY_PIXEL_FORMAT_8888: {
        const uint32_t p = p32[i];
        r = p & 0xFF;
        g = (p >> 8) & 0xFF;
        b = (p >> 16) & 0xFF;
        break;
      }
      default:
        break;
    }
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
  }
}

// Writes the PNG into `file`; false when libpng reports an error. png, info
// and row are made and released by the caller.
bool WritePng(png_structp png, png_infop info, std::FILE* file, uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, SHOT_WIDTH, SHOT_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  sceDisplayWaitVblankStart();
  void* top = nullptr;
  int stride = 0;
  int format = 0;
  sceDisplayGetFrameBuf(&top, &stride, &format, PSP_DISPLAY_SETBUF_NEXTFRAME);
  if (!top) png_error(png, "no frame shown");

  const std::size_t pixelBytes = format == PSP_DISPLAY_PIXEL_FORMAT_8888 ? 4 : 2;
  for (int y = 0; y < SHOT_HEIGHT; ++y) {
    const auto* source = static_cast<const uint8_t*>(top) + std::size_t(stride) * y * pixelBytes;
    ConvertRow(row, source, SHOT_WIDTH, format);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

int KRenderer::ScreenShot(const char* fileName) {
  std::FILE* file = std::fopen(fileName, "wb");
  if (!file) return 0;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  auto* row = static_cast<uint8_t*>(std::malloc(SHOT_WIDTH * 3));

  const bool written = png && info && row && WritePng(png, info, file, row);

  std::free(row);
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  // Only a regular file is removed after a failure: the name may be a device
  // or a pipe that must stay.
  struct stat status;
  const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
  const int closed = std::fclose(file);
  if (!written || closed != 0) {
    if (regular) std::remove(fileName);
    return written ? closed : 0;
  }
  return closed;
}
