/*
 * Builds PNG, JPEG and GIF files in memory with the encoders of libpng, libjpeg and giflib. Each
 * encoder takes one of the picture structs from the header and returns the finished file's bytes.
 * Failures become std::runtime_error: libpng's arrive through a setjmp point, and giflib's through
 * its return codes. TempFolder makes a randomly named folder under the system's temporary folder,
 * writes files into it, and removes it with all its contents when destroyed. ReadWholeFile reads a
 * file back.
 */
#include "tests/images/image_fixtures.h"

#include <gif_lib.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

// Samples per pixel for a PNG colour type. Grey and palette pictures fall to the default of one: a
// grey value, or an index.
int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return 4;
    default:
      return 1;
  }
}

// libpng hands each piece of output here. The io pointer set by png_set_write_fn is the Bytes
// being filled, so the whole file ends up in EncodePng's out.
void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// There is nothing to flush, since output goes straight into memory.
void NoFlush(png_structp) {}

// giflib's output callback. Returning length tells giflib that every byte was taken.
int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// An empty table gives no colour map (nullptr), so no table is written. A trailing partial entry
// is dropped by the integer division.
ColorMapObject* MakeColorMap(const std::vector<uint8_t>& table) {
  if (table.empty()) return nullptr;
  const int count = static_cast<int>(table.size() / 3);
  std::vector<GifColorType> colors(count);
  for (int i = 0; i < count; ++i) colors[i] = {table[3 * i], table[3 * i + 1], table[3 * i + 2]};
  return GifMakeMapObject(count, colors.data());
}

}  // namespace

Bytes EncodePng(const PngPicture& p) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on an error in any later call. The structs are freed and the error
  // leaves as an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png encode failed");
  }
  png_set_write_fn(png, &out, AppendToBytes, NoFlush);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colorType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Only complete RGB triples become palette entries; the condition i + 2 < size drops a trailing
  // partial one.
  for (size_t i = 0; i + 2 < p.paletteRgb.size(); i += 3) {
    palette.push_back({p.paletteRgb[i], p.paletteRgb[i + 1], p.paletteRgb[i + 2]});
  }
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // A palette alpha list wins over a colour key, so at most one kind of tRNS chunk is written.
  if (!p.trnsAlpha.empty()) {
    png_set_tRNS(png, info, p.trnsAlpha.data(), static_cast<int>(p.trnsAlpha.size()), nullptr);
  } else if (p.hasTrnsColor) {
    png_color_16 key{};
    key.gray = p.trnsGray;
    key.red = p.trnsRed;
    key.green = p.trnsGreen;
    key.blue = p.trnsBlue;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);

  const int channels = Channels(p.colorType);
  const size_t samplesPerRow = static_cast<size_t>(p.width) * channels;
  // Rows are whole bytes. For example, a 9-pixel, 1-bit grey row has 9 bits, and (9 + 7) / 8 gives
  // 2 bytes.
  const size_t rowBytes = (samplesPerRow * p.bitDepth + 7) / 8;
  // Rows start zeroed because samples narrower than a byte are ORed into place.
  std::vector<Bytes> rows(p.height, Bytes(rowBytes, 0));
  for (int y = 0; y < p.height; ++y) {
    for (size_t s = 0; s < samplesPerRow; ++s) {
      // at() throws std::out_of_range when samples holds fewer than height * width * channels
      // values.
      const unsigned v = p.samples.at(y * samplesPerRow + s);
      // 16-bit samples go in big-endian order, high byte first.
      if (p.bitDepth == 16) {
        rows[y][2 * s] = static_cast<uint8_t>(v >> 8);
        rows[y][2 * s + 1] = static_cast<uint8_t>(v);
      } else if (p.bitDepth == 8) {
        rows[y][s] = static_cast<uint8_t>(v);
      } else {
        const size_t bit = s * p.bitDepth;
        // Packs samples from the most significant bits down. With 4-bit samples, s = 0 shifts by 4
        // into the high nibble of byte 0, and s = 1 has bit 4 and shift 0, the low nibble. With
        // 2-bit samples, s = 3 lands at shift 0.
        rows[y][bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitDepth - bit % 8));
      }
    }
  }
  std::vector<png_bytep> rowPointers;
  for (Bytes& row : rows) rowPointers.push_back(row.data());
  // png_write_image runs the Adam7 passes itself when the header asks for interlacing, so rows are
  // always given in picture order.
  png_write_image(png, rowPointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes EncodeRgbaPng(int width, int height, const uint8_t* rgba) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  // Copies width * height * 4 bytes from rgba. The bit depth stays at the default of 8.
  p.samples.assign(rgba, rgba + static_cast<size_t>(width) * height * 4);
  return EncodePng(p);
}

Bytes EncodeJpeg(const JpegPicture& p) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // libjpeg's standard error handler is used, so its errors are not turned into exceptions.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer itself and sets buffer and size when compression finishes.
  // The bytes are copied out below, and the buffer is released with free().
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = p.width;
  cinfo.image_height = p.height;
  cinfo.input_components = p.components;
  // Any component count other than 1 or 4 is taken as RGB.
  cinfo.in_color_space = p.components == 1 ? JCS_GRAYSCALE : p.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, p.quality, TRUE);
  // Set after jpeg_set_defaults, which would otherwise overwrite it.
  cinfo.write_JFIF_header = p.jfif ? TRUE : FALSE;
  // Uses the library's own progressive script. A positive scans count replaces it below.
  if (p.progressive) jpeg_simple_progression(&cinfo);
  std::vector<jpeg_scan_info> script;
  if (p.scans > 0) {
    script.push_back({cinfo.num_components, {0, 1, 2, 3}, 0, 0, 0, 0});
    // Custom script: one DC scan for all components, then one scan per AC coefficient per
    // component. twoPass is how many of those are split into a first pass (Ah 0, Al 1) and a
    // refinement (Ah 1, Al 0), each split adding one scan. For 3 components, 256 scans gives
    // twoPass = 256 - 1 - 189 = 66, so 1 + 66 * 2 + 123 = 256.
    int twoPass = p.scans - 1 - 63 * cinfo.num_components;
    for (int c = 0; c < cinfo.num_components; ++c) {
      for (int k = 1; k <= 63; ++k) {
        if (twoPass-- > 0) {
          script.push_back({1, {c}, k, k, 0, 1});
          script.push_back({1, {c}, k, k, 1, 0});
        } else {
          script.push_back({1, {c}, k, k, 0, 0});
        }
      }
    }
    // script lives until the function returns, which covers compression through
    // jpeg_finish_compress.
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(p.width) * p.components;
  while (cinfo.next_scanline < cinfo.image_height) {
    // The row is taken at next_scanline * stride, so samples must hold at least height * width *
    // components bytes. const_cast is needed because libjpeg takes non-const rows.
    JSAMPROW row = const_cast<JSAMPLE*>(p.samples.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  free(buffer);
  return out;
}

// After any step fails, ok stays false and later steps are skipped by the &&. The file is still
// closed before the exception, so giflib's state is released.
Bytes EncodeGif(const GifPicture& p) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  if (!gif) throw std::runtime_error("gif open failed");
  ColorMapObject* global = MakeColorMap(p.globalTable);
  // Colour resolution 8 and background index 0.
  bool ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, global) == GIF_OK;
  GifFreeMapObject(global);
  static const int kPassStart[4] = {0, 4, 2, 1};
  // GIF's four interlace passes. Pass 0 writes rows 0, 8, 16..., pass 1 rows 4, 12..., pass 2 rows
  // 2, 6, 10..., and pass 3 the odd rows. For 19 rows that is 3 + 2 + 5 + 9 = 19.
  static const int kPassStep[4] = {8, 8, 4, 2};
  for (const GifImage& image : p.images) {
    if (image.transparentIndex >= 0) {
      // Graphics control block: the low bit of the packed byte sets the transparent flag, the
      // delay is zero, and the last byte is the index.
      const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(image.transparentIndex)};
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ColorMapObject* local = MakeColorMap(image.localTable);
    ok = ok && EGifPutImageDesc(gif, image.left, image.top, image.width, image.height, image.interlaced,
                                local) == GIF_OK;
    GifFreeMapObject(local);
    const int passes = image.interlaced ? 4 : 1;
    for (int pass = 0; pass < passes && ok; ++pass) {
      const int start = image.interlaced ? kPassStart[pass] : 0;
      const int step = image.interlaced ? kPassStep[pass] : 1;
      for (int y = start; y < image.height && ok; y += step) {
        // EGifPutLine masks the line in place.
        std::vector<GifPixelType> line(image.indices.begin() + y * image.width,
                                       image.indices.begin() + (y + 1) * image.width);
        ok = EGifPutLine(gif, line.data(), image.width) == GIF_OK;
      }
    }
  }
  // Closing comes first so it happens even when an earlier step failed.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) throw std::runtime_error("gif encode failed");
  return out;
}

TempFolder::TempFolder() {
  // A new folder of a random name (create_directory says whether it made it).
  std::random_device random;
  // Tries up to 100 random names. create_directory returns false when the name already exists, and
  // the loop then tries another. Other errors throw from create_directory.
  for (int attempt = 0; attempt < 100 && mPath.empty(); ++attempt) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kengine-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(path)) mPath = path.string();
  }
  // All 100 names were taken.
  if (mPath.empty()) throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(mPath, ignored);
}

std::string TempFolder::Write(const std::string& name, const Bytes& bytes) const {
  const std::filesystem::path path = std::filesystem::path(mPath) / name;
  // create_directories lets name include subfolders.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Any failed open or write throws rather than leaving a partial file unnoticed.
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

Bytes ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields no bytes.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
