// Any bytes as a WAV effect: LoadSample gives a sample or an empty one, and
// loading, converting and playing it never read or write outside their
// buffers.
#include "fuzz/sound_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::PlaySampleBytes(scratch, data, size);
  return 0;
}
