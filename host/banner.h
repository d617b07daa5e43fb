// A line of text the window shows over the game's picture (paused, the
// volume): drawn into the window's own copy of the frame just before it is
// shown, never into the game's frame or its screenshots. The debug screen's
// 8 x 8 font, doubled, white on a dark box.
#pragma once

#include <cstdint>
#include <string>

namespace banner {

// Draws text centred across a 480 x 272 frame of RGBA pixels, its box centred
// at y; nothing for empty text.
void Draw(uint32_t* frame, const std::string& text, int y);

// Halves every pixel of the frame: the picture of a paused game.
void Dim(uint32_t* frame);

}  // namespace banner
