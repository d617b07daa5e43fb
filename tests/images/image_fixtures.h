// Small picture files made on the fly with the encoders of libpng, libjpeg
// and giflib, and a temporary resource folder to put them in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A PNG to write. samples holds the channel values of every pixel, row by
// row, channels in file order (grey; grey, alpha; red, green, blue; ...), each
// in the range of bitDepth (palette indices for colour type 3).
struct PngPicture {
  int width = 0;
  int height = 0;
  int colorType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint16_t> samples;
  std::vector<uint8_t> paletteRgb;  // 3 bytes an entry
  std::vector<uint8_t> trnsAlpha;   // palette alpha, one byte an entry
  bool hasTrnsColor = false;        // colour key for grey or RGB pictures
  uint16_t trnsGray = 0, trnsRed = 0, trnsGreen = 0, trnsBlue = 0;
};
Bytes EncodePng(const PngPicture& picture);
// An RGBA picture, 8 bits a sample, 4 bytes a pixel.
Bytes EncodeRgbaPng(int width, int height, const uint8_t* rgba);

// A JPEG to write: components 1 (grey), 3 (RGB) or 4 (CMYK, written with an
// Adobe marker); samples are interleaved, row by row.
struct JpegPicture {
  int width = 0;
  int height = 0;
  int components = 3;
  int quality = 95;
  bool jfif = true;  // write the JFIF marker (CMYK files get it too when set)
  bool progressive = false;
  // > 0: progressive in exactly this many scans, 190 to 379 for colour:
  // the DC of every component, then each AC coefficient of each component on
  // its own, the first ones in two passes of successive approximation.
  int scans = 0;
  std::vector<uint8_t> samples;
};
Bytes EncodeJpeg(const JpegPicture& picture);

// A GIF to write: a logical screen with an optional global table and images,
// each with an optional local table. Tables hold 3 bytes an entry, a power of
// two of entries. Pixel indices are given in picture order; interlaced images
// are written in the four-pass order.
struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparentIndex = -1;  // >= 0: a graphics control extension names it
  std::vector<uint8_t> localTable;
  std::vector<uint8_t> indices;
};
struct GifPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> globalTable;
  std::vector<GifImage> images;
};
Bytes EncodeGif(const GifPicture& picture);

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object dies.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return mPath; }
  // Writes bytes to Path()/name (making folders on the way); returns the path.
  std::string Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::string mPath;
};

Bytes ReadWholeFile(const std::string& path);
