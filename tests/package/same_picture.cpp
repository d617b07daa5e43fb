// same_picture GOLDEN ACTUAL: exit status 0 when the two PNG pictures have
// the same size and pixels. On a difference it says how many pixels differ
// and writes golden | actual | difference as ACTUAL.diff.png. With
// WUMBLEZ_REBASELINE=1 in the environment it copies ACTUAL over GOLDEN.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/game/image_compare.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: same_picture GOLDEN ACTUAL\n");
    return 2;
  }
  const std::string goldenPath = argv[1], actualPath = argv[2];
  RgbaImage golden, actual;
  if (!ReadPng(actualPath, &actual)) {
    std::fprintf(stderr, "same_picture: cannot read %s\n", actualPath.c_str());
    return 2;
  }
  const char* rebaseline = std::getenv("WUMBLEZ_REBASELINE");
  if (rebaseline && std::string(rebaseline) == "1") {
    if (!WritePng(goldenPath, actual)) {
      std::fprintf(stderr, "same_picture: cannot write %s\n", goldenPath.c_str());
      return 2;
    }
    std::printf("rebaselined %s\n", goldenPath.c_str());
    return 0;
  }
  if (!ReadPng(goldenPath, &golden)) {
    std::fprintf(stderr, "same_picture: cannot read %s\n", goldenPath.c_str());
    return 2;
  }
  const ImageDifference d = CompareImages(golden, actual);
  if (d.pixels == 0) {
    std::printf("PASS %s\n", actualPath.c_str());
    return 0;
  }
  const std::string diffPath = actualPath + ".diff.png";
  WritePng(diffPath, MakeDiffPicture(golden, actual));
  std::printf("FAIL %s: %d pixels differ from %s (largest channel difference %d); see %s\n",
              actualPath.c_str(), d.pixels, goldenPath.c_str(), d.maxDelta, diffPath.c_str());
  return 1;
}
