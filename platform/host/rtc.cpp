// The real-time clock: microsecond ticks of the host clock (virtual in
// headless mode, the monotonic clock in a window).
#include "platform/host/host.h"
#include "platform/rtc.h"

namespace {
constexpr int ERROR_ILLEGAL_ADDRESS = static_cast<int>(0x800200D3);
}

extern "C" {

uint32_t sceRtcGetTickResolution(void) { return 1000000u; }

int sceRtcGetCurrentTick(uint64_t* tick) {
  if (!tick) return ERROR_ILLEGAL_ADDRESS;
  *tick = HostClockMicros();
  return 0;
}

}  // extern "C"
