// A private resource folder for font tests: descriptions and pictures are
// written into <temp>/Res/ and the file system reads from there.
#pragma once

#include <gtest/gtest.h>

#include <string>

class FontFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a resource file (name relative to Res/, folders made as needed).
  void WriteResource(const std::string& name, const std::string& bytes);
  // Writes an opaque white RGBA PNG of width x height pixels.
  void WritePicture(const std::string& name, int width, int height);

  std::string mFolder;  // <temp>
};
