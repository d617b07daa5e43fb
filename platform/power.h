// Power events: the power switch, suspend and resume.
#pragma once

#include "platform/types.h"

enum {
  PSP_POWER_CB_POWER_SWITCH = 0x80000000,
  PSP_POWER_CB_SUSPENDING = 0x00080000,
  PSP_POWER_CB_RESUME_COMPLETE = 0x00040000,
};

extern "C" {
// The callback is called with arg1 unused and arg2 the power-event bits.
int scePowerRegisterCallback(int slot, SceUID cbid);
}
