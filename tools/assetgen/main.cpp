// assetgen: draws the game's pictures and synthesises its sounds into a
// resource folder. The output depends on nothing but this program, so
// running it again gives the same bytes.
//
//   assetgen --out Res
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/assetgen/pictures.h"
#include "tools/assetgen/sounds.h"

namespace {

const char USAGE[] =
    "Usage: assetgen --out DIR\n"
    "Writes the game's pictures (pspwumble.png, pspbump.png, pspbg.png, psphurt.png)\n"
    "and sounds (weee.wav, die1.wav) into DIR, which must exist.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "assetgen: unknown option %s\n%s", argv[i], USAGE);
      return 2;
    }
  }
  if (out.empty()) {
    std::fputs(USAGE, stderr);
    return 2;
  }

  using namespace assetgen;
  std::string error;
  const struct {
    const char* name;
    Image (*make)();
  } pictures[] = {
      {"pspwumble.png", MakeWumble},
      {"pspbump.png", MakePad},
      {"pspbg.png", MakeBackground},
      {"psphurt.png", MakeHurt},
  };
  for (const auto& p : pictures) {
    if (!WritePng(out + "/" + p.name, p.make(), &error)) {
      std::fprintf(stderr, "assetgen: %s\n", error.c_str());
      return 1;
    }
  }
  if (!WriteWav(out + "/weee.wav", MakeBounce(), &error) ||
      !WriteWav(out + "/die1.wav", MakeLoss(), &error)) {
    std::fprintf(stderr, "assetgen: %s\n", error.c_str());
    return 1;
  }
  std::printf("assetgen: wrote 4 pictures and 2 sounds into %s\n", out.c_str());
  return 0;
}
