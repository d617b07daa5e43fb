// File access with the system's return conventions: a descriptor above 0 on
// success, 0 or a negative code on failure.
#pragma once

#include "platform/types.h"

enum {
  PSP_O_RDONLY = 0x0001,
  PSP_O_WRONLY = 0x0002,
  PSP_O_RDWR = 0x0003,
  PSP_O_APPEND = 0x0100,
  PSP_O_CREAT = 0x0200,
  PSP_O_TRUNC = 0x0400,
};

enum {
  PSP_SEEK_SET = 0,
  PSP_SEEK_CUR = 1,
  PSP_SEEK_END = 2,
};

extern "C" {
SceUID sceIoOpen(const char* path, int flags, SceMode mode);
SceOff sceIoLseek(SceUID fd, SceOff offset, int whence);
int sceIoRead(SceUID fd, void* data, SceSize size);
int sceIoWrite(SceUID fd, const void* data, SceSize size);
int sceIoClose(SceUID fd);
// Makes path the folder relative paths start from; 0 or a negative code.
int sceIoChdir(const char* path);
}
