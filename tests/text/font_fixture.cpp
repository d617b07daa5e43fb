/*
 * Gives each font test its own empty resource folder. SetUp makes a unique temporary folder with a
 * Res subfolder and points the shared KFileSystem resource root at it. The two writers place raw
 * bytes or a generated PNG below that root. TearDown puts the root back to Res/ and deletes the
 * folder, so the writers only work between the two.
 */
#include "tests/text/font_fixture.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/files/KFileSystem.h"

void FontFixture::SetUp() {
  char folder[] = "/tmp/font_test.XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so folder must be a writable array, not a literal
  // pointer.
  ASSERT_NE(mkdtemp(folder), nullptr);
  mFolder = folder;
  std::filesystem::create_directories(mFolder + "/Res");
  KFileSystem::GetInstance()->SetResourceRoot(mFolder + "/Res/");
}

void FontFixture::TearDown() {
  KFileSystem::GetInstance()->SetResourceRoot("Res/");
  std::error_code ignored;
  std::filesystem::remove_all(mFolder, ignored);
}

// A failed ASSERT here returns only from this helper, not from the calling test.
void FontFixture::WriteResource(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path = mFolder + "/Res/" + name;
  std::filesystem::create_directories(path.parent_path());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
}

void FontFixture::WritePicture(const std::string& name, int width, int height) {
  const std::filesystem::path path = mFolder + "/Res/" + name;
  std::filesystem::create_directories(path.parent_path());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // Every byte is 255, so each RGBA pixel is opaque white; a 2 x 3 picture gets 24 bytes.
  const std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height * 4, 255);
  ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0)
      << path;
}
