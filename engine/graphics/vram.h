// Video memory allocator: best fit over the 2 MiB of video memory in blocks of
// 512 bytes, with merging of free neighbours and a cached largest free run.
// Main thread only.
#pragma once

// Address of at least size bytes (whole blocks), or null when no free run fits.
void* VramAlloc(unsigned size);
// Gives back a region from VramAlloc; anything else is ignored.
void VramFree(void* address);
unsigned VramFreeBytes();
unsigned VramLargestFreeBytes();
