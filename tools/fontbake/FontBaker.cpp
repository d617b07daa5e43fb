/*
 * Bakes one pixel size of a FreeType font into a packed glyph picture and an "[HGEFONT]"
 * description. ParseOptions validates the command line. Bake renders each byte's glyph through
 * RenderGlyphs, fixes one baseline and line height for every cell, and runs the shelf packer Pack
 * at each power-of-two width, keeping the one whose padded texture is smallest. It then writes
 * coverage into alpha over white. WriteFont encodes that picture to PNG in memory through libpng
 * callbacks, writes it beside the text from DescribeFont, and removes both files if either write
 * fails. Glyphs stay in code order throughout, so the k-th rendered glyph matches the k-th placed
 * one.
 */
#include "tools/fontbake/FontBaker.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace fontbake {
namespace {

// Bounds that ParseOptions enforces on --size and, with MAX_PICTURE_SIZE, on --width.
constexpr int MIN_PIXEL_SIZE = 1;
constexpr int MAX_PIXEL_SIZE = 256;
constexpr int MIN_PICTURE_WIDTH = 16;
// "Bitmap=" and the name must fit the reader's 255-character line.
constexpr std::size_t MAX_PICTURE_NAME = 255 - 7;

// A rendered glyph before packing: coverage rows, top to bottom.
struct Rendered {
  // The byte value, 0 to 255, that this glyph was rendered for.
  int code;
  // Bitmap size in pixels; both are 0 for a glyph with nothing to draw.
  int width, rows;
  int left, top;  // bitmap offset from the pen on the baseline (top grows upward)
  int advance;    // whole pixels
  std::vector<uint8_t> coverage;
};

// Accepts decimal with an optional leading minus, or 0x/0X hex. The first-character check rejects
// leading blanks and '+', which strtol would otherwise skip or accept. The whole text must be
// consumed and the value must fit an int.
bool ParseInt(const std::string& text, int* value) {
  const char* s = text.c_str();
  const bool hex = text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (text.empty() || (!hex && !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9')))) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

// Zero and negatives are rejected. A power of two has a single set bit, which n & (n - 1) clears
// to 0.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Smallest power of two not below n: 1 for n ≤ 1, and 128 for 100.
int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Only '/' separates directories; a path without one is returned whole.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies FreeType's 8-bit grey or 1-bit bitmap into top-to-bottom coverage.
bool CopyBitmap(const FT_Bitmap& bitmap, Rendered* glyph) {
  const int width = static_cast<int>(bitmap.width);
  const int rows = static_cast<int>(bitmap.rows);
  glyph->width = width;
  glyph->rows = rows;
  glyph->coverage.assign(static_cast<std::size_t>(width) * rows, 0);
  // An empty bitmap succeeds whatever its pixel mode.
  if (width == 0 || rows == 0) return true;
  // Any other pixel mode makes RenderGlyphs skip the glyph.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
    return false;
  }
  // A negative pitch stores the rows bottom up; the top row is then the last in memory.
  const unsigned char* row = bitmap.buffer;
  // Stepping by the pitch then walks backwards through memory: pitch -4 with 3 rows starts 8 bytes
  // past buffer.
  if (bitmap.pitch < 0) row -= static_cast<std::ptrdiff_t>(bitmap.pitch) * (rows - 1);
  for (int r = 0; r < rows; ++r, row += bitmap.pitch) {
    uint8_t* out = &glyph->coverage[static_cast<std::size_t>(r) * width];
    for (int c = 0; c < width; ++c) {
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Grey levels are scaled to 0..255; with num_grays 256 the divisor is 255 and values pass
        // through unchanged.
        const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
        out[c] = static_cast<uint8_t>(row[c] * 255 / levels);
      } else {
        // Mono rows pack eight pixels per byte, most significant bit first.
        out[c] = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
      }
    }
  }
  return true;
}

// Frees the face before the library on every return path of RenderGlyphs. A member stays null when
// its init fails, so only what was created is freed.
struct FaceDeleter {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FaceDeleter() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

// Opens the font, sets the pixel size and renders every byte from first to last, skipping bytes
// the font lacks or cannot render. It fails only when setup fails or no glyph survives. Ascender
// and descender come back as positive whole pixels rounded up: an ascender of 976 in 26.6 units
// (15.25 px) becomes 16.
bool RenderGlyphs(const Options& options, std::vector<Rendered>* glyphs, int* ascender,
                  int* descender, std::string* error) {
  FaceDeleter ft;
  if (FT_Init_FreeType(&ft.library) != 0) {
    *error = "cannot start FreeType";
    return false;
  }
  if (FT_New_Face(ft.library, options.fontPath.c_str(), 0, &ft.face) != 0) {
    *error = "cannot read the font " + options.fontPath;
    return false;
  }
  // A width of 0 makes FreeType use the height for both.
  if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(options.pixelSize)) != 0) {
    *error = "the font has no size " + std::to_string(options.pixelSize) + " px";
    return false;
  }
  // Size metrics are 26.6 fixed point; round outward so nothing is clipped.
  *ascender = static_cast<int>((ft.face->size->metrics.ascender + 63) >> 6);
  *descender = static_cast<int>((-ft.face->size->metrics.descender + 63) >> 6);

  for (int code = options.first; code <= options.last; ++code) {
    // Bytes are read as Latin-1, whose code points equal the byte values.
    const FT_UInt index = FT_Get_Char_Index(ft.face, static_cast<FT_ULong>(code));
    if (index == 0) continue;
    // FT_LOAD_RENDER leaves a rendered bitmap in the glyph slot.
    if (FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    Rendered glyph;
    glyph.code = code;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // Rounds the 26.6 advance to the nearest pixel, since 32/64 is half a pixel.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (!CopyBitmap(slot->bitmap, &glyph)) continue;
    glyphs->push_back(std::move(glyph));
  }
  if (glyphs->empty()) {
    *error = "the font has no glyph for any byte from " + std::to_string(options.first) +
             " to " + std::to_string(options.last);
    return false;
  }
  return true;
}

// Shelf packing in code order: rows of cells lineHeight high, GLYPH_GAP apart
// and from the edges. Returns the picture height, or 0 when a glyph is wider
// than the picture.
int Pack(const std::vector<Rendered>& rendered, int pictureWidth, int lineHeight,
         std::vector<Glyph>* placed) {
  placed->clear();
  int x = GLYPH_GAP, y = GLYPH_GAP;
  for (const Rendered& r : rendered) {
    // before is the left bearing and after is what remains of the advance past the bitmap: advance
    // 9, left 1 and width 7 give after 1. Every cell is lineHeight high, so all glyphs share one
    // baseline.
    Glyph g{r.code, GLYPH_GAP, GLYPH_GAP, r.width, lineHeight, r.left, r.advance - r.left - r.width};
    if (r.width == 0) {
      // Nothing to draw (a space): the pen just moves by the advance.
      g.before = 0;
      g.after = r.advance;
    } else {
      // A glyph that cannot fit even alone makes this width unusable.
      if (r.width + 2 * GLYPH_GAP > pictureWidth) return 0;
      // Starts a new shelf when the glyph plus its trailing gap would pass the right edge.
      if (x + r.width + GLYPH_GAP > pictureWidth) {
        x = GLYPH_GAP;
        y += lineHeight + GLYPH_GAP;
      }
      g.x = x;
      g.y = y;
      x += r.width + GLYPH_GAP;
    }
    placed->push_back(g);
  }
  // Zero-width glyphs keep x and y at GLYPH_GAP and take no room.
  return y + lineHeight + GLYPH_GAP;
}

// libpng write callback that appends the encoded bytes to the vector EncodePng registered as the
// io pointer.
void WritePng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Nothing to flush: the output stays in memory until WriteFont saves it.
void FlushPng(png_structp) {}

// Fails when the file cannot be opened, when fewer bytes are written, or when closing fails.
bool WriteBytes(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace

const char* Usage() {
  return "Usage: fontbake --out PATH [options]\n"
         "Bakes a TrueType font at one pixel size into a bitmap font for KBitmapFont:\n"
         "PATH.fnt (an \"[HGEFONT]\" description) and PATH.png (antialiased white\n"
         "glyphs on transparent pixels, one pixel apart, at most 512 x 512).\n"
         "\n"
         "  --font FILE   font to bake (default /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)\n"
         "  --size PX     pixel size of the em, 1 to 256 (default 16)\n"
         "  --first CODE  first byte baked, 0 to 255, decimal or 0x hex (default 32)\n"
         "  --last CODE   last byte baked (default 126); bytes 128-255 are Latin-1\n"
         "  --width PX    picture width, a power of two 16 to 512 (default: the one\n"
         "                giving the smallest texture)\n"
         "  --out PATH    output path without extension; its file name may not\n"
         "                contain blanks (the description names the picture by it)\n"
         "  --help        show this text\n"
         "\n"
         "Example: fontbake --size 16 --out Res/font1\n";
}

// Starts from a default Options and reads both "--name value" and "--name=value". A repeated flag
// overwrites the earlier value. Checks run only after every argument is read, so flag order does
// not matter, and --help skips them all.
bool ParseOptions(const std::vector<std::string>& args, Options* options, std::string* error) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool hasValue = false;
    const std::size_t eq = name.find('=');
    // Only arguments beginning with "--" are split at '=', so "-h=x" stays whole and is rejected
    // as unknown.
    if (name.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    const bool known = name == "--font" || name == "--size" || name == "--first" ||
                       name == "--last" || name == "--width" || name == "--out";
    if (!known) {
      *error = "unknown argument '" + args[i] + "'";
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) {
        *error = name + " needs a value";
        return false;
      }
      // The next argument becomes the value even when it begins with "--".
      value = args[++i];
    }
    // Numeric flags point at their field; --font and --out take the text as it is.
    int* number = name == "--size" ? &o.pixelSize
                  : name == "--first" ? &o.first
                  : name == "--last"  ? &o.last
                  : name == "--width" ? &o.pictureWidth
                                      : nullptr;
    if (number && !ParseInt(value, number)) {
      *error = name + " wants a number, not '" + value + "'";
      return false;
    }
    if (name == "--font") o.fontPath = value;
    if (name == "--out") o.out = value;
  }
  if (o.help) {
    *options = o;
    return true;
  }
  if (o.pixelSize < MIN_PIXEL_SIZE || o.pixelSize > MAX_PIXEL_SIZE) {
    *error = "--size must lie between 1 and 256";
    return false;
  }
  if (o.first < 0 || o.first > 255 || o.last < 0 || o.last > 255 || o.first > o.last) {
    *error = "--first and --last must lie between 0 and 255, first not above last";
    return false;
  }
  // A width of 0 lets Bake choose the width.
  if (o.pictureWidth != 0 && (!IsPowerOfTwo(o.pictureWidth) || o.pictureWidth < MIN_PICTURE_WIDTH ||
                              o.pictureWidth > MAX_PICTURE_SIZE)) {
    *error = "--width must be a power of two from 16 to 512";
    return false;
  }
  if (o.out.empty()) {
    *error = "--out is missing";
    return false;
  }
  const std::string picture = BaseName(o.out) + ".png";
  // picture includes the four characters of ".png", so size 4 means an empty base name. The limit
  // of 248 leaves 244 for the name itself.
  if (picture.size() == 4 || picture.size() > MAX_PICTURE_NAME ||
      picture.find_first_of(" \t\r\n\v\f") != std::string::npos) {
    *error = "the file name of --out must be 1 to 244 characters without blanks";
    return false;
  }
  *options = o;
  return true;
}

bool Bake(const Options& options, BakedFont* font, std::string* error) {
  std::vector<Rendered> rendered;
  int ascender = 0, descender = 0;
  if (!RenderGlyphs(options, &rendered, &ascender, &descender, error)) return false;

  // One baseline for every cell, low enough for the tallest glyph and with
  // room below for the deepest.
  int top = ascender, bottom = descender;
  // Glyphs that reach above the ascender or below the descender enlarge the cell: an ascender of
  // 15 with an accent whose top is 17 gives top 17.
  for (const Rendered& r : rendered) {
    // An empty bitmap has no vertical extent.
    if (r.rows == 0) continue;
    top = std::max(top, r.top);
    bottom = std::max(bottom, r.rows - r.top);
  }
  const int lineHeight = top + bottom;
  // Even a single shelf must fit the picture's height.
  if (lineHeight + 2 * GLYPH_GAP > MAX_PICTURE_SIZE) {
    *error = "glyphs are too tall for a 512-pixel picture; use a smaller --size";
    return false;
  }

  // The texture is padded to powers of two, so the width that makes the
  // smallest padded picture wins; among equals the squarer, then the narrower.
  std::vector<Glyph> best, placed;
  int bestWidth = 0, bestHeight = 0;
  long bestArea = 0;
  int bestSide = 0;
  // Widths 16, 32 and so on up to MAX_PICTURE_SIZE are tried; a fixed --width leaves only that
  // one.
  for (int width = MIN_PICTURE_WIDTH; width <= MAX_PICTURE_SIZE; width *= 2) {
    if (options.pictureWidth != 0 && width != options.pictureWidth) continue;
    const int height = Pack(rendered, width, lineHeight, &placed);
    if (height == 0 || height > MAX_PICTURE_SIZE) continue;
    const long area = static_cast<long>(width) * NextPowerOfTwo(height);
    const int side = std::max(width, NextPowerOfTwo(height));
    // Strict comparisons keep the first, narrower width on a full tie. Width 128 with height 180
    // and width 256 with height 90 both cost 32768 with side 256, so 128 stays.
    if (bestWidth == 0 || area < bestArea || (area == bestArea && side < bestSide)) {
      best = placed;
      bestWidth = width;
      bestHeight = height;
      bestArea = area;
      bestSide = side;
    }
  }
  if (bestWidth == 0) {
    *error = "the glyphs do not fit a 512 x 512 picture; use a smaller --size or range";
    return false;
  }

  font->pictureWidth = bestWidth;
  // The stored height is the packed height, not padded to a power of two.
  font->pictureHeight = bestHeight;
  font->lineHeight = lineHeight;
  font->baseline = top;
  font->glyphs = best;
  // White everywhere, coverage in alpha: bilinear sampling at a glyph's edge
  // then fades to transparent white, never to a dark fringe.
  font->rgba.assign(static_cast<std::size_t>(bestWidth) * bestHeight * 4, 255);
  // Alpha starts at 0 everywhere, so only glyph coverage shows.
  for (std::size_t i = 3; i < font->rgba.size(); i += 4) font->rgba[i] = 0;
  for (std::size_t k = 0; k < rendered.size(); ++k) {
    const Rendered& r = rendered[k];
    // Pack keeps the rendered order, so index k pairs a glyph with its placement.
    const Glyph& g = best[k];
    for (int row = 0; row < r.rows; ++row) {
      // Puts the glyph's baseline top rows below the cell's top, the baseline shared by every
      // cell.
      const int y = g.y + top - r.top + row;
      for (int col = 0; col < r.width; ++col) {
        const std::size_t at = (static_cast<std::size_t>(y) * bestWidth + g.x + col) * 4;
        font->rgba[at + 3] = r.coverage[static_cast<std::size_t>(row) * r.width + col];
      }
    }
  }
  return true;
}

std::string DescribeFont(const BakedFont& font, const std::string& pictureName,
                         const std::string& comment) {
  std::string text = "[HGEFONT]\n";
  if (!comment.empty()) text += "; " + comment + "\n";
  text += "Bitmap=" + pictureName + "\n";
  char line[128];
  for (const Glyph& g : font.glyphs) {
    // Printable ASCII is written quoted for readability, every other byte
    // as its hexadecimal code.
    char character[8];
    // For example, 'A' is written as Char="A",… and byte 0xE9 as Char=E9,….
    if (g.code >= 32 && g.code <= 126) {
      std::snprintf(character, sizeof character, "\"%c\"", g.code);
    } else {
      std::snprintf(character, sizeof character, "%02X", g.code);
    }
    // After the character come the position in the picture, the cell size, then the pen offsets
    // before and after the bitmap.
    std::snprintf(line, sizeof line, "Char=%s,%d,%d,%d,%d,%d,%d\n", character, g.x, g.y,
                  g.width, g.height, g.before, g.after);
    text += line;
  }
  return text;
}

bool EncodePng(const std::vector<uint8_t>& rgba, int width, int height,
               std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Row pointers into the caller's buffer; the const_cast is only for libpng's signature.
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(&rgba[static_cast<std::size_t>(y) * width * 4]);
  }
  out->clear();
  // A libpng error jumps back here, destroys the write structs and reports failure; out may then
  // hold a partial encoding.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Output goes through the WritePng callback into out instead of a file.
  png_set_write_fn(png, out, WritePng, FlushPng);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_rows(png, info, rows.data());
  // PNG_TRANSFORM_IDENTITY writes the rows as given.
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteFont(const BakedFont& font, const Options& options, std::string* error) {
  std::vector<uint8_t> png;
  if (!EncodePng(font.rgba, font.pictureWidth, font.pictureHeight, &png)) {
    *error = "cannot encode the picture";
    return false;
  }
  // The description names the picture by its base name only, so the two files belong side by side.
  const std::string pictureName = BaseName(options.out) + ".png";
  const std::string comment = "fontbake " + BaseName(options.fontPath) + " " +
                              std::to_string(options.pixelSize) + " px, bytes " +
                              std::to_string(options.first) + "-" + std::to_string(options.last);
  const std::string description = DescribeFont(font, pictureName, comment);
  const std::string pngPath = options.out + ".png";
  const std::string fntPath = options.out + ".fnt";
  // If either write fails, both files are removed so that no half-written pair is left. errno is
  // read into the message before remove runs.
  if (!WriteBytes(pngPath, png.data(), png.size()) ||
      !WriteBytes(fntPath, description.data(), description.size())) {
    *error = "cannot write " + pngPath + " and " + fntPath + ": " + std::strerror(errno);
    std::remove(pngPath.c_str());
    std::remove(fntPath.c_str());
    return false;
  }
  return true;
}

}  // namespace fontbake
