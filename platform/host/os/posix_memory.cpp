// Heap blocks on POSIX systems: the C library's allocator, which says how
// much a block really holds.
#include <malloc.h>
#include <stdlib.h>

#include "platform/host/os/os.h"

namespace host {
namespace os {

void* AllocateBlock(std::size_t size, std::size_t alignment) {
  // glibc's malloc returns 16-byte aligned blocks on every 64-bit target.
  if (alignment <= 16) return std::malloc(size);
  void* block = nullptr;
  return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
}

std::size_t BlockSize(void* block) { return malloc_usable_size(block); }

void FreeBlock(void* block) { std::free(block); }

}  // namespace os
}  // namespace host
