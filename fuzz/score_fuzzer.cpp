// Any bytes as score.bin: the best score read is the leading int that
// stream extraction would find in the file's first bytes, or 0, and reading
// never goes past what was read.
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_harness.h"
#include "game/HighScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  const std::string path = scratch.Write("score.bin", data, size);
  if (path.empty()) return 0;
  const int score = ReadHighScoreFrom(path.c_str());

  // The reference: the standard stream, on as many bytes as the reader
  // looks at (a number running past them is no number).
  constexpr size_t READ_BYTES = 64;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), std::min(size, READ_BYTES)));
  int expected = 0;
  if (!(in >> expected) || (size >= READ_BYTES && in.eof())) expected = 0;
  if (score != expected) std::abort();
  return 0;
}
