// Reads the debug screen's text back from a frame buffer: each 7 x 8 cell
// whose white pixels form a glyph of the debug font gives that character.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/debug_screen.h"
#include "platform/host/debug_font.h"

namespace screen_text {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

// The character drawn in the cell of an 8888 frame (stride in pixels): ' '
// for a cell without white pixels, '?' for white pixels that form no glyph.
inline char CellAt(const uint32_t* frame, int stride, int column, int row) {
  uint8_t rows[host::DEBUG_GLYPH_SIZE] = {};
  bool touched = false;
  for (int y = 0; y < host::DEBUG_CELL_HEIGHT; ++y) {
    for (int x = 0; x < host::DEBUG_CELL_WIDTH; ++x) {
      const std::size_t at = static_cast<std::size_t>(row * host::DEBUG_CELL_HEIGHT + y) * stride +
                             column * host::DEBUG_CELL_WIDTH + x;
      if (frame[at] == WHITE) {
        rows[y] |= static_cast<uint8_t>(0x80 >> x);
        touched = true;
      }
    }
  }
  if (!touched) return ' ';
  for (int c = host::DEBUG_FONT_FIRST + 1; c <= host::DEBUG_FONT_LAST; ++c) {
    if (std::equal(rows, rows + host::DEBUG_GLYPH_SIZE, host::DebugFontGlyph(c)))
      return static_cast<char>(c);
  }
  return '?';
}

// The text of a row, trailing blanks cut.
inline std::string RowText(const uint32_t* frame, int stride, int row) {
  std::string text;
  for (int column = 0; column < PSP_DEBUG_SCREEN_COLUMNS; ++column)
    text += CellAt(frame, stride, column, row);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace screen_text
