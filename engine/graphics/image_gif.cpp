// KRenderer::LoadGif: GIF pictures through giflib, pulled from the resource
// file system in the pieces the library asks for.
//
// Each image's pixel indices become the red, green and blue of its colour
// table (its own, else the file's global one) with alpha 255: the transparent
// index is not honoured, and an index beyond the table is opaque black. The
// image's offsets on the logical screen are ignored; its rows are put in
// picture order (interlaced images arrive in four passes). A file with
// several images yields the last one; the buffers of each earlier image are
// given back before the next is decoded.
//
// giflib keeps a record (and a copy of the colour table) of every image it
// has read and grows that array by one per image, so a file of many tiny
// images would cost memory and time out of all proportion to its size: a
// file may hold at most GIF_MAX_IMAGES images.
//
// Failure contract: the record's mBits stays null when the file cannot be
// opened or read, holds more than GIF_MAX_IMAGES images, an image has no
// colour table or is larger than
// IMAGE_MAX_SIDE a side, giflib reports an error, the file holds no image, or
// memory cannot be had; everything taken is released and the file closed.
#include <gif_lib.h>

#include <climits>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/image_buffers.h"
#include "platform/heap.h"

namespace {

constexpr PixelColor OPAQUE_BLACK = 0xFF000000u;
constexpr int GIF_MAX_IMAGES = 1024;

// Hands giflib what the file gives; a short count is how it learns of the end
// of the data or of a read error.
int GifRead(GifFileType* gif, GifByteType* data, int count) {
  auto* files = static_cast<KFileSystem*>(gif->UserData);
  int done = 0;
  while (done < count) {
    const int got = files->ReadFile(data + done, count - done);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

class GifWalk {
 public:
  GifWalk(int placement, bool swizzle) : mPlacement(placement), mSwizzle(swizzle) {}
  ~GifWalk() {
    if (mLine) HeapFree(mLine);
    if (mGif) DGifCloseFile(mGif, nullptr);
  }
  GifWalk(const GifWalk&) = delete;
  GifWalk& operator=(const GifWalk&) = delete;

  // True when the file was read to its terminator and held an image.
  bool Run(KFileSystem* files) {
    int error = 0;
    const bool read = Walk(files, &error);
    if (!read && (error == D_GIF_ERR_NOT_ENOUGH_MEM || (mGif && mGif->Error == D_GIF_ERR_NOT_ENOUGH_MEM)))
      RefuseImage("no memory to decode it");
    return read;
  }

  KImageBuffers& Buffers() { return mBuffers; }

 private:
  bool Walk(KFileSystem* files, int* error) {
    mGif = DGifOpen(files, GifRead, error);
    if (!mGif) return false;
    for (;;) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(mGif, &type) == GIF_ERROR) return false;
      switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
          if (!ReadImage()) return false;
          break;
        case EXTENSION_RECORD_TYPE:
          if (!SkipExtension()) return false;
          break;
        case TERMINATE_RECORD_TYPE:
          return mHaveImage;
        default:
          break;
      }
    }
  }

  bool ReadImage() {
    mHaveImage = false;
    mBuffers.Release();
    if (mGif->ImageCount >= GIF_MAX_IMAGES) {
      RefuseImage("a GIF of more than %d images", GIF_MAX_IMAGES);
      return false;
    }
    if (DGifGetImageDesc(mGif) == GIF_ERROR) return false;
    const GifImageDesc& desc = mGif->Image;
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : mGif->SColorMap;
    if (!map || !map->Colors) return false;
    if (!ImageSizeFits(desc.Width, desc.Height)) return false;
    const int width = desc.Width;
    const int height = desc.Height;

    if (mLine) HeapFree(mLine);
    mLine = static_cast<GifPixelType*>(HeapAlignedAlloc(16, static_cast<size_t>(width)));
    if (!mLine) {
      RefuseImage("no memory to decode it");
      return false;
    }
    if (!mBuffers.Take(width, height, mPlacement, mSwizzle, !desc.Interlace)) return false;

    PixelColor colors[256];
    for (int i = 0; i < 256; ++i) {
      if (i < map->ColorCount) {
        const GifColorType& c = map->Colors[i];
        colors[i] = OPAQUE_BLACK | (PixelColor{c.Blue} << 16) | (PixelColor{c.Green} << 8) | c.Red;
      } else {
        colors[i] = OPAQUE_BLACK;
      }
    }

    // Interlaced images come as rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
    static const int kPassStart[4] = {0, 4, 2, 1};
    static const int kPassStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      const int start = desc.Interlace ? kPassStart[pass] : 0;
      const int step = desc.Interlace ? kPassStep[pass] : 1;
      for (int y = start; y < height; y += step) {
        if (DGifGetLine(mGif, mLine, width) == GIF_ERROR) {
          mBuffers.Release();
          return false;
        }
        PixelColor* out = mBuffers.Row(y);
        for (int x = 0; x < width; ++x) out[x] = colors[mLine[x]];
        mBuffers.RowDone(y);
      }
    }
    mHaveImage = true;
    return true;
  }

  bool SkipExtension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(mGif, &code, &block) == GIF_ERROR) return false;
    while (block) {
      if (DGifGetExtensionNext(mGif, &block) == GIF_ERROR) return false;
    }
    return true;
  }

  const int mPlacement;
  const bool mSwizzle;
  GifFileType* mGif = nullptr;
  GifPixelType* mLine = nullptr;
  KImageBuffers mBuffers;
  bool mHaveImage = false;
};

}  // namespace

void KRenderer::LoadGif(KLoadedImage* image, const char* fileName, int placement) {
  KFileSystem* files = KFileSystem::GetInstance();
  if (!files->OpenFile(fileName)) return;
  GifWalk walk(placement, mSwizzle != 0);
  const bool decoded = walk.Run(files);
  files->CloseFile();
  if (decoded) walk.Buffers().Finish(image);
}
