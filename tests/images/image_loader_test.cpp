// LoadTexture over PNG, JPEG and GIF files made in the test: one table of
// files with their expected size and pixels (or "must be refused"), then the
// rules around the decoders: placement, swizzling, the image hook, ids.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "platform/host/os/os.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/vram.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "tests/files/zip_fixtures.h"
#include "tests/images/image_fixtures.h"

namespace {

// Red goes in the lowest byte and alpha in the highest, so Rgba(1, 2, 3) is 0xFF030201. Expected
// pixels are compared against this packing.
PixelColor Rgba(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
  return (a << 24) | (b << 16) | (g << 8) | r;
}
PixelColor Grey(unsigned v, unsigned a = 255) { return Rgba(v, v, v, a); }

// The texture's pixel (x, y) in the plain or the swizzled layout.
PixelColor PixelAt(const KTexture* texture, int x, int y, bool swizzled) {
  // In the plain layout the offset is y * rowBytes + x * 4. In the swizzled layout the texture is
  // cut into blocks of 16 bytes by 8 rows (128 bytes each), stored block-row by block-row. For a
  // 16-wide texture (rowBytes 64), pixel (5, 9) has b = 20: 4 + ((1 * 4) + 1) * 128 + 1 * 16 =
  // 660, where the plain layout gives 9 * 64 + 20 = 596.
  const unsigned rowBytes = static_cast<unsigned>(texture->mTexWidth) * 4;
  const unsigned b = static_cast<unsigned>(x) * 4;
  const unsigned row = static_cast<unsigned>(y);
  const size_t offset = swizzled ? (b % 16) + ((row / 8) * (rowBytes / 16) + b / 16) * 128 + (row % 8) * 16
                                 : size_t{row} * rowBytes + b;
  PixelColor value;
  // memcpy reads the four bytes without assuming any alignment.
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(texture->mBits) + offset, sizeof value);
  return value;
}

// The largest absolute difference over the four 8-bit channels, compared against a case's
// tolerance. For example, 0xFF0A0B0C and 0xFF0A0B10 give 4.
int ChannelDistance(PixelColor a, PixelColor b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    if (d > worst) worst = d;
  }
  return worst;
}

// --- Pictures -------------------------------------------------------------

PngPicture PngOf(int width, int height, int colorType, int bitDepth,
                 const std::function<std::vector<uint16_t>(int x, int y)>& pixel) {
  // The callback returns one pixel's channels in file order, and they are appended row by row. It
  // must return as many values as the colour type has channels, or EncodePng's at() throws.
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colorType = colorType;
  p.bitDepth = bitDepth;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (uint16_t s : pixel(x, y)) p.samples.push_back(s);
    }
  }
  return p;
}

// Each channel is masked to 0..255 so it fits an 8-bit sample. For example, GreyValue(6, 4) = 240
// + 68 = 308, which masks to 52.
unsigned GreyValue(int x, int y) { return (x * 40 + y * 17) & 0xFF; }
unsigned RedValue(int x, int y) { return (x * 30 + y) & 0xFF; }
unsigned GreenValue(int x, int y) { return (y * 50 + 3) & 0xFF; }
unsigned BlueValue(int x, int y) { return (255 - x * 20 - y) & 0xFF; }
unsigned AlphaValue(int x, int y) { return (x * 60 + y * 90) & 0xFF; }

// Sixteen RGB entries built from the same formulas as Palette16Color, so Palette16Color(i) is
// entry i with the given alpha.
std::vector<uint8_t> Palette16() {
  std::vector<uint8_t> table;
  for (int i = 0; i < 16; ++i) {
    table.push_back(static_cast<uint8_t>(i * 16));
    table.push_back(static_cast<uint8_t>(255 - i * 16));
    table.push_back(static_cast<uint8_t>(i * 5));
  }
  return table;
}
PixelColor Palette16Color(unsigned i, unsigned alpha = 255) {
  return Rgba(i * 16, 255 - i * 16, i * 5, alpha);
}

// A smooth picture that JPEG keeps close.
std::vector<uint8_t> SmoothRgb(int width, int height) {
  std::vector<uint8_t> samples;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      samples.push_back(static_cast<uint8_t>(40 + x * 4));
      samples.push_back(static_cast<uint8_t>(60 + y * 5));
      samples.push_back(static_cast<uint8_t>(200 - x * 2 - y * 2));
    }
  }
  return samples;
}
PixelColor SmoothRgbAt(int x, int y) { return Rgba(40 + x * 4, 60 + y * 5, 200 - x * 2 - y * 2); }

Bytes JpegRgb(int width, int height, bool jfif = true) {
  JpegPicture p;
  p.width = width;
  p.height = height;
  p.jfif = jfif;
  // With jfif false the file has no JFIF marker, and the table expects such a file to be refused.
  p.samples = SmoothRgb(width, height);
  return EncodeJpeg(p);
}

// One flat colour, which JPEG keeps whatever the picture's size.
Bytes JpegFlat(int width, int height) {
  JpegPicture p;
  p.width = width;
  p.height = height;
  // Every pixel is the same RGB, which JpegFlatAt returns for any position. The table allows only
  // 4 of difference for it.
  for (int i = 0; i < width * height; ++i) p.samples.insert(p.samples.end(), {90, 150, 210});
  return EncodeJpeg(p);
}
PixelColor JpegFlatAt(int, int) { return Rgba(90, 150, 210); }

// The smooth picture, progressive in `scans` scans.
Bytes JpegInScans(int scans) {
  JpegPicture p;
  p.width = 16;
  p.height = 16;
  // A custom script of exactly scans scans, as EncodeJpeg lays it out. With 3 components the count
  // must be between 190 and 379, so 256 and 257 are both valid to encode.
  p.scans = scans;
  p.samples = SmoothRgb(16, 16);
  return EncodeJpeg(p);
}

Bytes JpegFlatProgressive(int width, int height) {
  JpegPicture p;
  p.width = width;
  p.height = height;
  // Progressive with the library's script, at any size the case asks for.
  p.progressive = true;
  for (int i = 0; i < width * height; ++i) p.samples.insert(p.samples.end(), {90, 150, 210});
  return EncodeJpeg(p);
}

// Four flat quadrants of 8 x 8 written as Adobe CMYK (inks stored inverted):
// red, green, blue, black.
Bytes JpegCmykQuadrants() {
  JpegPicture p;
  p.width = 16;
  p.height = 16;
  p.components = 4;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Quadrant 0 is top left, 1 top right, 2 bottom left and 3 bottom right. For example, (12,
      // 3) gives 0 * 2 + 1 = 1.
      const int quadrant = (y / 8) * 2 + x / 8;
      static const uint8_t kInverted[4][4] = {
          {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 0}};
      p.samples.insert(p.samples.end(), kInverted[quadrant], kInverted[quadrant] + 4);
    }
  }
  return EncodeJpeg(p);
}
PixelColor CmykQuadrantAt(int x, int y) {
  // Indexed the same way as the quadrants written above.
  static const PixelColor kColors[4] = {Rgba(255, 0, 0), Rgba(0, 255, 0), Rgba(0, 0, 255), Rgba(0, 0, 0)};
  return kColors[(y / 8) * 2 + x / 8];
}

std::vector<uint8_t> Table4() { return {10, 20, 30, 200, 100, 50, 0, 255, 0, 9, 8, 7}; }
// Table4Color(i) is the colour of entry i of Table4, and LocalTable4Color mirrors LocalTable4 the
// same way.
PixelColor Table4Color(unsigned i) {
  static const PixelColor kColors[4] = {Rgba(10, 20, 30), Rgba(200, 100, 50), Rgba(0, 255, 0), Rgba(9, 8, 7)};
  return kColors[i];
}
std::vector<uint8_t> LocalTable4() { return {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}; }
PixelColor LocalTable4Color(unsigned i) {
  static const PixelColor kColors[4] = {Rgba(1, 2, 3), Rgba(4, 5, 6), Rgba(7, 8, 9), Rgba(250, 251, 252)};
  return kColors[i];
}
// Cycles through all four indices. For example, (3, 1) gives 5 % 4 = 1.
unsigned GifIndex(int x, int y) { return static_cast<unsigned>(x + 2 * y) % 4; }

// indices are filled in picture order. EncodeGif reorders the rows itself when interlaced is set.
GifImage GifImageOf(int width, int height, bool interlaced = false, std::vector<uint8_t> localTable = {}) {
  GifImage image;
  image.width = width;
  image.height = height;
  image.interlaced = interlaced;
  image.localTable = std::move(localTable);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.indices.push_back(static_cast<uint8_t>(GifIndex(x, y)));
  }
  return image;
}

Bytes GifWithGlobalTable(int width, int height, bool interlaced = false) {
  GifPicture p;
  p.width = width;
  p.height = height;
  p.globalTable = Table4();
  p.images.push_back(GifImageOf(width, height, interlaced));
  return EncodeGif(p);
}

// `count` images of 1 x 1 in the global table's colours, then a last one of
// 2 x 1 in its own table's.
Bytes GifOfImages(int count) {
  GifPicture p;
  p.width = 2;
  p.height = 1;
  p.globalTable = Table4();
  for (int i = 1; i < count; ++i) p.images.push_back(GifImageOf(1, 1));
  p.images.push_back(GifImageOf(2, 1, false, LocalTable4()));
  return EncodeGif(p);
}

// Bytes 10 to 12 of a GIF: the logical screen's packed field; bits 0-2 give
// the global table's size (2 << n entries), bit 7 its presence.
constexpr size_t GIF_PACKED_FIELD = 10;
// The 6-byte signature plus the 7-byte logical screen descriptor put the global table at byte 13.
// The packed field is at 10, after the signature and the two 2-byte sizes.
constexpr size_t GIF_GLOBAL_TABLE = 13;

// The 4-entry global table cut to 2 entries, while the pixels still use
// indices 2 and 3.
Bytes GifIndicesBeyondTable() {
  Bytes gif = GifWithGlobalTable(4, 2);
  // Clearing bits 0-2 leaves 2 << 0 = 2 entries. The bytes of entries 2 and 3 are removed next, so
  // the file stays consistent with its header. The table then expects indices 2 and 3 to come out
  // black.
  gif[GIF_PACKED_FIELD] &= ~0x07;
  gif.erase(gif.begin() + GIF_GLOBAL_TABLE + 6, gif.begin() + GIF_GLOBAL_TABLE + 12);
  return gif;
}

Bytes GifWithoutTable() {
  Bytes gif = GifWithGlobalTable(4, 2);
  // Clears the presence bit and the size bits, then removes all 12 table bytes.
  gif[GIF_PACKED_FIELD] &= ~0x87;
  gif.erase(gif.begin() + GIF_GLOBAL_TABLE, gif.begin() + GIF_GLOBAL_TABLE + 12);
  return gif;
}

Bytes Truncated(Bytes bytes, size_t keep) {
  // resize also grows the file, padding with zeros, when keep is beyond its size.
  bytes.resize(keep);
  return bytes;
}

// The 16 x 16 PNG with one byte of its image data changed: its checksum fails.
Bytes PngWithBadChecksum() {
  Bytes png = EncodePng(PngOf(16, 16, PNG_COLOR_TYPE_RGB, 8, [](int x, int y) {
    return std::vector<uint16_t>{static_cast<uint16_t>(RedValue(x, y)), 0, 0};
  }));
  // The search starts past the 8-byte signature. The changed byte lies in the chunk's data, after
  // the length and type, so the stored CRC no longer matches.
  for (size_t i = 8; i + 8 < png.size(); ++i) {
    if (std::memcmp(&png[i], "IDAT", 4) == 0) {
      png[i + 6] ^= 0x55;
      break;
    }
  }
  return png;
}

// A JPEG whose frame header asks for 7-bit samples, which libjpeg cannot decode.
Bytes JpegWithBadPrecision() {
  Bytes jpeg = JpegRgb(16, 16);
  for (size_t i = 2; i + 4 < jpeg.size(); ++i) {
    // The first FF C0 marker is the frame header. Two marker bytes and a 2-byte length come before
    // the precision byte at i + 4.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 4] = 7;
      break;
    }
  }
  return jpeg;
}

// Cut halfway through the compressed scan: the top rows are all there, the
// rest is missing.
Bytes JpegCutInItsScan() {
  Bytes jpeg = JpegRgb(48, 48);
  for (size_t i = 2; i + 1 < jpeg.size(); ++i) {
    // FF DA starts the scan. The file keeps half of the bytes from there to its end.
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) return Truncated(jpeg, i + (jpeg.size() - i) / 2);
  }
  // No scan marker was found.
  return {};
}

Bytes JfifHeaderThenNoise() {
  // The first 20 bytes are the start marker and the JFIF segment. A fixed-seed linear congruential
  // generator then appends 400 bytes that are the same on every run.
  Bytes jpeg = Truncated(JpegRgb(16, 16), 20);
  uint32_t state = 12345;
  for (int i = 0; i < 400; ++i) {
    state = state * 1103515245u + 12345u;
    jpeg.push_back(static_cast<uint8_t>(state >> 16));
  }
  return jpeg;
}

Bytes TextBytes(const char* text) { return Bytes(text, text + std::strlen(text)); }

// --- The table ------------------------------------------------------------

uint16_t u16(unsigned v) { return static_cast<uint16_t>(v); }

// A case with width 0 needs neither expected nor tolerance. rowsChecked limits the comparison to
// the top rows, for files whose lower rows are missing.
struct FormatCase {
  const char* label;
  const char* fileName;
  std::function<Bytes()> make;
  int width, height;  // 0 x 0: the file must be refused
  std::function<PixelColor(int x, int y)> expected;
  int tolerance;      // per channel; 0 for lossless files
  int rowsChecked;    // -1: every row
};

// gtest prints a case by its label in failure messages.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

std::vector<FormatCase> FormatCases() {
  using V = std::vector<uint16_t>;
  std::vector<FormatCase> cases = {
      // PNG, every colour type; greyscale comes out as colour.
      {"png_grey8", "p.png",
       [] { return EncodePng(PngOf(7, 5, PNG_COLOR_TYPE_GRAY, 8, [](int x, int y) { return V{u16(GreyValue(x, y))}; })); },
       7, 5, [](int x, int y) { return Grey(GreyValue(x, y)); }, 0, -1},
      {"png_grey1", "p.png",
       [] { return EncodePng(PngOf(9, 3, PNG_COLOR_TYPE_GRAY, 1, [](int x, int y) { return V{u16((x + y) & 1)}; })); },
       9, 3, [](int x, int y) { return Grey(((x + y) & 1) * 255); }, 0, -1},
      {"png_grey4_trns", "p.png",
       [] {
         PngPicture p = PngOf(6, 4, PNG_COLOR_TYPE_GRAY, 4, [](int x, int y) { return V{u16((x + 2 * y) % 16)}; });
         // A 4-bit grey scales to 8 bits by 17 (15 * 17 = 255). The key value 5 makes exactly the
         // pixels of value 5 transparent.
         p.hasTrnsColor = true;
         p.trnsGray = 5;
         return EncodePng(p);
       },
       6, 4, [](int x, int y) { const unsigned v = (x + 2 * y) % 16; return Grey(v * 17, v == 5 ? 0 : 255); }, 0, -1},
      {"png_grey16", "p.png",
       [] { return EncodePng(PngOf(5, 5, PNG_COLOR_TYPE_GRAY, 16, [](int x, int y) { return V{u16(GreyValue(x, y) * 256 + 0xFF)}; })); },
       5, 5, [](int x, int y) { return Grey(GreyValue(x, y)); }, 0, -1},
      {"png_grey_alpha", "p.png",
       [] { return EncodePng(PngOf(7, 5, PNG_COLOR_TYPE_GRAY_ALPHA, 8, [](int x, int y) { return V{u16(GreyValue(x, y)), u16(AlphaValue(x, y))}; })); },
       7, 5, [](int x, int y) { return Grey(GreyValue(x, y), AlphaValue(x, y)); }, 0, -1},
      {"png_rgb", "p.png",
       [] { return EncodePng(PngOf(7, 5, PNG_COLOR_TYPE_RGB, 8, [](int x, int y) { return V{u16(RedValue(x, y)), u16(GreenValue(x, y)), u16(BlueValue(x, y))}; })); },
       7, 5, [](int x, int y) { return Rgba(RedValue(x, y), GreenValue(x, y), BlueValue(x, y)); }, 0, -1},
      {"png_rgb_trns", "p.png",
       [] {
         PngPicture p = PngOf(7, 5, PNG_COLOR_TYPE_RGB, 8, [](int x, int y) { return V{u16(RedValue(x, y)), u16(GreenValue(x, y)), u16(BlueValue(x, y))}; });
         p.hasTrnsColor = true;
         // The key is the colour of pixel (2, 1). Red is x * 30 + y, which no other pixel of this
         // 7 x 5 picture shares, so only that pixel turns transparent.
         p.trnsRed = u16(RedValue(2, 1));
         p.trnsGreen = u16(GreenValue(2, 1));
         p.trnsBlue = u16(BlueValue(2, 1));
         return EncodePng(p);
       },
       7, 5, [](int x, int y) { return Rgba(RedValue(x, y), GreenValue(x, y), BlueValue(x, y), x == 2 && y == 1 ? 0 : 255); }, 0, -1},
      {"png_palette4", "p.png",
       [] {
         // A 4-bit index picture using 16 palette entries, index (x + 3 * y) % 16.
         PngPicture p = PngOf(7, 5, PNG_COLOR_TYPE_PALETTE, 4, [](int x, int y) { return V{u16((x + 3 * y) % 16)}; });
         p.paletteRgb = Palette16();
         return EncodePng(p);
       },
       7, 5, [](int x, int y) { return Palette16Color((x + 3 * y) % 16); }, 0, -1},
      {"png_palette8_trns", "p.png",
       [] {
         PngPicture p = PngOf(7, 5, PNG_COLOR_TYPE_PALETTE, 8, [](int x, int y) { return V{u16((x + 3 * y) % 16)}; });
         p.paletteRgb = Palette16();
         p.trnsAlpha = {0, 128, 255};  // entries from 3 on are opaque
         return EncodePng(p);
       },
       7, 5, [](int x, int y) {
         const unsigned i = (x + 3 * y) % 16;
         static const unsigned kAlpha[3] = {0, 128, 255};
         return Palette16Color(i, i < 3 ? kAlpha[i] : 255);
       }, 0, -1},
      // 13 rows: two bands of 8, the second one short.
      {"png_rgba", "p.png",
       [] { return EncodePng(PngOf(11, 13, PNG_COLOR_TYPE_RGB_ALPHA, 8, [](int x, int y) { return V{u16(RedValue(x, y)), u16(GreenValue(x, y)), u16(BlueValue(x, y)), u16(AlphaValue(x, y))}; })); },
       11, 13, [](int x, int y) { return Rgba(RedValue(x, y), GreenValue(x, y), BlueValue(x, y), AlphaValue(x, y)); }, 0, -1},
      {"png_rgba16", "p.png",
       [] { return EncodePng(PngOf(6, 3, PNG_COLOR_TYPE_RGB_ALPHA, 16, [](int x, int y) { return V{u16(RedValue(x, y) << 8 | 0xFF), u16(GreenValue(x, y) << 8 | 0x80), u16(BlueValue(x, y) << 8), u16(AlphaValue(x, y) << 8 | 0xC0)}; })); },
       6, 3, [](int x, int y) { return Rgba(RedValue(x, y), GreenValue(x, y), BlueValue(x, y), AlphaValue(x, y)); }, 0, -1},
      {"png_rgba_interlaced", "p.png",
       [] {
         // Adam7 interlacing on a size that leaves several passes partly filled.
         PngPicture p = PngOf(13, 11, PNG_COLOR_TYPE_RGB_ALPHA, 8, [](int x, int y) { return V{u16(RedValue(x, y)), u16(GreenValue(x, y)), u16(BlueValue(x, y)), u16(AlphaValue(x, y))}; });
         p.interlaced = true;
         return EncodePng(p);
       },
       13, 11, [](int x, int y) { return Rgba(RedValue(x, y), GreenValue(x, y), BlueValue(x, y), AlphaValue(x, y)); }, 0, -1},
      {"png_grey2_interlaced", "p.png",
       [] {
         // 2-bit grey values scale to 8 bits by 85 (3 * 85 = 255).
         PngPicture p = PngOf(10, 9, PNG_COLOR_TYPE_GRAY, 2, [](int x, int y) { return V{u16((x * 3 + y) % 4)}; });
         p.interlaced = true;
         return EncodePng(p);
       },
       10, 9, [](int x, int y) { return Grey(((x * 3 + y) % 4) * 85); }, 0, -1},
      {"png_480x272", "p.png",
       [] { return EncodePng(PngOf(480, 272, PNG_COLOR_TYPE_RGB_ALPHA, 8, [](int x, int y) { return V{u16(x & 0xFF), u16(y & 0xFF), u16((x ^ y) & 0xFF), u16((x + y) & 0xFF)}; })); },
       480, 272, [](int x, int y) { return Rgba(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF, (x + y) & 0xFF); }, 0, -1},
      // At most 512 pixels a side, either side, one pixel the least.
      {"png_512_wide", "p.png",
       [] { return EncodePng(PngOf(512, 1, PNG_COLOR_TYPE_GRAY, 8, [](int x, int) { return V{u16(x & 0xFF)}; })); },
       512, 1, [](int x, int) { return Grey(x & 0xFF); }, 0, -1},
      {"png_513_wide", "p.png",
       [] { return EncodePng(PngOf(513, 1, PNG_COLOR_TYPE_GRAY, 8, [](int, int) { return V{7}; })); }, 0, 0, nullptr, 0, 0},
      {"png_512_tall", "p.png",
       [] { return EncodePng(PngOf(1, 512, PNG_COLOR_TYPE_GRAY, 8, [](int, int y) { return V{u16(y & 0xFF)}; })); },
       1, 512, [](int, int y) { return Grey(y & 0xFF); }, 0, -1},
      {"png_513_tall", "p.png",
       [] { return EncodePng(PngOf(1, 513, PNG_COLOR_TYPE_GRAY, 8, [](int, int) { return V{7}; })); }, 0, 0, nullptr, 0, 0},
      {"png_truncated", "p.png",
       [] {
         Bytes png = EncodePng(PngOf(16, 16, PNG_COLOR_TYPE_RGB, 8, [](int x, int y) { return V{u16(RedValue(x, y)), u16(x * y), u16(BlueValue(x, y))}; }));
         // Cut at half its length, so the image data ends early.
         return Truncated(png, png.size() / 2);
       },
       0, 0, nullptr, 0, 0},
      {"png_bad_checksum", "p.png", PngWithBadChecksum, 0, 0, nullptr, 0, 0},
      {"png_not_a_png", "p.png", [] { return TextBytes("GIF89a, or rather not"); }, 0, 0, nullptr, 0, 0},
      {"png_empty", "p.png", [] { return Bytes(); }, 0, 0, nullptr, 0, 0},

      // JPEG: colour is kept close, CMYK converted, the rest refused.
      {"jpeg_rgb", "p.jpg", [] { return JpegRgb(24, 16); }, 24, 16, SmoothRgbAt, 12, -1},
      {"jpeg_progressive", "p.jpg",
       [] {
         // Progressive with the library's script, expected to match like the baseline file.
         JpegPicture p;
         p.width = 24;
         p.height = 16;
         p.progressive = true;
         p.samples = SmoothRgb(24, 16);
         return EncodeJpeg(p);
       },
       24, 16, SmoothRgbAt, 12, -1},
      {"jpeg_cmyk_adobe", "p.jpg", JpegCmykQuadrants, 16, 16, CmykQuadrantAt, 24, -1},
      {"jpeg_truncated_in_its_scan", "p.jpg", JpegCutInItsScan, 48, 48, SmoothRgbAt, 12, 8},
      {"jpeg_truncated_in_its_header", "p.jpg", [] { return Truncated(JpegRgb(48, 48), 200); }, 0, 0, nullptr, 0, 0},
      {"jpeg_grey", "p.jpg",
       [] {
         // A one-component JPEG, which the table expects to be refused.
         JpegPicture p;
         p.width = 8;
         p.height = 8;
         p.components = 1;
         p.samples.assign(64, 99);
         return EncodeJpeg(p);
       },
       0, 0, nullptr, 0, 0},
      {"jpeg_no_jfif", "p.jpg", [] { return JpegRgb(16, 16, false); }, 0, 0, nullptr, 0, 0},
      {"jpeg_bad_precision", "p.jpg", JpegWithBadPrecision, 0, 0, nullptr, 0, 0},
      {"jpeg_jfif_then_noise", "p.jpg", JfifHeaderThenNoise, 0, 0, nullptr, 0, 0},
      {"jpeg_512_wide", "p.jpg", [] { return JpegFlat(512, 8); }, 512, 8, JpegFlatAt, 4, -1},
      {"jpeg_513_wide", "p.jpg", [] { return JpegFlat(513, 8); }, 0, 0, nullptr, 0, 0},
      {"jpeg_600_wide", "p.jpg", [] { return JpegRgb(600, 8); }, 0, 0, nullptr, 0, 0},
      // A progressive file may have at most 256 scans; the largest picture
      // progressive fits the decoder's working memory.
      {"jpeg_256_scans", "p.jpg", [] { return JpegInScans(256); }, 16, 16, SmoothRgbAt, 12, -1},
      {"jpeg_257_scans", "p.jpg", [] { return JpegInScans(257); }, 0, 0, nullptr, 0, 0},
      {"jpeg_512x512_progressive", "p.jpg", [] { return JpegFlatProgressive(512, 512); }, 512, 512, JpegFlatAt, 4, -1},
      {"jpeg_512_tall", "p.jpg", [] { return JpegFlat(8, 512); }, 8, 512, JpegFlatAt, 4, -1},
      {"jpeg_513_tall", "p.jpg", [] { return JpegFlat(8, 513); }, 0, 0, nullptr, 0, 0},
      {"jpeg_three_bytes", "p.jpg", [] { return Bytes{0xFF, 0xD8, 0xFF}; }, 0, 0, nullptr, 0, 0},

      // GIF: tables, interlacing, several images; every pixel opaque.
      {"gif_global_table", "p.gif", [] { return GifWithGlobalTable(5, 4); }, 5, 4,
       [](int x, int y) { return Table4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_local_table", "p.gif",
       [] {
         // Pixels must come from the local table, not the global one.
         GifPicture p;
         p.width = 6;
         p.height = 3;
         p.globalTable = Table4();
         p.images.push_back(GifImageOf(6, 3, false, LocalTable4()));
         return EncodeGif(p);
       },
       6, 3, [](int x, int y) { return LocalTable4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_interlaced", "p.gif", [] { return GifWithGlobalTable(7, 19, true); }, 7, 19,
       [](int x, int y) { return Table4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_last_of_two_images", "p.gif",
       [] {
         GifPicture p;
         p.width = 9;
         p.height = 9;
         p.globalTable = Table4();
         p.images.push_back(GifImageOf(9, 9));
         // The second image sets the picture's size and colours. Its offset (2, 1) does not appear
         // in the expected texture, which starts at (0, 0) with size 6 x 3.
         GifImage second = GifImageOf(6, 3, false, LocalTable4());
         second.left = 2;
         second.top = 1;
         p.images.push_back(second);
         return EncodeGif(p);
       },
       6, 3, [](int x, int y) { return LocalTable4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_transparent_index_ignored", "p.gif",
       [] {
         GifPicture p;
         p.width = 5;
         p.height = 4;
         p.globalTable = Table4();
         p.images.push_back(GifImageOf(5, 4));
         // Index 1 names the transparent colour, yet the expected pixels stay opaque.
         p.images.back().transparentIndex = 1;
         return EncodeGif(p);
       },
       5, 4, [](int x, int y) { return Table4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_index_beyond_table", "p.gif", GifIndicesBeyondTable, 4, 2,
       [](int x, int y) { const unsigned i = GifIndex(x, y); return i < 2 ? Table4Color(i) : Rgba(0, 0, 0); }, 0, -1},
      {"gif_no_table", "p.gif", GifWithoutTable, 0, 0, nullptr, 0, 0},
      {"gif_truncated", "p.gif", [] { return Truncated(GifWithGlobalTable(16, 16), 40); }, 0, 0, nullptr, 0, 0},
      {"gif_512_wide", "p.gif", [] { return GifWithGlobalTable(512, 1); }, 512, 1,
       [](int x, int y) { return Table4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_513_wide", "p.gif", [] { return GifWithGlobalTable(513, 2); }, 0, 0, nullptr, 0, 0},
      {"gif_512_tall", "p.gif", [] { return GifWithGlobalTable(1, 512); }, 1, 512,
       [](int x, int y) { return Table4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_513_tall", "p.gif", [] { return GifWithGlobalTable(1, 513); }, 0, 0, nullptr, 0, 0},
      // At most 1024 images a file; the last one is the picture.
      {"gif_1024_images", "p.gif", [] { return GifOfImages(1024); }, 2, 1,
       [](int x, int y) { return LocalTable4Color(GifIndex(x, y)); }, 0, -1},
      {"gif_1025_images", "p.gif", [] { return GifOfImages(1025); }, 0, 0, nullptr, 0, 0},
      {"gif_no_image", "p.gif",
       [] {
         GifPicture p;
         p.width = 4;
         p.height = 4;
         p.globalTable = Table4();
         // A screen and a table but no image; expected to be refused.
         return EncodeGif(p);
       },
       0, 0, nullptr, 0, 0},

      // The decoder is chosen by a substring of the name.
      {"name_jpg_png_is_jpeg", "p.jpg.png", [] { return JpegRgb(16, 8); }, 16, 8, SmoothRgbAt, 12, -1},
      {"name_jpg_png_is_not_png", "p.jpg.png",
       [] { return EncodePng(PngOf(4, 4, PNG_COLOR_TYPE_GRAY, 8, [](int, int) { return V{1}; })); }, 0, 0, nullptr, 0, 0},
      {"name_Gif_is_png", "p.Gif",
       [] { return EncodePng(PngOf(4, 4, PNG_COLOR_TYPE_GRAY, 8, [](int x, int) { return V{u16(x * 50)}; })); }, 4, 4,
       [](int x, int) { return Grey(x * 50); }, 0, -1},
      {"name_Gif_is_not_gif", "p.Gif", [] { return GifWithGlobalTable(4, 4); }, 0, 0, nullptr, 0, 0},
      {"name_upper_GIF", "P.GIF", [] { return GifWithGlobalTable(4, 4); }, 4, 4,
       [](int x, int y) { return Table4Color(GifIndex(x, y)); }, 0, -1},
      {"name_upper_JPG", "P.JPG", [] { return JpegRgb(8, 8); }, 8, 8, SmoothRgbAt, 12, -1},
  };
  return cases;
}

class ImageLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mRenderer = KRenderer::GetInstance();
    mFiles = KFileSystem::GetInstance();
    // Textures load from the temporary folder, so every name given to LoadTexture is a file Load
    // or Write just put there.
    mFiles->SetResourceRoot(mFolder.Path() + "/");
    // The renderer is shared by all tests. Its swizzle flag is saved here and restored in
    // TearDown, since tests change it.
    mSavedSwizzle = mRenderer->mSwizzle;
    // Whatever the system sets up on the first file opened stays for good;
    // open one here, so that heap counts compare the loads alone.
    mFolder.Write("warm-up.bin", {1});
    ASSERT_TRUE(mFiles->OpenFile("warm-up.bin"));
    mFiles->CloseFile();
  }
  void TearDown() override {
    mFiles->SetResourceRoot("Res/");
    mRenderer->mSwizzle = mSavedSwizzle;
    // Drops any filter a test set, since the filter object is local to that test.
    mRenderer->SetImageFilter(nullptr);
  }

  // Writing under an existing name replaces the file, so tests can reuse names.
  KTexture* Load(const std::string& name, const Bytes& bytes, int placement) {
    mFolder.Write(name, bytes);
    return mRenderer->LoadTexture(name.c_str(), placement);
  }

  TempFolder mFolder;
  KRenderer* mRenderer = nullptr;
  KFileSystem* mFiles = nullptr;
  int mSavedSwizzle = 1;
};

class FormatTableTest : public ImageLoaderTest, public ::testing::WithParamInterface<FormatCase> {};

// Each file is loaded twice: plain rows in main memory, then swizzled and
// asked for in video memory. Whatever happens, the heap and video memory are
// back where they were once the texture is gone.
TEST_P(FormatTableTest, DecodesToTheRightPixelsOrIsRefused) {
  const FormatCase& c = GetParam();
  // Made once, so both layouts read the same bytes.
  const Bytes bytes = c.make();
  mFolder.Write(c.fileName, bytes);
  struct Layout {
    int swizzle;
    int placement;
  };
  for (const Layout layout : {Layout{0, TEXTURE_MAIN_MEMORY}, Layout{1, TEXTURE_VIDEO_MEMORY}}) {
    SCOPED_TRACE(layout.swizzle ? "swizzled, video memory" : "plain rows, main memory");
    mRenderer->mSwizzle = layout.swizzle;
    // Heap and video memory are measured just before each load, so each layout is checked on its
    // own.
    const size_t heapBefore = HeapBytesInUse();
    const unsigned vramBefore = VramFreeBytes();
    KTexture* texture = mRenderer->LoadTexture(c.fileName, layout.placement);

    if (c.width == 0) {
      EXPECT_EQ(texture, nullptr) << "must be refused";
      EXPECT_EQ(HeapBytesInUse(), heapBefore) << "a refused file keeps nothing";
      EXPECT_EQ(VramFreeBytes(), vramBefore);
      // delete of a null pointer does nothing. A texture returned against expectation is still
      // freed before the next layout's counts.
      delete texture;
      continue;
    }
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->mWidth, c.width);
    EXPECT_EQ(texture->mHeight, c.height);
    // Texture buffers round each side up to a power of two. For example, 7 x 5 gives 8 x 8 and 480
    // x 272 gives 512 x 512.
    EXPECT_EQ(texture->mTexWidth, NextPowerOfTwo(c.width));
    EXPECT_EQ(texture->mTexHeight, NextPowerOfTwo(c.height));
    const int rows = c.rowsChecked < 0 ? c.height : c.rowsChecked;
    // With swizzling on, the pixels are read in swizzled order only when HasSwizzleBlocks says the
    // texture's size has blocks.
    const bool swizzled = layout.swizzle != 0 && HasSwizzleBlocks(texture->mTexWidth, texture->mTexHeight);
    int mismatches = 0;
    // Stops after five bad pixels so a wrong decode does not flood the output.
    for (int y = 0; y < rows && mismatches < 5; ++y) {
      for (int x = 0; x < c.width && mismatches < 5; ++x) {
        const PixelColor got = PixelAt(texture, x, y, swizzled);
        const PixelColor want = c.expected(x, y);
        if (ChannelDistance(got, want) > c.tolerance) {
          ++mismatches;
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): got 0x" << std::hex << got << ", want 0x" << want;
        }
      }
    }
    delete texture;
    EXPECT_EQ(HeapBytesInUse(), heapBefore) << "the texture's buffers went back";
    EXPECT_EQ(VramFreeBytes(), vramBefore);
  }
}

// Each case's label becomes its test name.
INSTANTIATE_TEST_SUITE_P(Files, FormatTableTest, ::testing::ValuesIn(FormatCases()),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

// The PNG with a chunk put right after its header, declaring `declared`
// bytes of which only `data` follows (with its checksum when it is whole).
Bytes WithChunkAfterHeader(Bytes png, const char* type, const Bytes& data, uint32_t declared) {
  // Chunk layout is a big-endian length, the type, the data, then a CRC. The CRC is added only
  // when all the declared data is present, so a short chunk simply runs on into the bytes that
  // follow it.
  Bytes chunk = {uint8_t(declared >> 24), uint8_t(declared >> 16), uint8_t(declared >> 8), uint8_t(declared)};
  chunk.insert(chunk.end(), type, type + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  if (declared == data.size()) {
    // PNG's CRC covers the type and the data, chained through zlib's crc32.
    const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), static_cast<uInt>(data.size()));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<uint8_t>(crc >> shift));
  }
  // The chunk goes after the 8-byte signature and the 25-byte IHDR chunk (length 4, type 4, data
  // 13, CRC 4).
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // signature 8, IHDR 25
  return png;
}

// Peak resident memory only grows, so a difference across a block bounds every load inside it.
long PeakResidentKiB() { return static_cast<long>(host::os::PeakResidentBytes() / 1024); }

// A chunk that declares a gigabyte in a file of a few dozen bytes used to be
// allocated (and touched) whole before the file was found cut short: seconds
// and a gigabyte for 57 bytes. Now such a file is refused at once, while a
// real picture with large metadata still loads.
TEST_F(ImageLoaderTest, APngChunkDeclaringHugeDataCostsNothing) {
  const Bytes picture = EncodePng(PngOf(4, 4, PNG_COLOR_TYPE_RGB, 8, [](int x, int y) {
    return std::vector<uint16_t>{static_cast<uint16_t>(x * 60), static_cast<uint16_t>(y * 60), 7};
  }));
  const long peakBefore = PeakResidentKiB();
  // Known metadata types plus an unknown one. A lowercase first letter marks a chunk as ancillary,
  // so an unknown ancillary chunk may be skipped.
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "iCCP", "eXIf", "zzZz"}) {
    SCOPED_TRACE(type);
    // 12 bytes present against a declared length near a gigabyte.
    const Bytes hostile = WithChunkAfterHeader(picture, type, Bytes(12, 'a'), 0x3FFFFF00u);
    const size_t heapBefore = HeapBytesInUse();
    EXPECT_EQ(Load("hostile.png", hostile, TEXTURE_MAIN_MEMORY), nullptr);
    EXPECT_EQ(HeapBytesInUse(), heapBefore);

    Bytes metadata(1 << 20, 'm');
    // The zero after four bytes ends the keyword that text-style chunks start with.
    metadata[4] = 0;  // a keyword, then text
    // One MiB declared and fully present, with its CRC, so the picture must still load.
    KTexture* texture = Load("metadata.png", WithChunkAfterHeader(picture, type, metadata, 1u << 20), TEXTURE_MAIN_MEMORY);
    ASSERT_NE(texture, nullptr) << "a megabyte of metadata is skipped";
    EXPECT_EQ(texture->mWidth, 4);
    delete texture;
  }
  // The peak must grow by less than 64 MiB over all the loads above.
  EXPECT_LT(PeakResidentKiB() - peakBefore, 64 * 1024) << "KiB taken at the peak";
}

TEST_F(ImageLoaderTest, MissingFileGivesNull) {
  for (const char* name : {"absent.png", "absent.jpg", "absent.gif"}) {
    EXPECT_EQ(mRenderer->LoadTexture(name, TEXTURE_MAIN_MEMORY), nullptr) << name;
  }
  // A null name gives null like a missing file.
  EXPECT_EQ(mRenderer->LoadTexture(nullptr, TEXTURE_MAIN_MEMORY), nullptr);
}

// Textures too small for one swizzle block (4 pixels x 8 rows) keep their
// pixels as plain rows, the layout the graphics processor reads them in; the
// others are swizzled.
TEST_F(ImageLoaderTest, SwizzledSmallTexturesKeepTheirPixels) {
  mRenderer->mSwizzle = 1;
  struct Size {
    int width, height;
  };
  // Sizes round up to 1 x 1, 2 x 2, 8 x 4, 4 x 8 and 16 x 2. Each texture's own HasSwizzleBlocks
  // answer picks the layout its pixels are read in.
  for (const Size size : {Size{1, 1}, Size{2, 2}, Size{8, 4}, Size{3, 8}, Size{16, 2}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    std::vector<uint8_t> rgba;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 10 + 1), static_cast<uint8_t>(y * 10 + 2), 3, 255});
      }
    }
    KTexture* texture = Load("small.png", EncodeRgbaPng(size.width, size.height, rgba.data()), TEXTURE_VIDEO_MEMORY);
    ASSERT_NE(texture, nullptr);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const bool swizzled = HasSwizzleBlocks(texture->mTexWidth, texture->mTexHeight);
        EXPECT_EQ(PixelAt(texture, x, y, swizzled), Rgba(x * 10 + 1, y * 10 + 2, 3)) << x << ", " << y;
      }
    }
    delete texture;
  }
}

// The layout a loader writes is the one the graphics processor samples: each
// loaded picture, small or large, drawn unscaled with nearest sampling shows
// its own pixels on the screen.
TEST_F(ImageLoaderTest, LoadedTexturesDrawTheirOwnPixels) {
  mRenderer->mSwizzle = 1;
  // Nearest sampling, so every screen pixel is exactly one texel. It is turned back on at the end.
  mRenderer->EnableTextureFilter(false);
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{2, 2}, Size{16, 2}, Size{3, 8}, Size{20, 10}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    std::vector<uint8_t> rgba;
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        rgba.insert(rgba.end(), {static_cast<uint8_t>(x * 12 + 5), static_cast<uint8_t>(y * 20 + 7), 99, 255});
      }
    }
    KTexture* texture = Load("drawn.png", EncodeRgbaPng(size.width, size.height, rgba.data()), TEXTURE_VIDEO_MEMORY);
    ASSERT_NE(texture, nullptr);
    KQuad quad(texture, 0, 0, static_cast<float>(size.width), static_cast<float>(size.height));
    mRenderer->BeginScene();
    mRenderer->ClearScreen(0xFF000000);
    // The quad is drawn at (10, 20), which is where the checks below look.
    mRenderer->RenderQuad(&quad, 10, 20, 0, 1, 1);
    mRenderer->EndScene();

    void* top = nullptr;
    int stride = 0, format = -1;
    // stride counts pixels, so screen pixel (10 + x, 20 + y) is at (20 + y) * stride + 10 + x.
    sceDisplayGetFrameBuf(&top, &stride, &format, PSP_DISPLAY_SETBUF_IMMEDIATE);
    // With the 8888 format, each screen pixel compares directly with Rgba.
    ASSERT_EQ(format, PSP_DISPLAY_PIXEL_FORMAT_8888);
    const auto* shown = static_cast<const PixelColor*>(top);
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        EXPECT_EQ(shown[(20 + y) * stride + 10 + x], Rgba(x * 12 + 5, y * 20 + 7, 99)) << x << ", " << y;
      }
    }
    delete texture;
  }
  mRenderer->EnableTextureFilter(true);
}

TEST_F(ImageLoaderTest, VideoMemoryWhenThereIsRoomMainMemoryWhenFull) {
  // One 64 x 64 RGBA picture, 16 KiB of pixels, all bytes 0x7F.
  const std::vector<uint8_t> rgba(64 * 64 * 4, 0x7F);
  const Bytes png = EncodeRgbaPng(64, 64, rgba.data());

  KTexture* inVideo = Load("v.png", png, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(inVideo, nullptr);
  EXPECT_TRUE(inVideo->mInVideoRam);
  KTexture* inMain = Load("v.png", png, TEXTURE_MAIN_MEMORY);
  ASSERT_NE(inMain, nullptr);
  EXPECT_FALSE(inMain->mInVideoRam);
  // A main-memory buffer must start on a 16-byte boundary.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(inMain->mBits) % 16, 0u);
  delete inMain;
  delete inVideo;

  // Take every block of video memory that is left.
  std::vector<void*> taken;
  // Takes blocks from 2 MiB down to 512 bytes, halving the size each time, and at each size takes
  // blocks until VramAlloc refuses. The assertion below confirms nothing is left.
  for (unsigned size = 0x200000; size >= 512; size /= 2) {
    while (void* block = VramAlloc(size)) taken.push_back(block);
  }
  ASSERT_EQ(VramFreeBytes(), 0u);
  // Video memory was asked for, but with none free the texture still loads, in main memory.
  KTexture* fallback = Load("v.png", png, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->mInVideoRam);
  mRenderer->mSwizzle = 0;
  KTexture* plain = Load("v.png", png, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(plain, nullptr);
  // With swizzling off the pixels are plain rows. Every byte is 0x7F, so the last pixel reads
  // 0x7F7F7F7F.
  EXPECT_EQ(PixelAt(plain, 63, 63, false), 0x7F7F7F7Fu);
  delete plain;
  delete fallback;
  // Gives every block back so later tests find video memory as it was.
  for (void* block : taken) VramFree(block);
}

// Records the last call the loader makes to the hook.
class RecordingFilter : public KImageFilter {
 public:
  void ProcessImage(PixelColor* pixels, int width, int height) override {
    ++mCalls;
    mPixels = pixels;
    mWidth = width;
    mHeight = height;
    pixels[0] = 0xFF123456u;  // changes made here stay in the texture
  }
  int mCalls = 0;
  PixelColor* mPixels = nullptr;
  int mWidth = 0, mHeight = 0;
};

TEST_F(ImageLoaderTest, HookSeesEveryDecodedImageWithItsImageSize) {
  RecordingFilter filter;
  mRenderer->SetImageFilter(&filter);
  // Plain rows, so mBits[0] is the pixel the filter wrote.
  mRenderer->mSwizzle = 0;
  const std::vector<uint8_t> rgba(20 * 10 * 4, 0x40);
  KTexture* texture = Load("hooked.png", EncodeRgbaPng(20, 10, rgba.data()), TEXTURE_MAIN_MEMORY);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(filter.mCalls, 1);
  EXPECT_EQ(filter.mWidth, 20);
  EXPECT_EQ(filter.mHeight, 10);
  // The hook gets the texture's own buffer, and the picture's size rather than the texture's (20 x
  // 10, not 32 x 16).
  EXPECT_EQ(filter.mPixels, texture->mBits);
  EXPECT_EQ(texture->mBits[0], 0xFF123456u);
  delete texture;

  EXPECT_EQ(Load("broken.png", TextBytes("not a picture"), TEXTURE_MAIN_MEMORY), nullptr);
  EXPECT_EQ(filter.mCalls, 1) << "no call for a file that did not decode";
}

// A failed load does not use an id. The second good texture follows the first directly, and the
// renderer's next id is one past it.
TEST_F(ImageLoaderTest, EachTextureGetsTheNextIdAndFailuresUseNone) {
  const std::vector<uint8_t> rgba(4 * 4 * 4, 0xFF);
  const Bytes png = EncodeRgbaPng(4, 4, rgba.data());
  KTexture* first = Load("a.png", png, TEXTURE_MAIN_MEMORY);
  EXPECT_EQ(Load("b.png", TextBytes("nothing"), TEXTURE_MAIN_MEMORY), nullptr);
  KTexture* second = Load("a.png", png, TEXTURE_MAIN_MEMORY);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->mTexId, first->mTexId + 1);
  EXPECT_EQ(mRenderer->mNextTextureId, second->mTexId + 1);
  delete first;
  delete second;
}

// Pictures come out of an attached archive through the same reads; the
// decoders pull them in pieces, so the archive's checks on the last piece
// decide whether a picture ciphered with the wrong password loads.
TEST_F(ImageLoaderTest, LoadsFromAnArchiveAndRefusesWrongBytes) {
  mRenderer->mSwizzle = 0;
  const std::vector<uint8_t> rgba(8 * 8 * 4, 0x22);
  const Bytes png = EncodeRgbaPng(8, 8, rgba.data());
  const Bytes jpeg = JpegRgb(8, 8);
  const std::string zip = mFolder.Path() + "/pictures.zip";
  // The entries sit under Res/ with names in a different case from the ones asked for below. A
  // load that succeeds shows that the lookup ignores case.
  ASSERT_TRUE(WriteZip(zip, {{"Res/Pic.PNG", png, 8, "secret"}, {"Res/pic.jpg", jpeg, 0, "secret"}}));
  // The root matches the Res/ prefix of the archive's entries.
  mFiles->SetResourceRoot("Res/");

  ASSERT_TRUE(mFiles->AttachZip(zip, "secret"));
  KTexture* texture = mRenderer->LoadTexture("pic.png", TEXTURE_MAIN_MEMORY);
  ASSERT_NE(texture, nullptr);
  // Every channel of the picture is 0x22.
  EXPECT_EQ(texture->mBits[0], 0x22222222u);
  delete texture;
  texture = mRenderer->LoadTexture("pic.jpg", TEXTURE_MAIN_MEMORY);
  ASSERT_NE(texture, nullptr);
  EXPECT_LE(ChannelDistance(texture->mBits[0], SmoothRgbAt(0, 0)), 12);
  delete texture;

  // Attaching with the wrong password succeeds. Only reading the pictures fails.
  ASSERT_TRUE(mFiles->AttachZip(zip, "wrong"));
  EXPECT_EQ(mRenderer->LoadTexture("pic.png", TEXTURE_MAIN_MEMORY), nullptr);
  EXPECT_EQ(mRenderer->LoadTexture("pic.jpg", TEXTURE_MAIN_MEMORY), nullptr);
  // Detaching leaves later tests reading from the folder only.
  mFiles->DetachZip();
}

}  // namespace
