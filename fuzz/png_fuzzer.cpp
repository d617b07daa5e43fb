// Any bytes as a PNG resource: LoadTexture returns a texture or null, and
// never reads or writes outside its buffers.
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::LoadPictureBytes(scratch, "picture.png", data, size);
  return 0;
}
