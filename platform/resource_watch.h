// What the engine needs to see resource files change while a program runs
// (the desktop's --watch): whether watching was asked for, and a stamp of a
// file that changes whenever the file is rewritten. A host without files to
// watch (the handheld, the browser) answers false and 0.
#pragma once

#include <cstdint>

extern "C" {

bool HostWatchResources(void);
// Modification time and size folded into one number; 0 when the file cannot
// be examined.
uint64_t HostFileStamp(const char* path);

}  // extern "C"
