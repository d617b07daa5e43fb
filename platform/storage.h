// The player's saved data: a few named blobs that outlive the program (a
// high score, settings). Each host keeps them where its users expect: the
// desktop in a file per name in the program's data folder, the browser in
// the page's storage. The engine reaches them through KSaveData.
//
// Names are checked by the caller (KSaveData): 1 to 32 letters, digits, '-',
// '_' and '.', not starting with '.'.
#pragma once

#include <cstddef>

extern "C" {

// Replaces the blob called name with size bytes; the old blob stays whole
// when the write fails. False on failure, with one line on standard error
// naming what could not be written and why.
bool HostStorageWrite(const char* name, const void* data, std::size_t size);

// Reads the blob called name into buffer (at most capacity bytes): its size
// in bytes (the blob is larger than capacity when this exceeds it; only
// capacity bytes are then written), or -1 when there is none or it cannot be
// read (the latter said on standard error).
long HostStorageRead(const char* name, void* buffer, std::size_t capacity);

}  // extern "C"
