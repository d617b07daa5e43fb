// KRenderer::LoadJpeg: JFIF pictures through libjpeg, decoded from the whole
// file read into memory.
//
// Only JFIF files are taken (the bytes at offsets 6 to 9 read "JFIF"). Colour
// output (three components) is stored as red, green, blue with alpha 255.
// Four-component output (CMYK, or YCCK turned into CMYK by the library) is
// converted to colour; files with an Adobe marker store their inks inverted,
// as Adobe's programs write them. Greyscale files are refused.
//
// Truncated data: the memory source has nothing more to give, so, as libjpeg
// recommends, it then supplies an end-of-image marker; the picture decodes
// with its missing part left grey. Skips past the end stop at the end.
//
// A hostile file costs little: the image size is checked before anything is
// decoded, libjpeg may use at most JPEG_MAX_MEMORY_BYTES for its own work
// (more ends the decode: there is no backing store), and a progressive file
// may have at most JPEG_MAX_SCANS scans, each of which walks the whole image
// again (a file of thousands of tiny scans would otherwise take seconds).
//
// Failure contract: the record's mBits stays null when the file cannot be
// opened or read whole, is not JFIF, has other than 3 or 4 output components,
// is larger than IMAGE_MAX_SIDE a side, cannot be decoded by libjpeg (its
// errors jump back here instead of ending the program, and print nothing), or
// memory cannot be had; everything taken is released and the file closed.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/image_buffers.h"
#include "platform/heap.h"

namespace {

constexpr int JFIF_OFFSET = 6;
constexpr int JFIF_BYTES = 4;
// The second byte of the start-of-image marker every JPEG begins with.
constexpr unsigned char JPEG_SOI_BYTE = 0xD8;

// A progressive 512 x 512 picture needs about 2 MiB for its coefficients.
constexpr long JPEG_MAX_MEMORY_BYTES = 8L << 20;
// Real progressive files have about ten scans.
constexpr int JPEG_MAX_SCANS = 256;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
  if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) RefuseImage("no memory to decode it");
  if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
    RefuseImage("decoding it needs more than %ld MiB", JPEG_MAX_MEMORY_BYTES >> 20);
  std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

void LimitScans(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->input_scan_number > JPEG_MAX_SCANS) {
    RefuseImage("a progressive JPEG of more than %d scans", JPEG_MAX_SCANS);
    JpegErrorExit(common);
  }
}

// Memory source over the file bytes.
void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo) {
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
    return;
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<size_t>(count);
}

// What a decode holds, kept outside the function that sets the jump point so
// that everything in it is still valid after libjpeg jumps back there.
struct JpegDecode {
  // Zeroed, so that destroying a decompressor whose making failed part way
  // finds no memory manager and releases nothing.
  jpeg_decompress_struct cinfo{};
  JpegErrorManager error{};
  jpeg_progress_mgr progress{};
  bool created = false;
  const unsigned char* data = nullptr;
  size_t size = 0;
  JSAMPLE* row = nullptr;
  KImageBuffers buffers;
};

inline PixelColor Rgb(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (b << 16) | (g << 8) | r; }

// Ink amounts to light: with full ink the colour is gone, with full black
// everything is. Adobe files store 255 - ink.
inline PixelColor Cmyk(unsigned c, unsigned m, unsigned y, unsigned k, bool inverted) {
  if (!inverted) {
    c = 255 - c;
    m = 255 - m;
    y = 255 - y;
    k = 255 - k;
  }
  return Rgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
}

bool DecodeJpeg(JpegDecode* d, int placement, bool swizzle) {
  if (setjmp(d->error.jump)) return false;

  d->created = true;
  jpeg_create_decompress(&d->cinfo);
  d->cinfo.mem->max_memory_to_use = JPEG_MAX_MEMORY_BYTES;
  d->progress.progress_monitor = LimitScans;
  d->cinfo.progress = &d->progress;
  jpeg_source_mgr* src = static_cast<jpeg_source_mgr*>(
      (*d->cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_PERMANENT, sizeof(jpeg_source_mgr)));
  src->init_source = SourceInit;
  src->fill_input_buffer = SourceFill;
  src->skip_input_data = SourceSkip;
  src->resync_to_restart = jpeg_resync_to_restart;
  src->term_source = SourceTerm;
  src->next_input_byte = d->data;
  src->bytes_in_buffer = d->size;
  d->cinfo.src = src;

  jpeg_read_header(&d->cinfo, TRUE);
  if (!ImageSizeFits(d->cinfo.image_width, d->cinfo.image_height)) return false;
  jpeg_start_decompress(&d->cinfo);
  const int components = d->cinfo.output_components;
  const bool cmyk = components == 4 && d->cinfo.out_color_space == JCS_CMYK;
  if (components != 3 && !cmyk) {
    if (components == 1) {
      RefuseImage("greyscale JPEG is not supported");
    } else {
      RefuseImage("a JPEG of %d colour components is not supported", components);
    }
    return false;
  }
  const int width = static_cast<int>(d->cinfo.output_width);
  const int height = static_cast<int>(d->cinfo.output_height);
  if (!ImageSizeFits(width, height)) return false;

  if (!d->buffers.Take(width, height, placement, swizzle, true)) return false;
  d->row = static_cast<JSAMPLE*>(HeapAlignedAlloc(16, static_cast<size_t>(width) * components));
  if (!d->row) {
    RefuseImage("no memory to decode it");
    return false;
  }

  const bool inverted = d->cinfo.saw_Adobe_marker;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    const int y = static_cast<int>(d->cinfo.output_scanline);
    PixelColor* out = d->buffers.Row(y);
    JSAMPROW rows[1] = {d->row};
    if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1) return false;
    const JSAMPLE* in = d->row;
    if (cmyk) {
      for (int x = 0; x < width; ++x, in += 4) out[x] = Cmyk(in[0], in[1], in[2], in[3], inverted);
    } else {
      for (int x = 0; x < width; ++x, in += 3) out[x] = Rgb(in[0], in[1], in[2]);
    }
    d->buffers.RowDone(y);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

}  // namespace

void KRenderer::LoadJpeg(KLoadedImage* image, const char* fileName, int placement) {
  KFileSystem* files = KFileSystem::GetInstance();
  if (!files->OpenFile(fileName)) return;

  const int size = files->GetFileSize();
  unsigned char* data = nullptr;
  bool whole = false;
  if (size >= JFIF_OFFSET + JFIF_BYTES) data = static_cast<unsigned char*>(HeapAlignedAlloc(16, static_cast<size_t>(size)));
  if (data) {
    int done = 0;
    while (done < size) {
      const int got = files->ReadFile(data + done, size - done);
      if (got <= 0) break;
      done += got;
    }
    whole = done == size;
  }
  files->CloseFile();
  if (size >= JFIF_OFFSET + JFIF_BYTES && !data) {
    if (static_cast<std::size_t>(size) > HEAP_BUDGET_BYTES) {
      RefuseImage("its data needs %d bytes, more than the heap has", size);
    } else {
      RefuseImage("no memory for its %d bytes of data", size);
    }
  } else if (whole && std::memcmp(data + JFIF_OFFSET, "JFIF", JFIF_BYTES) != 0 && data[0] == 0xFF &&
             data[1] == JPEG_SOI_BYTE) {
    RefuseImage("a JPEG without the JFIF marker (Exif or Adobe) is not supported");
  }
  if (!whole || std::memcmp(data + JFIF_OFFSET, "JFIF", JFIF_BYTES) != 0) {
    if (data) HeapFree(data);
    return;
  }

  JpegDecode d;
  d.cinfo.err = jpeg_std_error(&d.error.pub);
  d.error.pub.error_exit = JpegErrorExit;
  d.error.pub.output_message = JpegOutputMessage;
  d.data = data;
  d.size = static_cast<size_t>(size);
  const bool decoded = DecodeJpeg(&d, placement, mSwizzle != 0);
  if (d.created) jpeg_destroy_decompress(&d.cinfo);
  if (d.row) HeapFree(d.row);
  HeapFree(data);
  if (decoded) d.buffers.Finish(image);
}
