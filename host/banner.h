// Text the window shows over the game's picture (paused, the volume, a
// notice, resources that cannot be found): drawn into the window's own copy
// of the frame just before it is shown, never into the game's frame or its
// screenshots. The debug screen's 8 x 8 font, doubled or at its own size,
// white on a dark box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace banner {

struct Line {
  std::string text;
  int scale;  // 1 or 2: font pixels to frame pixels
};

// The most characters a line of that scale holds across the frame.
int Columns(int scale);

// Splits text into lines of at most `columns` characters, after a space or a
// slash where there is one, so a long path breaks between its folders.
std::vector<std::string> Wrap(const std::string& text, int columns);

// Draws the lines one under another, each centred across a 480 x 272 frame
// of RGBA pixels, in one dark box centred at y; nothing for no lines.
void DrawLines(uint32_t* frame, const std::vector<Line>& lines, int y);

// One doubled line.
void Draw(uint32_t* frame, const std::string& text, int y);

// Halves every pixel of the frame: the picture of a paused game.
void Dim(uint32_t* frame);

}  // namespace banner
