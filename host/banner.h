// A line of text the window shows over the game's picture (paused, the
// volume): drawn by the window only, never into the game's frame or its
// screenshots. The debug screen's 8 x 8 font, scaled up, white on a dark box.
#pragma once

#include <SDL.h>

#include <string>

class Banner {
 public:
  ~Banner();
  // Draws text centred on the window's logical 480 x 272 screen, its box
  // centre at y; nothing for empty text.
  void Draw(SDL_Renderer* renderer, const std::string& text, int y);
  // Gives the texture back; before its renderer goes.
  void Release();

 private:
  SDL_Texture* mTexture = nullptr;
  std::string mText;  // what mTexture shows
  int mWidth = 0;
};
