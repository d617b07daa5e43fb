// Buffer rules of the image decoders; see image_buffers.h.
//
// Textures smaller than one swizzle block: a buffer lower than 8 rows or
// narrower than 4 pixels has no whole block to hold its pixels, and the
// graphics processor reads it as plain rows (HasSwizzleBlocks). Its pixels are
// stored as plain rows, as UpdatePixels does; the buffer still spans at least
// one block (TextureBufferBytes, as for CreateTexture).
#include "engine/graphics/image_buffers.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/graphics/vram.h"
#include "platform/heap.h"

namespace {

constexpr std::size_t BUFFER_ALIGNMENT = 16;

}  // namespace

namespace {
thread_local const char* tRefusal = nullptr;
thread_local char tRefusalText[160];
}  // namespace

void NewImageLoad() { tRefusal = nullptr; }

void RefuseImage(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(tRefusalText, sizeof tRefusalText, format, arguments);
  va_end(arguments);
  tRefusal = tRefusalText;
}

const char* ImageRefusal() {
  return tRefusal ? tRefusal : "damaged, or not a picture the engine reads (PNG, JPEG, GIF)";
}

bool ImageSizeFits(long width, long height) {
  const bool fits = width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE;
  if (!fits) tRefusal = "refused as too large (a picture may be at most 512 pixels a side)";
  return fits;
}

PixelColor* AllocImageBuffer(std::size_t bytes, int placement, bool* inVideoRam) {
  PixelColor* bits = nullptr;
  if (placement == TEXTURE_VIDEO_MEMORY && bytes <= 0xFFFFFFFFu) {
    bits = static_cast<PixelColor*>(VramAlloc(static_cast<unsigned>(bytes)));
  }
  *inVideoRam = bits != nullptr;
  if (!bits) bits = static_cast<PixelColor*>(HeapAlignedAlloc(BUFFER_ALIGNMENT, bytes));
  if (bits) std::memset(bits, 0, bytes);
  return bits;
}

void ReleaseImageBuffer(PixelColor* bits, bool inVideoRam) {
  if (!bits) return;
  if (inVideoRam) {
    VramFree(bits);
  } else {
    HeapFree(bits);
  }
}

bool KImageBuffers::Take(int width, int height, int placement, bool swizzle, bool rowsInOrder) {
  Release();
  if (!ImageSizeFits(width, height)) return false;
  const int texWidth = NextPowerOfTwo(width);
  const int texHeight = NextPowerOfTwo(height);
  const std::size_t bytes = TextureBufferBytes(texWidth, texHeight);
  const unsigned rowBytes = static_cast<unsigned>(texWidth) * 4;
  // Bands need whole blocks: at least 4 pixels a row and 8 rows.
  const bool banded = swizzle && rowsInOrder && HasSwizzleBlocks(texWidth, texHeight);

  // The texels around the image are clear: filtering at an image's edge
  // samples them.
  mFinal = AllocImageBuffer(bytes, placement, &mInVideoRam);
  if (!mFinal) {
    tRefusal = "no memory for its pixels";
    return false;
  }
  if (swizzle) {
    const std::size_t plainBytes = banded ? std::size_t{rowBytes} * BAND_ROWS : bytes;
    mPlain = static_cast<PixelColor*>(HeapAlignedAlloc(BUFFER_ALIGNMENT, plainBytes));
    if (!mPlain) {
      tRefusal = "no memory for its pixels";
      Release();
      return false;
    }
    std::memset(mPlain, 0, plainBytes);
  }
  mRows = swizzle ? mPlain : mFinal;
  mSwizzle = swizzle;
  mBanded = banded;
  mWidth = width;
  mHeight = height;
  mTexWidth = texWidth;
  mTexHeight = texHeight;
  return true;
}

void KImageBuffers::RowDone(int y) {
  if (!mBanded || (y % BAND_ROWS != BAND_ROWS - 1 && y != mHeight - 1)) return;
  // A band of the swizzled layout is the same number of bytes as 8 plain
  // rows and lies where those rows would.
  const long band = y / BAND_ROWS;
  // The last band's rows below the image still hold the band before it.
  const int rowsAfter = BAND_ROWS - 1 - y % BAND_ROWS;
  if (rowsAfter > 0)
    std::memset(mPlain + (y % BAND_ROWS + 1) * mTexWidth, 0, std::size_t{4} * mTexWidth * rowsAfter);
  SwizzleTexture(mFinal + band * BAND_ROWS * mTexWidth, mPlain, static_cast<unsigned>(mTexWidth) * 4, BAND_ROWS);
}

void KImageBuffers::Finish(KLoadedImage* image) {
  if (mSwizzle && !mBanded) {
    const unsigned rowBytes = static_cast<unsigned>(mTexWidth) * 4;
    if (HasSwizzleBlocks(mTexWidth, mTexHeight)) {
      SwizzleTexture(mFinal, mPlain, rowBytes, static_cast<unsigned>(mTexHeight));
    } else {
      std::memcpy(mFinal, mPlain, std::size_t{rowBytes} * static_cast<unsigned>(mTexHeight));
    }
  }
  if (mPlain) HeapFree(mPlain);
  mPlain = nullptr;
  image->mBits = mFinal;
  image->mWidth = mWidth;
  image->mHeight = mHeight;
  image->mTexWidth = mTexWidth;
  image->mTexHeight = mTexHeight;
  image->mInVideoRam = mInVideoRam;
  mFinal = nullptr;
  mRows = nullptr;
  mInVideoRam = false;
}

void KImageBuffers::Release() {
  if (mPlain) HeapFree(mPlain);
  ReleaseImageBuffer(mFinal, mInVideoRam);
  mPlain = nullptr;
  mFinal = nullptr;
  mRows = nullptr;
  mInVideoRam = false;
  mBanded = false;
}
