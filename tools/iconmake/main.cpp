// iconmake: a Windows icon (.ico) from a picture of the game's art.
//
//   iconmake PICTURE.png ICON.ico
//
// The icon holds the picture at 16, 24, 32, 48, 64 and 256 pixels square,
// each a PNG inside the .ico (the form Windows has read since Vista). The
// picture is scaled by a whole number where it fits (pixel art stays sharp)
// and by the nearest texel where it must shrink, centred on a transparent
// square.
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

bool ReadPicture(const char* path, Picture* picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  picture->width = image.width;
  picture->height = image.height;
  picture->rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
}

Picture Square(const Picture& in, unsigned size) {
  Picture out;
  out.width = out.height = size;
  out.rgba.assign(size * size * 4, 0);
  const unsigned longest = in.width > in.height ? in.width : in.height;
  // Whole-number scale when the picture fits at least once, else a fraction.
  const double scale = longest <= size ? static_cast<double>(size / longest) : static_cast<double>(size) / longest;
  const unsigned w = static_cast<unsigned>(in.width * scale), h = static_cast<unsigned>(in.height * scale);
  const unsigned left = (size - w) / 2, top = (size - h) / 2;
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      const unsigned sx = static_cast<unsigned>((x + 0.5) / scale), sy = static_cast<unsigned>((y + 0.5) / scale);
      std::memcpy(&out.rgba[((top + y) * size + left + x) * 4], &in.rgba[(sy * in.width + sx) * 4], 4);
    }
  }
  return out;
}

bool EncodePng(const Picture& picture, std::vector<uint8_t>* bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr)) return false;
  bytes->resize(size);
  return png_image_write_to_memory(&image, bytes->data(), &size, 0, picture.rgba.data(), 0, nullptr) != 0;
}

void Put16(std::vector<uint8_t>* out, unsigned v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>* out, unsigned v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: iconmake PICTURE.png ICON.ico\n");
    return 2;
  }
  Picture picture;
  if (!ReadPicture(argv[1], &picture) || picture.width == 0 || picture.height == 0) {
    std::fprintf(stderr, "iconmake: cannot read %s\n", argv[1]);
    return 2;
  }
  const unsigned sizes[] = {16, 24, 32, 48, 64, 256};
  std::vector<std::vector<uint8_t>> images;
  for (unsigned size : sizes) {
    images.emplace_back();
    if (!EncodePng(Square(picture, size), &images.back())) {
      std::fprintf(stderr, "iconmake: cannot encode the %u-pixel image\n", size);
      return 2;
    }
  }
  // ICONDIR, one ICONDIRENTRY per image, then the images.
  std::vector<uint8_t> ico;
  Put16(&ico, 0);
  Put16(&ico, 1);  // an icon
  Put16(&ico, static_cast<unsigned>(images.size()));
  unsigned offset = 6 + 16 * static_cast<unsigned>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    ico.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));  // 256 is written as 0
    ico.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));
    ico.push_back(0);  // no palette
    ico.push_back(0);
    Put16(&ico, 1);   // colour planes
    Put16(&ico, 32);  // bits per pixel
    Put32(&ico, static_cast<unsigned>(images[i].size()));
    Put32(&ico, offset);
    offset += static_cast<unsigned>(images[i].size());
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  std::FILE* file = std::fopen(argv[2], "wb");
  const bool written = file && std::fwrite(ico.data(), 1, ico.size(), file) == ico.size();
  if (!file || std::fclose(file) != 0 || !written) {
    std::fprintf(stderr, "iconmake: cannot write %s\n", argv[2]);
    return 2;
  }
  return 0;
}
