// fontbake: TrueType font -> "[HGEFONT]" description + PNG glyph picture.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fontbake/FontBaker.h"

int main(int argc, char** argv) {
  fontbake::Options options;
  std::string error;
  // Exit status 2 marks an unusable command line and adds a hint to run --help; status 1 below
  // marks a font that could not be baked or written.
  if (!fontbake::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    std::fprintf(stderr, "fontbake: %s\nTry 'fontbake --help'.\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(fontbake::Usage(), stdout);
    return 0;
  }
  fontbake::BakedFont font;
  // WriteFont runs only after Bake succeeds, and both fill the same error string, so the message
  // printed comes from whichever step failed.
  if (!fontbake::Bake(options, &font, &error) || !fontbake::WriteFont(font, options, &error)) {
    std::fprintf(stderr, "fontbake: %s\n", error.c_str());
    return 1;
  }
  std::printf("wrote %s.fnt and %s.png: %d glyphs, %d x %d picture, line height %d\n",
              options.out.c_str(), options.out.c_str(), static_cast<int>(font.glyphs.size()),
              font.pictureWidth, font.pictureHeight, font.lineHeight);
  return 0;
}
