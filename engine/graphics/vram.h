// Video memory allocator: best fit over the 2 MiB of video memory in blocks of
// 512 bytes, with merging of free neighbours and a cached largest free run.
// Block n lies at sceGeEdramGetAddr() + n * 512. The renderer's frame buffers
// are the first requests and therefore take the first blocks in order.
// File-level state, main thread only; no heap use.
#pragma once

// Address of at least size bytes (whole blocks), or null when no free run
// fits. A size of 0 is refused (null).
void* VramAlloc(unsigned size);
// Gives back a region from VramAlloc. Null, addresses outside video memory
// and addresses that are not the start of a given-out region are ignored.
void VramFree(void* address);
// Free blocks x 512.
unsigned VramFreeBytes();
// The longest free run x 512 (brought up to date first).
unsigned VramLargestFreeBytes();

// For tests only: forgets every reservation, as if nothing had been asked yet.
// Whoever still holds an address from before must not use it afterwards.
void VramResetForTests();
