// glyphbake: writes the single-byte and double-byte glyph files of
// KDoubleByteFont from a TrueType font.
//
//   glyphbake [--face N] [--threshold T] FONT SIZE SINGLE_OUT DOUBLE_OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/glyphbake/glyph_baker.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: glyphbake [--face N] [--threshold T] FONT SIZE SINGLE_OUT DOUBLE_OUT\n"
               "  FONT        a TrueType or OpenType font (a collection with --face)\n"
               "  SIZE        glyph cell size in pixels, 1 to 256\n"
               "  --face N    face of a font collection (default 0)\n"
               "  --threshold T  ink where the anti-aliased coverage reaches T (1-255,\n"
               "              default 100); 0 for hinted monochrome rendering\n");
}

// Only whole decimal text passes: an empty string or trailing characters such as "12px" fail. The
// ±1,000,000 bound keeps the cast to int from overflowing, and BakeGlyphs does the real range
// checks on size and threshold.
bool ParseInt(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -1000000 || v > 1000000) return false;
  *value = int(v);
  return true;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even after a short write, and its result counts too, because buffered bytes may
  // fail only when they are flushed; a failed file may be left partly written.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  GlyphBakeOptions options;
  const char* positional[4] = {};
  int count = 0;
  for (int i = 1; i < argc; i++) {
    // An option name with no value after it, such as a trailing "--face", falls through to the
    // unknown-option branch below.
    if (!std::strcmp(argv[i], "--face") && i + 1 < argc) {
      // The comma operator prints the usage text, since Usage returns nothing, and then returns 2.
      if (!ParseInt(argv[++i], &options.faceIndex)) return Usage(), 2;
    } else if (!std::strcmp(argv[i], "--threshold") && i + 1 < argc) {
      if (!ParseInt(argv[++i], &options.threshold)) return Usage(), 2;
    } else if (!std::strcmp(argv[i], "--help")) {
      Usage();
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      std::fprintf(stderr, "glyphbake: unknown option %s\n", argv[i]);
      return Usage(), 2;
    } else if (count < 4) {
      positional[count++] = argv[i];
    } else {
      return Usage(), 2;
    }
  }
  if (count != 4 || !ParseInt(positional[1], &options.size)) return Usage(), 2;
  options.fontPath = positional[0];

  GlyphBakeResult result;
  std::string error;
  if (!BakeGlyphs(options, &result, &error)) {
    std::fprintf(stderr, "glyphbake: %s\n", error.c_str());
    return 1;
  }
  // When the second write fails, the single-byte file already written stays behind.
  if (!WriteFile(positional[2], result.singleByte) || !WriteFile(positional[3], result.doubleByte)) {
    std::fprintf(stderr, "glyphbake: cannot write the glyph files\n");
    return 1;
  }
  std::printf("glyphbake: size %d, %d single-byte and %d double-byte glyphs with ink\n",
              options.size, result.singleByteGlyphs, result.doubleByteGlyphs);
  return 0;
}
