// Textures and quads: the pixels the graphics processor samples and the
// rectangles of them that sprites and fonts draw.
#pragma once

#include <cstddef>
#include <cstdint>

// A colour in the graphics processor's 8888 order: red in bits 0-7, green
// 8-15, blue 16-23, alpha 24-31 (bytes in memory: red, green, blue, alpha).
using PixelColor = uint32_t;

// A power-of-two buffer of PixelColor pixels holding an image in its top-left
// mWidth x mHeight corner. Owns its buffer: deleting the texture gives it back
// to video memory or to the heap, wherever it came from.
class KTexture {
 public:
  KTexture() = default;
  ~KTexture();
  KTexture(const KTexture&) = delete;
  KTexture& operator=(const KTexture&) = delete;

  // Writes width x height pixels, given row by row, at (x, y) in the swizzled
  // layout (plain rows for a buffer without whole swizzle blocks, see
  // HasSwizzleBlocks), then writes the data cache back. Quads drawn with the
  // texture earlier in the frame keep its old pixels (it waits for them to
  // be drawn). The rectangle must lie inside the buffer.
  void UpdatePixels(int x, int y, int width, int height, const PixelColor* pixels);

  int mWidth = 0;
  int mHeight = 0;
  int mTexWidth = 0;
  int mTexHeight = 0;
  int mTexId = 0;
  bool mInVideoRam = false;
  PixelColor* mBits = nullptr;
};

// A rectangle of a texture with a hot spot, four corner colours, a texture
// function and flips: the unit of all textured drawing.
class KQuad {
 public:
  KQuad(KTexture* texture, float x, float y, float width, float height);

  void SetTextureRect(float x, float y, float width, float height);
  void GetTextureRect(float* x, float* y, float* width, float* height) const;
  void SetColor(PixelColor color);  // all four corners
  void SetHotSpot(float x, float y);

  KTexture* mTex;
  PixelColor mColor[4];  // top-left, bottom-left, top-right, bottom-right
  int mBlend;            // texture function: 0 modulate, 1 decal, 2 blend, 3 replace, 4 add
  float mX, mY;
  float mWidth, mHeight;
  float mHotSpotX, mHotSpotY;
  bool mHFlipped, mVFlipped;
};

// The smallest power of two not below n; 1 for n <= 0, and 0 for n above
// 1 << 30, where no int power of two is large enough.
int NextPowerOfTwo(int n);
// Whether a texWidth x texHeight buffer holds whole swizzle blocks (at least
// 4 pixels x 8 rows). One that does not is stored and read as plain rows even
// when textures are swizzled.
bool HasSwizzleBlocks(int texWidth, int texHeight);
// Bytes of the buffer of a texWidth x texHeight texture (powers of two): the
// pixels, but never less than one swizzle block row (16 bytes x 8 rows).
std::size_t TextureBufferBytes(int texWidth, int texHeight);
// Rewrites the plain-rows buffer src as the swizzled layout in dst (blocks of
// 16 bytes x 8 rows); only whole blocks are moved.
void SwizzleTexture(void* dst, const void* src, unsigned rowBytes, unsigned height);
// Stores one pixel at the swizzled place of byte column byteColumn (a
// multiple of 4) of row row; no bounds check.
void SetSwizzledPixel(void* buffer, PixelColor value, int byteColumn, int row, unsigned rowBytes);
