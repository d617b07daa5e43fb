// The program's heap: an 18 MiB budget over the C library's allocator.
//
// Every block, whether it comes from HeapAlignedAlloc or from any form of
// global operator new, is counted against the budget by its usable size, so
// a game that runs here fits the handheld's heap. The count is a pair of
// atomics: a block is first reserved (a compare-and-swap that refuses to pass
// the budget), then allocated, then its count is corrected to the size the
// allocator really gave. The nothrow forms of new return null when the budget
// or the allocator is exhausted; the throwing forms call the new handler and
// then throw std::bad_alloc, as the language requires.
#include "platform/heap.h"

#include "platform/host/heap_faults.h"
#include "platform/host/os/os.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> gBytesInUse{0};
std::atomic<std::size_t> gHighWater{0};

constexpr std::size_t MIN_ALIGNMENT = 16;

void RaiseHighWater(std::size_t inUse) {
  std::size_t high = gHighWater.load(std::memory_order_relaxed);
  while (inUse > high &&
         !gHighWater.compare_exchange_weak(high, inUse, std::memory_order_relaxed)) {
  }
}

bool Reserve(std::size_t bytes) {
  std::size_t inUse = gBytesInUse.load(std::memory_order_relaxed);
  do {
    if (inUse > HEAP_BUDGET_BYTES || bytes > HEAP_BUDGET_BYTES - inUse) return false;
  } while (!gBytesInUse.compare_exchange_weak(inUse, inUse + bytes, std::memory_order_relaxed));
  RaiseHighWater(inUse + bytes);
  return true;
}

void Release(std::size_t bytes) { gBytesInUse.fetch_sub(bytes, std::memory_order_relaxed); }

bool IsPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// The fault injection of heap_faults.h, for this thread.
struct FaultPlan {
  unsigned long failAt = 0;  // 0: off
  bool fromThenOn = false;
  unsigned long counted = 0;
  bool injected = false;
};
thread_local FaultPlan tFaults;

bool FailThisOne() {
  if (tFaults.failAt == 0) return false;
  const unsigned long n = ++tFaults.counted;
  const bool fail = n == tFaults.failAt || (tFaults.fromThenOn && n > tFaults.failAt);
  tFaults.injected = tFaults.injected || fail;
  return fail;
}

// Null when the budget or the allocator cannot supply size bytes.
void* Allocate(std::size_t size, std::size_t alignment) {
  if (FailThisOne()) return nullptr;
  if (size == 0) size = 1;
  if (!Reserve(size)) return nullptr;
  void* block = host::os::AllocateBlock(size, alignment < MIN_ALIGNMENT ? MIN_ALIGNMENT : alignment);
  if (!block) {
    Release(size);
    return nullptr;
  }
  const std::size_t usable = host::os::BlockSize(block);
  if (usable > size) {
    const std::size_t inUse =
        gBytesInUse.fetch_add(usable - size, std::memory_order_relaxed) + (usable - size);
    RaiseHighWater(inUse);
  }
  return block;
}

void Deallocate(void* block) {
  if (!block) return;
  Release(host::os::BlockSize(block));
  host::os::FreeBlock(block);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  for (;;) {
    if (void* block = Allocate(size, alignment)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

extern "C" {

void HeapFailAllocation(unsigned long n, bool fromThenOn) {
  if (n == 0) {
    tFaults.failAt = 0;  // the counts stay for the caller to read
  } else {
    tFaults = FaultPlan{n, fromThenOn, 0, false};
  }
}
unsigned long HeapAllocationsCounted(void) { return tFaults.counted; }
bool HeapFailureInjected(void) { return tFaults.injected; }

void* HeapAlignedAlloc(std::size_t alignment, std::size_t size) {
  if (!IsPowerOfTwo(alignment)) return nullptr;
  return Allocate(size, alignment < MIN_ALIGNMENT ? MIN_ALIGNMENT : alignment);
}

void HeapFree(void* block) { Deallocate(block); }

std::size_t HeapBytesInUse(void) { return gBytesInUse.load(std::memory_order_relaxed); }

std::size_t HeapHighWater(void) { return gHighWater.load(std::memory_order_relaxed); }

}  // extern "C"

// Every form of the global allocation functions draws from the same budget.

void* operator new(std::size_t size) { return AllocateOrThrow(size, MIN_ALIGNMENT); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, MIN_ALIGNMENT); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, MIN_ALIGNMENT);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, MIN_ALIGNMENT);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { Deallocate(block); }
void operator delete[](void* block) noexcept { Deallocate(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Deallocate(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Deallocate(block); }
void operator delete(void* block, std::size_t) noexcept { Deallocate(block); }
void operator delete[](void* block, std::size_t) noexcept { Deallocate(block); }
void operator delete(void* block, std::align_val_t) noexcept { Deallocate(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Deallocate(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Deallocate(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Deallocate(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Deallocate(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  Deallocate(block);
}
