// The debug screen's 8 x 8 font, ASCII 32 to 126. Glyphs are at most 5
// pixels wide and keep their right-hand columns empty, so they can stand 7
// pixels apart: 68 columns fill 476 of the screen's 480 pixels.
#pragma once

#include <cstdint>

namespace host {

constexpr int DEBUG_FONT_FIRST = 32;
constexpr int DEBUG_FONT_LAST = 126;
constexpr int DEBUG_GLYPH_SIZE = 8;     // rows of a glyph, and bits of a row
constexpr int DEBUG_CELL_WIDTH = 7;     // pixels from one column to the next
constexpr int DEBUG_CELL_HEIGHT = 8;

// The eight rows of character c, top first, bit 7 the leftmost pixel; null
// outside 32 to 126.
const uint8_t* DebugFontGlyph(int c);

}  // namespace host
