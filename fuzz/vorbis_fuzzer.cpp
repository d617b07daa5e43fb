// Any bytes as Ogg Vorbis music (the loader takes a file that starts with
// "OggS" for Ogg): headers, loop comments, decoding, seeking for the loop and
// the rate conversion.
#include "fuzz/sound_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::PlayMusicBytes(scratch, "v.ogg", data, size);
  return 0;
}
