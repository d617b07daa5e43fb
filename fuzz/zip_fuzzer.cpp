// Any bytes as the resource archive: every member opens or fails, and every
// read returns bytes, the end or an error, never touching memory outside its
// buffers, with and without a password.
#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  fuzz::ReadZipBytes(scratch, data, size);
  return 0;
}
