// The program's heap. On the handheld it is one block of 18 MiB reserved at
// start-up; an allocation that does not fit in what is left fails with null.
// Global operator new draws from the same budget, so engine code makes objects
// with new (std::nothrow) and tests the result where a failure matters.
#pragma once

#include <cstddef>

constexpr std::size_t HEAP_BUDGET_BYTES = 18432u * 1024u;

extern "C" {
// A block of size bytes aligned to alignment (a power of two, at least 16),
// or null when the heap cannot supply it.
void* HeapAlignedAlloc(std::size_t alignment, std::size_t size);
void HeapFree(void* block);
std::size_t HeapBytesInUse(void);
std::size_t HeapHighWater(void);  // most bytes in use at any moment so far
}
