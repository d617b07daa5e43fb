// KRenderer::LoadTexture: picture file to texture.
//
// The decoder is chosen by a substring of the whole name, not by its ending:
// ".jpg" or ".JPG" anywhere means JPEG, else ".gif" or ".GIF" means GIF, and
// everything else (".Gif" and ".Jpg" included) is read as PNG. Decoders never
// fall back on one another.
//
// Failure contract: null when the file cannot be opened, decoded or placed
// in memory; then nothing the decoder took is kept and no texture id is used
// up. The image hook runs only on images that became a texture.
#include <cstring>
#include <new>

#include "engine/files/KFileSystem.h"
#include "engine/files/resource_report.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/image_buffers.h"
#include "platform/kernel.h"

namespace {

enum class Decoder { kPng, kJpeg, kGif };

Decoder ChooseDecoder(const char* fileName) {
  if (std::strstr(fileName, ".jpg") || std::strstr(fileName, ".JPG")) return Decoder::kJpeg;
  if (std::strstr(fileName, ".gif") || std::strstr(fileName, ".GIF")) return Decoder::kGif;
  return Decoder::kPng;
}

}  // namespace

KTexture* KRenderer::LoadTexture(const char* fileName, int placement) {
  if (!fileName) return nullptr;
  KLoadedImage image;
  NewImageLoad();
  switch (ChooseDecoder(fileName)) {
    case Decoder::kJpeg:
      LoadJpeg(&image, fileName, placement);
      break;
    case Decoder::kGif:
      LoadGif(&image, fileName, placement);
      break;
    case Decoder::kPng:
      LoadPng(&image, fileName, placement);
      break;
  }
  if (!image.mBits) {
    // An open failure was reported by the file system; this names the rest.
    ReportResourceFailure(KFileSystem::GetInstance()->GetResourceRoot().c_str(), fileName,
                          ImageRefusal());
    return nullptr;
  }

  KTexture* texture = new (std::nothrow) KTexture();
  if (!texture) {
    ReleaseImageBuffer(image.mBits, image.mInVideoRam);
    return nullptr;
  }
  if (mImageFilter) mImageFilter->ProcessImage(image.mBits, image.mWidth, image.mHeight);
  // The decoders (and the hook) wrote the pixels through the data cache.
  sceKernelDcacheWritebackAll();

  texture->mTexId = mNextTextureId++;
  texture->mWidth = image.mWidth;
  texture->mHeight = image.mHeight;
  texture->mTexWidth = image.mTexWidth;
  texture->mTexHeight = image.mTexHeight;
  texture->mInVideoRam = image.mInVideoRam;
  texture->mBits = image.mBits;
  return texture;
}
