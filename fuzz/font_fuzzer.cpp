// Feeds arbitrary bytes to KBitmapFont as a font description. The description
// is written into a private resource folder beside a small real picture
// ("a.png"), so inputs that name it get through to their "Char" lines after
// the picture has loaded; every font is then measured over all byte values.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <png.h>
#include <sys/stat.h>

#include "engine/files/KFileSystem.h"
#include "engine/text/KBitmapFont.h"

namespace {

std::string gFontPath;

bool WritePicture(const std::string& path) {
  // 8 x 4 white glyph picture with a transparent left half.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 8;
  image.height = 4;
  image.format = PNG_FORMAT_RGBA;
  uint8_t pixels[8 * 4 * 4];
  for (int i = 0; i < 8 * 4; ++i) {
    pixels[i * 4 + 0] = pixels[i * 4 + 1] = pixels[i * 4 + 2] = 255;
    pixels[i * 4 + 3] = (i % 8) < 4 ? 0 : 255;
  }
  return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
}

bool SetUp() {
  char folder[] = "/tmp/font_fuzzer.XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  const std::string res = std::string(folder) + "/Res/";
  if (mkdir(res.c_str(), 0700) != 0 || mkdir((res + "sub").c_str(), 0700) != 0) std::abort();
  if (!WritePicture(res + "a.png") || !WritePicture(res + "sub/a.png")) std::abort();
  KFileSystem::GetInstance()->SetResourceRoot(res);
  gFontPath = res + "sub/f.fnt";
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  std::FILE* file = std::fopen(gFontPath.c_str(), "wb");
  if (!file) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  KBitmapFont font("sub/f.fnt");
  char text[257];
  for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(i == 0 ? '\n' : i);
  text[256] = '\0';
  font.SetTracking(1.0f);
  volatile float width = font.GetStringWidth(text);
  (void)width;
  font.SetColor(0xFF00FF00u);
  return 0;
}
