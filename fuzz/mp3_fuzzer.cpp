// Any bytes as MP3 music: the stream's frame walk (resync, info frame, trim)
// and the codec calls on every frame it finds, then the rate conversion and
// the loop, without reading or writing outside the file or the buffers.
#include "fuzz/sound_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::PlayMusicBytes(scratch, "m.mp3", data, size);
  return 0;
}
