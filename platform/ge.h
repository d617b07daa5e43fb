// The graphics processor's own memory (2 MiB of video memory).
#pragma once

#include "platform/types.h"

extern "C" {
void* sceGeEdramGetAddr(void);      // start of video memory
unsigned int sceGeEdramGetSize(void);  // 0x200000
}
