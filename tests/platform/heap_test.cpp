// The heap budget: every allocation form draws from the same 18 MiB and
// fails as the handheld's heap would when it does not fit.
#include <atomic>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/debug_screen.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/host/host_control.h"
#include "platform/io.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace {

// The subtraction is unsigned, so it relies on the bytes in use never exceeding the budget.
std::size_t Remaining() { return HEAP_BUDGET_BYTES - HeapBytesInUse(); }

TEST(Heap, AlignedBlocksAreAlignedAndCounted) {
  struct Case {
    std::size_t alignment, size;
  };
  // Alignments below 16 are raised to 16; 4096 with size 5000 needs more than one alignment unit.
  const Case cases[] = {{16, 1}, {16, 100}, {32, 64}, {64, 1000}, {4096, 5000}, {1, 10}, {8, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " size " << c.size);
    const std::size_t before = HeapBytesInUse();
    void* block = HeapAlignedAlloc(c.alignment, c.size);
    ASSERT_NE(block, nullptr);
    // Alignment 1 or 8 still yields a 16-aligned block.
    const std::size_t effective = c.alignment < 16 ? 16 : c.alignment;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % effective, 0u);
    // At least, not exactly: the count may include rounding or bookkeeping beyond the size asked
    // for.
    EXPECT_GE(HeapBytesInUse(), before + c.size);
    HeapFree(block);
    // Freeing puts the count back exactly where it was.
    EXPECT_EQ(HeapBytesInUse(), before);
  }
}

TEST(Heap, AlignmentThatIsNotAPowerOfTwoIsRefused) {
  EXPECT_EQ(HeapAlignedAlloc(24, 64), nullptr);
  EXPECT_EQ(HeapAlignedAlloc(0, 64), nullptr);
}

TEST(Heap, FreeingNullDoesNothing) {
  const std::size_t before = HeapBytesInUse();
  HeapFree(nullptr);
  EXPECT_EQ(HeapBytesInUse(), before);
}

TEST(Heap, EveryFormFailsPastTheBudgetWithoutCountingIt) {
  // One byte more than the budget leaves, so every form below must fail.
  const std::size_t tooBig = Remaining() + 1;
  const std::size_t before = HeapBytesInUse();

  EXPECT_EQ(HeapAlignedAlloc(16, tooBig), nullptr);
  // The nothrow forms return null, while the plain forms below throw bad_alloc, for both single
  // objects and arrays, aligned and not.
  EXPECT_EQ(operator new(tooBig, std::nothrow), nullptr);
  EXPECT_EQ(operator new[](tooBig, std::nothrow), nullptr);
  EXPECT_EQ(operator new(tooBig, std::align_val_t{64}, std::nothrow), nullptr);
  EXPECT_EQ(operator new[](tooBig, std::align_val_t{64}, std::nothrow), nullptr);
  EXPECT_EQ(new (std::nothrow) char[tooBig], nullptr);
  EXPECT_THROW(static_cast<void>(operator new(tooBig)), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(operator new[](tooBig)), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(operator new(tooBig, std::align_val_t{64})), std::bad_alloc);
  EXPECT_THROW(static_cast<void>(operator new[](tooBig, std::align_val_t{64})), std::bad_alloc);
  // Sizes near the top of the address space must not wrap the count.
  volatile std::size_t huge = SIZE_MAX - 8;
  // Adding any header or rounding to SIZE_MAX - 8 would overflow size_t; the request must fail
  // instead of wrapping round to a small size. The volatile value keeps the size from being known
  // at compile time.
  EXPECT_EQ(operator new(huge, std::nothrow), nullptr);

  // None of the failed attempts changed the count.
  EXPECT_EQ(HeapBytesInUse(), before);
}

TEST(Heap, TheWholeRemainingBudgetCanBeHadButNoMore) {
  // What is left, less the allocator's rounding of the block.
  const std::size_t size = Remaining() - 64;
  void* big = HeapAlignedAlloc(16, size);
  ASSERT_NE(big, nullptr);
  // With the big block held, not even 4096 bytes fit, whether asked for directly or through new.
  EXPECT_EQ(HeapAlignedAlloc(16, 4096), nullptr);
  EXPECT_EQ(new (std::nothrow) int[1024], nullptr);
  HeapFree(big);
  // Once it is freed, the same request succeeds.
  void* small = HeapAlignedAlloc(16, 4096);
  EXPECT_NE(small, nullptr);
  HeapFree(small);
}

TEST(Heap, HighWaterKeepsThePeak) {
  const std::size_t before = HeapBytesInUse();
  void* block = HeapAlignedAlloc(16, 3 * 1024 * 1024);
  ASSERT_NE(block, nullptr);
  const std::size_t peak = HeapBytesInUse();
  HeapFree(block);
  EXPECT_EQ(HeapBytesInUse(), before);
  // The high-water mark keeps at least the peak even after the block is freed.
  EXPECT_GE(HeapHighWater(), peak);
}

// Four threads allocate and free at once; if concurrent updates lost any change, the count would
// not return to its start value.
TEST(Heap, ConcurrentAllocationsBalance) {
  const std::size_t before = HeapBytesInUse();
  {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<void*> blocks;
      for (int i = 0; i < 2000; ++i) {
        // Odd steps use the aligned form with sizes 16 to 318, even steps operator new with 24 to
        // 223; both are released through HeapFree.
        blocks.push_back(i % 2 ? HeapAlignedAlloc(64, 16 + i % 300 + t)
                               : operator new(24 + i % 200, std::nothrow));
        // Keeps at most 50 live blocks per thread, freeing the oldest first.
        if (blocks.size() > 50) {
          HeapFree(blocks.front());
          blocks.erase(blocks.begin());
        }
      }
      for (void* block : blocks) HeapFree(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(HeapBytesInUse(), before);
}

// Atomic because the thread sets it while the test polls it.
std::atomic<bool> gThreadRan{false};
int MarkRan(SceSize, void*) {
  gThreadRan = true;
  return 0;
}
int Ignore(int, int, void*) { return 0; }

// On the handheld the system's own state is not in the program's heap; here
// neither: using the services leaves the heap's count as it was.
TEST(Heap, SystemServicesKeepTheirStateOutOfTheHeap) {
  std::vector<uint32_t> frame(512 * 272);
  // A presenter is installed so that setting the frame buffer also goes through presenting.
  HostSetPresenter([](void*) {}, nullptr);
  const std::size_t before = HeapBytesInUse();

  const SceUID file = sceIoOpen("heap_test_file.txt", PSP_O_WRONLY | PSP_O_CREAT, 0644);
  ASSERT_GT(file, 0);
  sceIoClose(file);

  sceDisplaySetFrameBuf(frame.data(), 512, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  pspDebugScreenInit();
  pspDebugScreenPrintData("text", 4);

  const SceUID thread = sceKernelCreateThread("heap_probe_thread", &MarkRan, 32, 0x1000, 0, nullptr);
  // Two characters, an embedded null and the terminator: 4 bytes.
  char arguments[] = "a\0b";
  ASSERT_EQ(sceKernelStartThread(thread, sizeof arguments, arguments), 0);
  while (!gThreadRan) sceKernelDelayThread(100);
  sceKernelRegisterExitCallback(sceKernelCreateCallback("Exit Callback", &Ignore, nullptr));
  scePowerRegisterCallback(0, sceKernelCreateCallback("Power Callback", &Ignore, nullptr));

  // Files, display, debug screen, a thread and two callbacks together leave the count unchanged.
  EXPECT_EQ(HeapBytesInUse(), before);
}

}  // namespace
