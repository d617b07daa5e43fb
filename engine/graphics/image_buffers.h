// The buffers an image decoder fills, taken and given back by one set of
// rules shared by the PNG, JPEG and GIF decoders.
//
// - The final buffer holds mTexWidth x mTexHeight pixels, the powers of two
//   of the image size (and never less than one swizzle block, as
//   TextureBufferBytes says). With placement TEXTURE_VIDEO_MEMORY it is first asked
//   of the video memory allocator; otherwise, or when that has no room, it is
//   a 16-byte-aligned heap block.
// - With swizzling on, the decoder writes plain rows into a second heap block
//   of the same size, which Finish rewrites into the final buffer in the
//   swizzled layout and frees. With swizzling off the rows go straight into
//   the final buffer.
// - The image fills the buffer's top-left corner, one image row per buffer
//   row; the margin keeps whatever the fresh buffer held.
//
// Sizes are checked before anything is taken: each side must lie between 1
// and IMAGE_MAX_SIDE, the largest texture the graphics processor samples.
// Failure contract: Take returns false and holds nothing when the size is
// refused or memory cannot be had; whatever is held when the object dies (or
// at Release) is given back where it came from.
#pragma once

#include "engine/graphics/KRenderer.h"

constexpr int IMAGE_MAX_SIDE = 512;

// The image size can become a texture: 1 to IMAGE_MAX_SIDE pixels a side.
bool ImageSizeFits(long width, long height);

// Gives a final buffer back to video memory or the heap, as it came.
void ReleaseImageBuffer(PixelColor* bits, bool inVideoRam);

class KImageBuffers {
 public:
  KImageBuffers() = default;
  ~KImageBuffers() { Release(); }
  KImageBuffers(const KImageBuffers&) = delete;
  KImageBuffers& operator=(const KImageBuffers&) = delete;

  // Takes the buffers for a width x height image; anything held before is
  // given back first.
  bool Take(int width, int height, int placement, bool swizzle);
  // Row y of the plain rows the decoder writes (mTexWidth pixels long).
  PixelColor* Row(int y) const { return mRows + static_cast<long>(y) * mTexWidth; }
  // Puts the rows into their final layout and hands the final buffer, the
  // sizes and the placement to image. Nothing is held afterwards.
  void Finish(KLoadedImage* image);
  void Release();

 private:
  PixelColor* mFinal = nullptr;
  PixelColor* mPlain = nullptr;  // the swizzle block, when swizzling
  PixelColor* mRows = nullptr;   // where the decoder writes: mPlain or mFinal
  bool mInVideoRam = false;
  bool mSwizzle = false;
  int mWidth = 0, mHeight = 0;
  int mTexWidth = 0, mTexHeight = 0;
};
