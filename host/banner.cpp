/*
 * Draws the window's overlay text into a frame of HOST_SCREEN_WIDTH x HOST_SCREEN_HEIGHT RGBA
 * pixels. Columns and Wrap fit a message to the frame, DrawLines darkens one box sized to all its
 * lines and stamps each line in white, and Dim halves the whole picture. Every write is clipped to
 * the frame.
 */
#include "host/banner.h"

#include <algorithm>

#include "platform/host/debug_font.h"
#include "platform/host/host_control.h"

namespace banner {
namespace {
constexpr int MARGIN = 4;  // box around the text, in frame pixels at scale 1
constexpr int GAP = 2;     // between two lines, in frame pixels
constexpr uint32_t TEXT = 0xFFFFFFFFu;
// The mask after the shift stops each byte's lowest bit from falling into the top of the byte
// below; Darken's mask does the same for a shift of two.
constexpr uint32_t HALF = 0x007F7F7Fu;  // each colour byte's top seven bits, shifted down one

// A quarter of the colour left: the box is dark but the picture shows through.
uint32_t Darken(uint32_t rgba) { return ((rgba >> 2) & 0x003F3F3Fu) | 0xFF000000u; }

int LineWidth(const Line& line) {
  return static_cast<int>(line.text.size()) * host::DEBUG_CELL_WIDTH * line.scale;
}

void DrawText(uint32_t* frame, const Line& line, int left, int top) {
  for (std::size_t i = 0; i < line.text.size(); ++i) {
    const uint8_t* glyph = host::DebugFontGlyph(static_cast<unsigned char>(line.text[i]));
    if (!glyph) continue;
    const int glyphLeft = left + static_cast<int>(i) * host::DEBUG_CELL_WIDTH * line.scale;
    for (int row = 0; row < host::DEBUG_GLYPH_SIZE; ++row) {
      for (int bit = 0; bit < host::DEBUG_GLYPH_SIZE; ++bit) {
        // Each glyph row is one byte, its leftmost pixel in the top bit; only set bits are
        // written, so the dark box shows between strokes.
        if (!(glyph[row] & (0x80 >> bit))) continue;
        for (int dy = 0; dy < line.scale; ++dy) {
          for (int dx = 0; dx < line.scale; ++dx) {
            const int px = glyphLeft + bit * line.scale + dx;
            const int py = top + row * line.scale + dy;
            if (px >= 0 && px < HOST_SCREEN_WIDTH && py >= 0 && py < HOST_SCREEN_HEIGHT)
              frame[py * HOST_SCREEN_WIDTH + px] = TEXT;
          }
        }
      }
    }
  }
}
}  // namespace

int Columns(int scale) {
  // Takes off a margin of MARGIN * 2 on each side, the box of a doubled line, whatever the scale,
  // then divides by one cell at that scale.
  return (HOST_SCREEN_WIDTH - 2 * MARGIN * 2) / (host::DEBUG_CELL_WIDTH * scale);
}

std::vector<std::string> Wrap(const std::string& text, int columns) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (text.size() - start > static_cast<std::size_t>(columns)) {
    std::size_t cut = start + static_cast<std::size_t>(columns);
    // Looks back from the last character that fits for a space or slash, and breaks after it. So
    // 'save/folder/x' at 8 columns gives 'save/' and 'folder/x'. A break char at start, or none at
    // all, cuts hard at columns.
    const std::size_t space = text.find_last_of(" /", cut - 1);
    if (space != std::string::npos && space > start) cut = space + 1;
    std::string line = text.substr(start, cut - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
    start = cut;
  }
  if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
  return lines;
}

void Dim(uint32_t* frame) {
  for (int i = 0; i < HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT; ++i)
    frame[i] = ((frame[i] >> 1) & HALF) | 0xFF000000u;
}

void DrawLines(uint32_t* frame, const std::vector<Line>& lines, int y) {
  if (lines.empty()) return;
  // Height starts at -GAP so gaps fall only between lines; the margin is that of the largest
  // scale, 8 for a doubled line.
  int width = 0, height = -GAP, margin = 0;
  for (const Line& line : lines) {
    width = std::max(width, LineWidth(line));
    height += host::DEBUG_CELL_HEIGHT * line.scale + GAP;
    margin = std::max(margin, MARGIN * line.scale);
  }
  width += 2 * margin;
  height += 2 * margin;
  const int left = (HOST_SCREEN_WIDTH - width) / 2;
  const int top = y - height / 2;
  const int x0 = std::max(left, 0), x1 = std::min<int>(left + width, HOST_SCREEN_WIDTH);
  const int y0 = std::max(top, 0), y1 = std::min<int>(top + height, HOST_SCREEN_HEIGHT);
  // Darken quarters each colour byte: 0xFF8040C0 becomes 0xFF201030.
  for (int row = y0; row < y1; ++row)
    for (int x = x0; x < x1; ++x) frame[row * HOST_SCREEN_WIDTH + x] = Darken(frame[row * HOST_SCREEN_WIDTH + x]);
  int lineTop = top + margin;
  for (const Line& line : lines) {
    DrawText(frame, line, (HOST_SCREEN_WIDTH - LineWidth(line)) / 2, lineTop);
    lineTop += host::DEBUG_CELL_HEIGHT * line.scale + GAP;
  }
}

void Draw(uint32_t* frame, const std::string& text, int y) {
  if (text.empty()) return;
  // Not wrapped: a line wider than the frame loses what runs past its edges, so long text goes
  // through Wrap and DrawLines instead.
  DrawLines(frame, {{text, 2}}, y);
}

}  // namespace banner
