// Any bytes as a controls file: Controls::Apply takes what it can, reports
// the rest line by line, and never reads outside the text or writes outside
// its tables, whatever the names, sections and lengths.
#include <string>
#include <vector>

#include "host/controls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Controls controls;
  std::vector<std::string> problems;
  controls.Apply(std::string(reinterpret_cast<const char*>(data), size), &problems);
  // Every table entry is read, so a write out of place shows.
  volatile uint32_t sum = 0;
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key)
    sum = sum + controls.ForKey(static_cast<SDL_Scancode>(key)).buttons;
  for (int input = -1; input <= PAD_INPUTS; ++input) sum = sum + controls.ForPad(input).directions;
  return 0;
}
