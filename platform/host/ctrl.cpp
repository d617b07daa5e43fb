// The controller: each sample comes from the input source the desktop program
// chose (keyboard and gamepad, a replay file, the autopilot), asked with the
// index of the frame being played. Without a source the controller is idle:
// no buttons, the stick in its centre.
#include <atomic>

#include "platform/ctrl.h"
#include "platform/host/host.h"
#include "platform/host/host_control.h"

namespace {

constexpr int ERROR_ILLEGAL_ARGUMENT = static_cast<int>(0x800200D2);
constexpr uint8_t STICK_CENTRE = 128;

std::atomic<int> gSamplingCycle{0};
std::atomic<int> gSamplingMode{PSP_CTRL_MODE_DIGITAL};

}  // namespace

extern "C" {

int sceCtrlSetSamplingCycle(int cycle) {
  if (cycle < 0) return ERROR_ILLEGAL_ARGUMENT;
  return gSamplingCycle.exchange(cycle);
}

int sceCtrlSetSamplingMode(int mode) {
  if (mode != PSP_CTRL_MODE_DIGITAL && mode != PSP_CTRL_MODE_ANALOG) return ERROR_ILLEGAL_ARGUMENT;
  return gSamplingMode.exchange(mode);
}

int sceCtrlPeekBufferPositive(SceCtrlData* pad, int count) {
  if (!pad || count < 1) return ERROR_ILLEGAL_ARGUMENT;
  SceCtrlData sample{};
  sample.Lx = STICK_CENTRE;
  sample.Ly = STICK_CENTRE;
  void* context = nullptr;
  if (HostInputFn source = HostGetInputSource(&context)) source(&sample, HostFramesShown(), context);
  sample.TimeStamp = static_cast<uint32_t>(HostClockMicros());
  if (gSamplingMode.load() != PSP_CTRL_MODE_ANALOG) {
    // Digital mode leaves the stick bytes at their centre.
    sample.Lx = STICK_CENTRE;
    sample.Ly = STICK_CENTRE;
  }
  // Only the newest sample is kept, so every entry asked for receives it.
  for (int i = 0; i < count; ++i) pad[i] = sample;
  return count;
}

}  // extern "C"
