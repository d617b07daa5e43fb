// Controller: buttons and the analog stick, sampled once per vertical blank.
#pragma once

#include "platform/types.h"

enum PspCtrlButtons : unsigned {
  PSP_CTRL_SELECT = 0x000001,
  PSP_CTRL_START = 0x000008,
  PSP_CTRL_UP = 0x000010,
  PSP_CTRL_RIGHT = 0x000020,
  PSP_CTRL_DOWN = 0x000040,
  PSP_CTRL_LEFT = 0x000080,
  PSP_CTRL_LTRIGGER = 0x000100,
  PSP_CTRL_RTRIGGER = 0x000200,
  PSP_CTRL_TRIANGLE = 0x001000,
  PSP_CTRL_CIRCLE = 0x002000,
  PSP_CTRL_CROSS = 0x004000,
  PSP_CTRL_SQUARE = 0x008000,
};

enum {
  PSP_CTRL_MODE_DIGITAL = 0,
  PSP_CTRL_MODE_ANALOG = 1,
};

// One controller sample. Stick bytes run 0 to 255 with the centre near 128.
struct SceCtrlData {
  uint32_t TimeStamp;
  uint32_t Buttons;  // a set bit is a held button
  uint8_t Lx;
  uint8_t Ly;
  uint8_t Rsrv[6];
};
static_assert(sizeof(SceCtrlData) == 16, "controller sample layout");

extern "C" {
int sceCtrlSetSamplingCycle(int cycle);  // 0: one sample per vertical blank
int sceCtrlSetSamplingMode(int mode);
// Copies the newest sample into pad (count 1) without waiting; returns the
// number of samples copied.
int sceCtrlPeekBufferPositive(SceCtrlData* pad, int count);
}
