// Real-time clock: a monotonic tick count.
#pragma once

#include "platform/types.h"

extern "C" {
uint32_t sceRtcGetTickResolution(void);  // ticks per second
int sceRtcGetCurrentTick(uint64_t* tick);
}
