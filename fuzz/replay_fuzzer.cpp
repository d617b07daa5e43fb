// Any bytes as a replay file (--replay): ReplaySource either refuses the file
// with a reason or plays every line it checked, frame after frame and again
// from an earlier frame, never reading past a line or the file.
#include "fuzz/fuzz_harness.h"
#include "host/input_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::Scratch scratch;
  const std::string path = scratch.Write("run.replay", data, size);
  if (path.empty()) return 0;
  ReplaySource replay;
  std::string error;
  if (!replay.Load(path, &error)) return 0;
  SceCtrlData sample;
  const uint64_t frames = replay.FrameCount();
  for (uint64_t frame = 0; frame <= frames && frame < 4096; ++frame) ReplaySource::Input(&sample, frame, &replay);
  ReplaySource::Input(&sample, 0, &replay);
  ReplaySource::Input(&sample, frames, &replay);
  return 0;
}
