// Module information and the module entry: how the system starts a program.
#pragma once

#include "platform/types.h"

struct SceModuleInfo {
  uint16_t attribute;  // 0: user mode
  uint8_t version[2];  // minor, major
  char name[28];       // zero-filled
};

extern "C" {
// The module's information record, defined by the module.
extern const SceModuleInfo module_info;
// The module's start entry, called by the system with the start-argument
// block (NUL-terminated strings one after another, the first the program path).
int module_start(SceSize argSize, void* argp);
}
