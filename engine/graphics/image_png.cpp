// KRenderer::LoadPng: PNG pictures through libpng, pulled from the resource
// file system in the pieces the library asks for.
//
// Every colour type becomes red, green, blue, alpha bytes, which on this
// little-endian machine are the PixelColor words themselves, so rows are
// decoded straight into the texture's rows: 16-bit samples are cut to 8,
// samples below 8 bits widened to 8, palettes expanded, grey copied into all
// three colours, a transparency chunk turned into alpha, and pixels without
// alpha given 255. Interlaced pictures are assembled pass by pass in place.
//
// Failure contract: the record's mBits stays null when the file cannot be
// opened or read to its end, libpng reports an error (a damaged or truncated
// file), the image is larger than IMAGE_MAX_SIDE a side, or memory cannot be
// had; libpng errors come back here through its jump buffer, and every
// structure and buffer is released and the file closed.
//
// A hostile file costs little: libpng draws its memory from the program's
// heap budget, a file with a chunk longer than PNG_MAX_CHUNK_BYTES is
// refused before anything is allocated for it, at most PNG_MAX_CACHED_CHUNKS
// ancillary chunks are kept, and the ancillary chunks the engine has no use
// for (text, colour profiles, ...) are skipped without being kept. Only tRNS
// matters: it becomes alpha.
#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/image_buffers.h"
#include "platform/heap.h"

namespace {

// Far more than any real picture's metadata chunk (a colour profile, XMP
// text); libpng would otherwise allocate whatever a chunk declares, up to
// 2 GiB, before finding the file cut short. Image data is not limited by
// it: IDAT is streamed.
constexpr png_alloc_size_t PNG_MAX_CHUNK_BYTES = 4 << 20;
constexpr png_uint_32 PNG_MAX_CACHED_CHUNKS = 32;

// Ancillary chunks that carry nothing a texture uses.
constexpr png_byte PNG_SKIPPED_CHUNKS[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int PNG_SKIPPED_CHUNK_COUNT = static_cast<int>(sizeof PNG_SKIPPED_CHUNKS / 5);

// A failed allocation ends the decode through PngError; the reason is said
// here, where it is known.
png_voidp PngAlloc(png_structp, png_alloc_size_t bytes) {
  png_voidp block = HeapAlignedAlloc(16, bytes);
  if (!block) RefuseImage("no memory to decode it");
  return block;
}
void PngFree(png_structp, png_voidp block) { HeapFree(block); }

void LimitPng(png_structp png) {
  png_set_chunk_malloc_max(png, PNG_MAX_CHUNK_BYTES);
  png_set_chunk_cache_max(png, PNG_MAX_CACHED_CHUNKS);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, PNG_SKIPPED_CHUNKS, PNG_SKIPPED_CHUNK_COUNT);
}

// What a decode holds, kept outside the function that sets the jump point so
// that everything in it is still valid after libpng jumps back there.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  KImageBuffers buffers;
};

[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* files = static_cast<KFileSystem*>(png_get_io_ptr(png));
  while (length > 0) {
    const int ask = static_cast<int>(std::min<png_size_t>(length, INT_MAX));
    const int got = files->ReadFile(data, ask);
    if (got <= 0) png_error(png, "Read Error!");
    data += got;
    length -= static_cast<png_size_t>(got);
  }
}

bool DecodePng(PngDecode* d, KFileSystem* files, int placement, bool swizzle) {
  if (setjmp(png_jmpbuf(d->png))) return false;

  png_set_read_fn(d->png, files, PngRead);
  LimitPng(d->png);
  png_read_info(d->png, d->info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  png_get_IHDR(d->png, d->info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
  if (!ImageSizeFits(width, height)) return false;

  png_set_strip_16(d->png);
  png_set_packing(d->png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d->png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(d->png);
  if (png_get_valid(d->png, d->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(d->png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(d->png);
  }
  png_set_filler(d->png, 0xFF, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(d->png);
  png_read_update_info(d->png, d->info);
  // Whatever the file holds, the rows must now be exactly one PixelColor a pixel.
  if (png_get_rowbytes(d->png, d->info) != static_cast<png_size_t>(width) * 4) return false;

  if (!d->buffers.Take(static_cast<int>(width), static_cast<int>(height), placement, swizzle, passes == 1)) {
    return false;
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < static_cast<int>(height); ++y) {
      png_read_row(d->png, reinterpret_cast<png_bytep>(d->buffers.Row(y)), nullptr);
      d->buffers.RowDone(y);
    }
  }
  png_read_end(d->png, nullptr);
  return true;
}

}  // namespace

void KRenderer::LoadPng(KLoadedImage* image, const char* fileName, int placement) {
  KFileSystem* files = KFileSystem::GetInstance();
  if (!files->OpenFile(fileName)) return;

  PngDecode d;
  d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, nullptr,
                                   PngAlloc, PngFree);
  if (d.png) d.info = png_create_info_struct(d.png);
  if (!d.info) RefuseImage("no memory to decode it");
  const bool decoded = d.info && DecodePng(&d, files, placement, mSwizzle != 0);
  if (d.png) png_destroy_read_struct(&d.png, d.info ? &d.info : nullptr, nullptr);
  files->CloseFile();
  if (decoded) d.buffers.Finish(image);
}
