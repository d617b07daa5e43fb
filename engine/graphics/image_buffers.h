// The buffers an image decoder fills, taken and given back by one set of
// rules shared by the PNG, JPEG and GIF decoders.
//
// - The final buffer holds mTexWidth x mTexHeight pixels, the powers of two
//   of the image size (and never less than one swizzle block, as
//   TextureBufferBytes says). With placement TEXTURE_VIDEO_MEMORY it is first
//   asked of the video memory allocator; otherwise, or when that has no room,
//   it is a 16-byte-aligned heap block.
// - With swizzling off the decoder writes its rows straight into the final
//   buffer. With swizzling on it writes plain rows into a heap block that is
//   then rewritten into the final buffer in the swizzled layout. A decoder
//   that delivers every row once, top to bottom, needs only one band of 8
//   rows: each band is swizzled into place as soon as its last row is done.
//   Interlaced pictures, whose passes come back to earlier rows, get a plain
//   block of the whole buffer's size, swizzled by Finish.
// - The image fills the buffer's top-left corner, one image row per buffer
//   row; the margin keeps whatever the fresh buffer held.
//
// Sizes are checked before anything is taken: each side must lie between 1
// and IMAGE_MAX_SIDE, the largest texture the graphics processor samples.
// Failure contract: Take returns false and holds nothing when the size is
// refused or memory cannot be had; whatever is held when the object dies (or
// at Release) is given back where it came from.
#pragma once

#include <cstddef>

#include "engine/graphics/KRenderer.h"

constexpr int IMAGE_MAX_SIDE = 512;

// The image size can become a texture: 1 to IMAGE_MAX_SIDE pixels a side.
bool ImageSizeFits(long width, long height);

// Why the last picture on this thread was refused: its size, no memory for
// its pixels, or else damaged or unsupported data. Cleared by NewImageLoad.
void NewImageLoad();
const char* ImageRefusal();
// Sets the reason a decoder refuses the picture with (printf rules), for a
// limit or a kind it does not take; the last one set is told.
void RefuseImage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A cleared buffer of `bytes` for a texture's pixels: from video memory when
// placement asks for it and it has room, otherwise from the heap (16-byte
// aligned). *inVideoRam tells which; null when neither can hold it.
PixelColor* AllocImageBuffer(std::size_t bytes, int placement, bool* inVideoRam);
// Gives a final buffer back to video memory or the heap, as it came.
void ReleaseImageBuffer(PixelColor* bits, bool inVideoRam);

class KImageBuffers {
 public:
  KImageBuffers() = default;
  ~KImageBuffers() { Release(); }
  KImageBuffers(const KImageBuffers&) = delete;
  KImageBuffers& operator=(const KImageBuffers&) = delete;

  // Takes the buffers for a width x height image; anything held before is
  // given back first. rowsInOrder: the decoder writes each row once, from
  // the top down, and calls RowDone after each.
  bool Take(int width, int height, int placement, bool swizzle, bool rowsInOrder);
  // Where the decoder writes image row y (width pixels).
  PixelColor* Row(int y) const {
    return mRows + static_cast<long>(mBanded ? y % BAND_ROWS : y) * mTexWidth;
  }
  // Row y is written; with bands, a finished band goes into place.
  void RowDone(int y);
  // Puts the rows into their final layout and hands the final buffer, the
  // sizes and the placement to image. Nothing is held afterwards.
  void Finish(KLoadedImage* image);
  void Release();

 private:
  static constexpr int BAND_ROWS = 8;

  PixelColor* mFinal = nullptr;
  PixelColor* mPlain = nullptr;  // plain rows to swizzle: one band, or the whole buffer
  PixelColor* mRows = nullptr;   // where the decoder writes: mPlain or mFinal
  bool mInVideoRam = false;
  bool mSwizzle = false;
  bool mBanded = false;
  int mWidth = 0, mHeight = 0;
  int mTexWidth = 0, mTexHeight = 0;
};
