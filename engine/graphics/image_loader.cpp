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
#include <utility>

#include "engine/files/KFileSystem.h"
#include "engine/files/resource_report.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/image_buffers.h"
#include "engine/files/KResourceWatch.h"
#include "platform/kernel.h"

namespace {

enum class Decoder { kPng, kJpeg, kGif };

// --watch: the picture is decoded afresh and its pixels take the place of
// the old ones in the same KTexture, under a new id so the renderer sends it
// again. The previous frame has been drawn by now, so nothing reads the old
// pixels any more.
bool ReloadTexture(void* object, const char* fileName) {
  auto* texture = static_cast<KTexture*>(object);
  KTexture* fresh = KRenderer::GetInstance()->LoadTexture(
      fileName, texture->mInVideoRam ? TEXTURE_VIDEO_MEMORY : TEXTURE_MAIN_MEMORY);
  if (!fresh) return false;
  std::swap(texture->mWidth, fresh->mWidth);
  std::swap(texture->mHeight, fresh->mHeight);
  std::swap(texture->mTexWidth, fresh->mTexWidth);
  std::swap(texture->mTexHeight, fresh->mTexHeight);
  std::swap(texture->mTexId, fresh->mTexId);
  std::swap(texture->mInVideoRam, fresh->mInVideoRam);
  std::swap(texture->mBits, fresh->mBits);
  delete fresh;  // with the old pixels
  return true;
}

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
    ReportResourceFailure(KFileSystem::GetInstance()->GetResourceRoot().c_str(), fileName,
                          "no memory for its texture");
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
  KResourceWatch::Add(fileName, texture, &ReloadTexture);
  return texture;
}
