// Bakes a TrueType (or any FreeType-readable) font at one pixel size into a
// bitmap font: a picture of antialiased white glyphs on transparent pixels,
// one pixel apart, and the "[HGEFONT]" description that KBitmapFont reads.
// Same input, same bytes: nothing depends on the time, the machine or order
// of iteration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fontbake {

constexpr const char* DEFAULT_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int MAX_PICTURE_SIZE = 512;  // either side of the glyph picture
constexpr int GLYPH_GAP = 1;           // transparent pixels between glyphs and at the edges

struct Options {
  std::string fontPath = DEFAULT_FONT;
  int pixelSize = 16;  // FreeType pixel size (em height)
  int first = 32;      // byte range baked, inclusive; bytes 128-255 are Latin-1
  int last = 126;
  int pictureWidth = 0;  // power of two 16..512; 0 chooses the smallest texture
  std::string out;       // path without extension: <out>.fnt and <out>.png
  bool help = false;
};

// One byte's glyph: its rectangle in the picture and the pen spaces around it.
struct Glyph {
  int code;
  int x, y, width, height;
  int before, after;
};

struct BakedFont {
  int pictureWidth = 0, pictureHeight = 0;
  std::vector<uint8_t> rgba;  // pictureWidth x pictureHeight, rows top to bottom
  std::vector<Glyph> glyphs;  // by code; bytes the font cannot draw are left out
  int lineHeight = 0;         // every glyph's rectangle height
  int baseline = 0;           // rows from a rectangle's top to the baseline
};

// Reads the command line (without the program name). False with a message
// in *error when it is not usable.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error);
const char* Usage();

// Renders the glyphs and packs them. False with a message when the font
// cannot be read or the glyphs do not fit a MAX_PICTURE_SIZE picture.
bool Bake(const Options& options, BakedFont* font, std::string* error);

// The description naming pictureName, one "Char" line per glyph.
std::string DescribeFont(const BakedFont& font, const std::string& pictureName,
                         const std::string& comment);

// Writes <out>.png and <out>.fnt; false with a message, leaving neither
// behind, when either cannot be written.
bool WriteFont(const BakedFont& font, const Options& options, std::string* error);

// PNG bytes of an 8-bit RGBA picture (fixed settings, no time stamp).
bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height,
               std::vector<uint8_t>* png);

}  // namespace fontbake
