// Buffer rules of the image decoders; see image_buffers.h.
//
// Swizzled textures smaller than one block band: SwizzleTexture moves whole
// blocks of 16 bytes x 8 rows only, so a texture lower than 8 rows or
// narrower than 4 pixels would keep none of its pixels. Their buffers span at
// least one block (TextureBufferBytes, as for CreateTexture) and their pixels
// are stored one by one at their swizzled places, as UpdatePixels does.
#include "engine/graphics/image_buffers.h"

#include <cstddef>

#include "engine/graphics/vram.h"
#include "platform/heap.h"

namespace {

constexpr std::size_t BUFFER_ALIGNMENT = 16;
constexpr unsigned BLOCK_BYTES = 16;
constexpr unsigned BLOCK_ROWS = 8;

}  // namespace

bool ImageSizeFits(long width, long height) {
  return width >= 1 && height >= 1 && width <= IMAGE_MAX_SIDE && height <= IMAGE_MAX_SIDE;
}

void ReleaseImageBuffer(PixelColor* bits, bool inVideoRam) {
  if (!bits) return;
  if (inVideoRam) {
    VramFree(bits);
  } else {
    HeapFree(bits);
  }
}

bool KImageBuffers::Take(int width, int height, int placement, bool swizzle) {
  Release();
  if (!ImageSizeFits(width, height)) return false;
  const int texWidth = NextPowerOfTwo(width);
  const int texHeight = NextPowerOfTwo(height);
  const std::size_t bytes = TextureBufferBytes(texWidth, texHeight);

  if (placement == TEXTURE_VIDEO_MEMORY) {
    mFinal = static_cast<PixelColor*>(VramAlloc(static_cast<unsigned>(bytes)));
    mInVideoRam = mFinal != nullptr;
  }
  if (!mFinal) mFinal = static_cast<PixelColor*>(HeapAlignedAlloc(BUFFER_ALIGNMENT, bytes));
  if (!mFinal) return false;
  if (swizzle) {
    mPlain = static_cast<PixelColor*>(HeapAlignedAlloc(BUFFER_ALIGNMENT, bytes));
    if (!mPlain) {
      Release();
      return false;
    }
  }
  mRows = swizzle ? mPlain : mFinal;
  mSwizzle = swizzle;
  mWidth = width;
  mHeight = height;
  mTexWidth = texWidth;
  mTexHeight = texHeight;
  return true;
}

void KImageBuffers::Finish(KLoadedImage* image) {
  if (mSwizzle) {
    const unsigned rowBytes = static_cast<unsigned>(mTexWidth) * 4;
    if (rowBytes % BLOCK_BYTES == 0 && mTexHeight % BLOCK_ROWS == 0) {
      SwizzleTexture(mFinal, mPlain, rowBytes, static_cast<unsigned>(mTexHeight));
    } else {
      for (int y = 0; y < mHeight; ++y) {
        const PixelColor* row = Row(y);
        for (int x = 0; x < mWidth; ++x) SetSwizzledPixel(mFinal, row[x], x * 4, y, rowBytes);
      }
    }
    HeapFree(mPlain);
    mPlain = nullptr;
  }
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
}
