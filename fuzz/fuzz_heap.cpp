// The heap of the fuzz targets. libFuzzer keeps its own bookkeeping in
// memory from global operator new, which the desktop heap
// (platform/host/heap.cpp) counts against the handheld's 18 MiB: a fuzzing
// run would exhaust that at once. This heap keeps the 18 MiB budget for the
// engine's HeapAlignedAlloc blocks, the ones the loaders size from outside
// data, and leaves operator new to the C++ library. Linked into every fuzz
// target ahead of the platform library, it takes the desktop heap's place.
#include <malloc.h>
#include <stdlib.h>

#include <atomic>

#include "platform/heap.h"

namespace {

std::atomic<std::size_t> gBytesInUse{0};
std::atomic<std::size_t> gHighWater{0};

bool Reserve(std::size_t bytes) {
  std::size_t inUse = gBytesInUse.load(std::memory_order_relaxed);
  do {
    if (inUse > HEAP_BUDGET_BYTES || bytes > HEAP_BUDGET_BYTES - inUse) return false;
  } while (!gBytesInUse.compare_exchange_weak(inUse, inUse + bytes, std::memory_order_relaxed));
  std::size_t high = gHighWater.load(std::memory_order_relaxed);
  while (inUse + bytes > high && !gHighWater.compare_exchange_weak(high, inUse + bytes)) {
  }
  return true;
}

}  // namespace

extern "C" {

void* HeapAlignedAlloc(std::size_t alignment, std::size_t size) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (alignment < 16) alignment = 16;
  if (size == 0) size = 1;
  if (!Reserve(size)) return nullptr;
  void* block = nullptr;
  if (posix_memalign(&block, alignment, size) != 0) {
    gBytesInUse.fetch_sub(size, std::memory_order_relaxed);
    return nullptr;
  }
  // Counted, like the desktop heap, by the size the allocator really gave.
  gBytesInUse.fetch_add(malloc_usable_size(block) - size, std::memory_order_relaxed);
  return block;
}

void HeapFree(void* block) {
  if (!block) return;
  gBytesInUse.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  free(block);
}

std::size_t HeapBytesInUse(void) { return gBytesInUse.load(std::memory_order_relaxed); }

std::size_t HeapHighWater(void) { return gHighWater.load(std::memory_order_relaxed); }

}  // extern "C"
