// Heap blocks on Windows. The C runtime's aligned blocks must be freed by
// another function than its plain ones, and the heap frees without knowing
// which it had: every block carries a small header instead (the start of what
// malloc gave, and the size asked), just below the aligned address.
#include <cstdint>
#include <cstdlib>

#include "platform/host/os/os.h"

namespace {

struct Header {
  void* start;
  std::size_t size;
};

Header* HeaderOf(void* block) { return static_cast<Header*>(block) - 1; }

}  // namespace

namespace host {
namespace os {

void* AllocateBlock(std::size_t size, std::size_t alignment) {
  if (size > SIZE_MAX - alignment - sizeof(Header)) return nullptr;
  void* start = std::malloc(size + alignment + sizeof(Header));
  if (!start) return nullptr;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(start) + sizeof(Header);
  void* block = reinterpret_cast<void*>((first + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1));
  *HeaderOf(block) = Header{start, size};
  return block;
}

std::size_t BlockSize(void* block) { return HeaderOf(block)->size; }

void FreeBlock(void* block) { std::free(HeaderOf(block)->start); }

}  // namespace os
}  // namespace host
