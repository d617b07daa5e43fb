// Display: the vertical blank (60 Hz) and the frame buffer that is shown.
#pragma once

#include "platform/types.h"

enum {
  PSP_DISPLAY_PIXEL_FORMAT_565 = 0,
  PSP_DISPLAY_PIXEL_FORMAT_5551 = 1,
  PSP_DISPLAY_PIXEL_FORMAT_4444 = 2,
  PSP_DISPLAY_PIXEL_FORMAT_8888 = 3,
};

enum {
  PSP_DISPLAY_SETBUF_IMMEDIATE = 0,
  PSP_DISPLAY_SETBUF_NEXTFRAME = 1,
};

extern "C" {
int sceDisplayWaitVblankStart(void);
// Shows the buffer at topaddr (stride in pixels, format 0 to 3) from the next
// vertical blank on.
int sceDisplaySetFrameBuf(void* topaddr, int bufferWidth, int pixelFormat, int sync);
// The buffer shown now, its stride in pixels and its pixel format.
int sceDisplayGetFrameBuf(void** topaddr, int* bufferWidth, int* pixelFormat, int sync);
}
