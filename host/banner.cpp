#include "host/banner.h"

#include <algorithm>

#include "platform/host/debug_font.h"
#include "platform/host/host_control.h"

namespace banner {
namespace {
constexpr int SCALE = 2;   // font pixels to frame pixels
constexpr int MARGIN = 4;  // box around the text, in font pixels
constexpr uint32_t TEXT = 0xFFFFFFFFu;
constexpr uint32_t HALF = 0x007F7F7Fu;  // each colour byte's top seven bits, shifted down one

// A quarter of the colour left: the box is dark but the picture shows through.
uint32_t Darken(uint32_t rgba) { return ((rgba >> 2) & 0x003F3F3Fu) | 0xFF000000u; }
}  // namespace

void Dim(uint32_t* frame) {
  for (int i = 0; i < HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT; ++i)
    frame[i] = ((frame[i] >> 1) & HALF) | 0xFF000000u;
}

void Draw(uint32_t* frame, const std::string& text, int y) {
  if (text.empty()) return;
  const int width = (static_cast<int>(text.size()) * host::DEBUG_CELL_WIDTH + 2 * MARGIN) * SCALE;
  const int height = (host::DEBUG_CELL_HEIGHT + 2 * MARGIN) * SCALE;
  const int left = (HOST_SCREEN_WIDTH - width) / 2;
  const int top = y - height / 2;
  const int x0 = std::max(left, 0), x1 = std::min<int>(left + width, HOST_SCREEN_WIDTH);
  const int y0 = std::max(top, 0), y1 = std::min<int>(top + height, HOST_SCREEN_HEIGHT);
  for (int row = y0; row < y1; ++row)
    for (int x = x0; x < x1; ++x) frame[row * HOST_SCREEN_WIDTH + x] = Darken(frame[row * HOST_SCREEN_WIDTH + x]);

  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint8_t* glyph = host::DebugFontGlyph(static_cast<unsigned char>(text[i]));
    if (!glyph) continue;
    const int glyphLeft = left + (MARGIN + static_cast<int>(i) * host::DEBUG_CELL_WIDTH) * SCALE;
    for (int row = 0; row < host::DEBUG_GLYPH_SIZE; ++row) {
      for (int bit = 0; bit < host::DEBUG_GLYPH_SIZE; ++bit) {
        if (!(glyph[row] & (0x80 >> bit))) continue;
        for (int dy = 0; dy < SCALE; ++dy) {
          for (int dx = 0; dx < SCALE; ++dx) {
            const int px = glyphLeft + bit * SCALE + dx;
            const int py = top + (MARGIN + row) * SCALE + dy;
            if (px >= x0 && px < x1 && py >= y0 && py < y1) frame[py * HOST_SCREEN_WIDTH + px] = TEXT;
          }
        }
      }
    }
  }
}

}  // namespace banner
