// Shows finished frames in the window with the least work there is: our own
// whole-number nearest scale written straight into the window's surface,
// centred with black bars, and only the picture's rectangle handed to the
// window system. The bars are painted only when the window's size changes.
// No renderer, no texture upload, no scaling by the window system: with or
// without a GPU a frame costs one pass over the scaled pixels.
//
// A window smaller than one frame shows it shrunk by SDL's nearest blit; a
// window surface of a layout other than 32-bit RGB goes through SDL's blit
// too.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

class Presenter {
 public:
  // False with the reason when the window has no surface to draw into.
  bool Open(SDL_Window* window, std::string* error);
  // Shows one 480 x 272 frame of RGBA bytes; `force` repaints the bars and
  // hands the whole window over (after it was exposed or resized).
  void Show(const uint32_t* rgba, bool force);
  void Close();

 private:
  // The frame as an SDL surface over the caller's pixels, for SDL's blits.
  bool Blit(const uint32_t* rgba, SDL_Surface* target, const SDL_Rect& place);

  SDL_Window* mWindow = nullptr;
  int mWidth = -1, mHeight = -1;  // the surface size the bars were painted for
};
