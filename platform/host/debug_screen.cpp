// The debug text screen: a cursor over 68 columns by 34 rows, printing white
// glyphs of the debug font straight into the frame buffer that is shown, each
// on a black cell so that the text reads over any picture.
// Text that runs past the last column goes on at the next row; past the last
// row it starts again at the top. '\n' starts the next row, '\r' the current
// one; other characters outside 32 to 126 leave their cell untouched.
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/debug_screen.h"
#include "platform/display.h"
#include "platform/host/debug_font.h"
#include "platform/host/host_control.h"
#include "platform/host/host_internal.h"

namespace {

struct DebugScreen {
  std::mutex lock;
  int column = 0;
  int row = 0;
};

DebugScreen& TheScreen() { return host::Resident<DebugScreen>(); }

constexpr int FORMAT_TEXT_BYTES = 1024;

void PutPixel(uint8_t* base, int stride, int format, int x, int y, bool ink) {
  const std::size_t at = static_cast<std::size_t>(y) * stride + x;
  if (format == PSP_DISPLAY_PIXEL_FORMAT_8888) {
    uint32_t& pixel = reinterpret_cast<uint32_t*>(base)[at];
    pixel = ink ? 0xFFFFFFFFu : 0xFF000000u;
  } else {
    reinterpret_cast<uint16_t*>(base)[at] = ink ? 0xFFFFu : 0;
  }
}

void DrawGlyph(uint8_t* base, int stride, int format, int column, int row, const uint8_t* glyph) {
  const int left = column * host::DEBUG_CELL_WIDTH;
  const int top = row * host::DEBUG_CELL_HEIGHT;
  for (int y = 0; y < host::DEBUG_GLYPH_SIZE; ++y) {
    for (int x = 0; x < host::DEBUG_CELL_WIDTH; ++x) {
      PutPixel(base, stride, format, left + x, top + y, (glyph[y] & (0x80 >> x)) != 0);
    }
  }
}

}  // namespace

extern "C" {

void pspDebugScreenInit(void) {
  DebugScreen& screen = TheScreen();
  std::lock_guard<std::mutex> guard(screen.lock);
  screen.column = 0;
  screen.row = 0;
}

void pspDebugScreenSetXY(int x, int y) {
  DebugScreen& screen = TheScreen();
  std::lock_guard<std::mutex> guard(screen.lock);
  screen.column = x < 0 ? 0 : x >= PSP_DEBUG_SCREEN_COLUMNS ? PSP_DEBUG_SCREEN_COLUMNS - 1 : x;
  screen.row = y < 0 ? 0 : y >= PSP_DEBUG_SCREEN_ROWS ? PSP_DEBUG_SCREEN_ROWS - 1 : y;
}

int pspDebugScreenPrintData(const char* text, int size) {
  if (!text || size <= 0) return 0;
  void* top = nullptr;
  int stride = 0;
  int format = 0;
  sceDisplayGetFrameBuf(&top, &stride, &format, PSP_DISPLAY_SETBUF_IMMEDIATE);
  const bool drawable = top && stride >= PSP_DEBUG_SCREEN_COLUMNS * host::DEBUG_CELL_WIDTH &&
                        host::PixelBytes(format) != 0;
  {
    DebugScreen& screen = TheScreen();
    std::lock_guard<std::mutex> guard(screen.lock);
    for (int i = 0; i < size; ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') {
        screen.column = 0;
        screen.row++;
      } else if (c == '\r') {
        screen.column = 0;
      } else {
        const uint8_t* glyph = host::DebugFontGlyph(c);
        if (glyph && drawable)
          DrawGlyph(static_cast<uint8_t*>(top), stride, format, screen.column, screen.row, glyph);
        if (++screen.column == PSP_DEBUG_SCREEN_COLUMNS) {
          screen.column = 0;
          screen.row++;
        }
      }
      if (screen.row == PSP_DEBUG_SCREEN_ROWS) screen.row = 0;
    }
  }
  if (drawable) {
    host::RefreshPresentedFrame();
    host::RunRedrawListeners(HostFramesShown());
  }
  return size;
}

void pspDebugScreenPrintf(const char* format, ...) {
  char text[FORMAT_TEXT_BYTES];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  pspDebugScreenPrintData(text, length < FORMAT_TEXT_BYTES ? length : FORMAT_TEXT_BYTES - 1);
}

}  // extern "C"
