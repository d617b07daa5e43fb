#include "host/banner.h"

#include <vector>

#include "platform/host/debug_font.h"

namespace {
constexpr int SCALE = 2;   // font pixels to screen pixels
constexpr int MARGIN = 4;  // box around the text, in font pixels
constexpr uint32_t TEXT = 0xFFFFFFFFu;
constexpr uint32_t BOX = 0xC0000000u;  // ARGB: dark, mostly opaque
}  // namespace

Banner::~Banner() { Release(); }

void Banner::Release() {
  if (mTexture) SDL_DestroyTexture(mTexture);
  mTexture = nullptr;
  mText.clear();
}

void Banner::Draw(SDL_Renderer* renderer, const std::string& text, int y) {
  if (text.empty()) return;
  if (text != mText || !mTexture) {
    if (mTexture) SDL_DestroyTexture(mTexture);
    mText = text;
    mWidth = static_cast<int>(text.size()) * host::DEBUG_CELL_WIDTH + 2 * MARGIN;
    const int height = host::DEBUG_CELL_HEIGHT + 2 * MARGIN;
    std::vector<uint32_t> pixels(static_cast<std::size_t>(mWidth * height), BOX);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const uint8_t* glyph = host::DebugFontGlyph(static_cast<unsigned char>(text[i]));
      if (!glyph) continue;
      for (int row = 0; row < host::DEBUG_GLYPH_SIZE; ++row) {
        for (int bit = 0; bit < host::DEBUG_GLYPH_SIZE; ++bit) {
          if (!(glyph[row] & (0x80 >> bit))) continue;
          const int x = MARGIN + static_cast<int>(i) * host::DEBUG_CELL_WIDTH + bit;
          if (x < mWidth) pixels[static_cast<std::size_t>((MARGIN + row) * mWidth + x)] = TEXT;
        }
      }
    }
    mTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 mWidth, height);
    if (!mTexture) return;
    SDL_UpdateTexture(mTexture, nullptr, pixels.data(), mWidth * 4);
    SDL_SetTextureBlendMode(mTexture, SDL_BLENDMODE_BLEND);
  }
  const int height = host::DEBUG_CELL_HEIGHT + 2 * MARGIN;
  const SDL_Rect where = {240 - mWidth * SCALE / 2, y - height * SCALE / 2, mWidth * SCALE,
                          height * SCALE};
  SDL_RenderCopy(renderer, mTexture, nullptr, &where);
}
