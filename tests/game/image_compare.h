// Whole-screen image comparison for golden-frame tests: exact pixel
// equality, and on a difference a picture that shows it (golden, actual and
// the differing pixels side by side) written next to the failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGBA rows
};

bool ReadPng(const std::string& path, RgbaImage* image);
bool WritePng(const std::string& path, const RgbaImage& image);

struct ImageDifference {
  int pixels = 0;    // differing pixels
  int maxDelta = 0;  // largest difference of one channel
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // box around them
};

// Compares colour and alpha; images of different sizes differ in every pixel.
ImageDifference CompareImages(const RgbaImage& golden, const RgbaImage& actual);

// Golden | actual | difference (differing pixels red over a faded golden).
RgbaImage MakeDiffPicture(const RgbaImage& golden, const RgbaImage& actual);
