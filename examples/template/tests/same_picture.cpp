// same_picture GOLDEN ACTUAL: status 0 when both PNG files hold the same
// pixels; otherwise 1, with the count of differing pixels and ACTUAL.diff.png
// showing them in red over the golden picture.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Picture {
  png_image info{};
  std::vector<png_byte> rgba;
};

// Uses libpng's simplified two-step read. The format is forced to 8-bit RGBA after the header is
// read, so both files compare byte for byte whatever their stored format. A row stride of 0 means
// tightly packed rows.
bool Read(const char* path, Picture* picture) {
  picture->info.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&picture->info, path)) return false;
  picture->info.format = PNG_FORMAT_RGBA;
  picture->rgba.resize(PNG_IMAGE_SIZE(picture->info));
  return png_image_finish_read(&picture->info, nullptr, picture->rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same_picture GOLDEN ACTUAL\n");
    // Status 2 covers usage and unreadable files, which keeps them apart from a real picture
    // mismatch (1).
    return 2;
  }
  Picture golden, actual;
  if (!Read(argv[1], &golden) || !Read(argv[2], &actual)) {
    std::fprintf(stderr, "same_picture: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  if (golden.info.width != actual.info.width || golden.info.height != actual.info.height) {
    std::fprintf(stderr, "FAIL: %s is %ux%u, %s is %ux%u\n", argv[1], golden.info.width,
                 golden.info.height, argv[2], actual.info.width, actual.info.height);
    // Differing sizes fail at once, and no diff image is written.
    return 1;
  }
  // The diff starts as the golden picture. Matching pixels are darkened to a third (240 becomes
  // 80) with alpha kept, and differing ones become opaque red.
  std::vector<png_byte> diff = golden.rgba;
  int differing = 0;
  for (size_t i = 0; i < diff.size(); i += 4) {
    bool same = true;
    for (int c = 0; c < 4; ++c) same = same && golden.rgba[i + c] == actual.rgba[i + c];
    if (same) {
      for (int c = 0; c < 3; ++c) diff[i + c] = static_cast<png_byte>(diff[i + c] / 3);
    } else {
      ++differing;
      diff[i] = 255, diff[i + 1] = 0, diff[i + 2] = 0, diff[i + 3] = 255;
    }
  }
  if (differing == 0) {
    std::printf("PASS %s\n", argv[2]);
    return 0;
  }
  const std::string diffPath = std::string(argv[2]) + ".diff.png";
  // Golden's header describes the diff too: same size and RGBA format, so the buffer layout
  // matches it.
  png_image_write_to_file(&golden.info, diffPath.c_str(), 0, diff.data(), 0, nullptr);
  std::printf("FAIL %s: %d pixels differ from %s; see %s\n", argv[2], differing, argv[1], diffPath.c_str());
  return 1;
}
