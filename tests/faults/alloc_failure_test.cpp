// Every loader of the engine survives running out of memory at any point: for
// each allocation n a load makes, the load is run with the nth allocation
// failing (once, and from n on). It must return its failure value or succeed
// holding exactly what a load with memory to spare holds, throw nothing, give back every block it took (the heap's count, and
// LeakSanitizer in the sanitizer build for what libraries take with malloc),
// and the engine must load normally afterwards.
//
// A loader joins with one row in LoaderCases() (loader_cases.cpp).
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/vram.h"
#include "platform/heap.h"
#include "platform/host/heap_faults.h"
#include "tests/faults/loader_cases.h"

namespace {

// Room for the description of what a load holds (its pixels, glyphs, bytes).
constexpr size_t HELD_BYTES = 1 << 20;

class AllocationFailureTest : public ::testing::TestWithParam<LoaderCase> {
 protected:
  void SetUp() override {
    KRenderer::GetInstance();
    KFileSystem::GetInstance()->SetResourceRoot(GetParam().folderRoot ? ResourceFolder() : "Res/");
  }
  void TearDown() override { KFileSystem::GetInstance()->SetResourceRoot("Res/"); }

  // Runs the load with the plan armed; false (with a failure added) when it
  // threw.
  static bool RunArmed(const LoaderCase& c, unsigned long failAt, bool fromThenOn, bool* loaded, std::string* held) {
    HeapFailAllocation(failAt, fromThenOn);
    bool threw = false;
    try {
      *loaded = c.load(held);
    } catch (...) {
      threw = true;
    }
    HeapFailAllocation(0, false);
    return !threw;
  }
};

TEST_P(AllocationFailureTest, EveryFailedAllocationFailsTheLoadCleanly) {
  const LoaderCase& c = GetParam();
  bool loaded = false;
  // A first load warms up what lives for good (singletons, library state).
  std::string clean;
  clean.reserve(HELD_BYTES);
  ASSERT_TRUE(c.load(&clean)) << "the load must work with memory to spare";
  ASSERT_FALSE(clean.empty());
  const unsigned vramBefore = VramFreeBytes();
  std::string held;
  held.reserve(HELD_BYTES);
  ASSERT_TRUE(RunArmed(c, ULONG_MAX, false, &loaded, &held));  // counts, fails nothing
  ASSERT_TRUE(loaded);
  ASSERT_EQ(held, clean);
  const unsigned long allocations = HeapAllocationsCounted();
  ASSERT_GT(allocations, 0u);

  int failures = 0;
  for (unsigned long n = 1; n <= allocations && failures < 5; ++n) {
    for (bool fromThenOn : {false, true}) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) +
                   (fromThenOn ? " and every one after" : " alone"));
      loaded = false;
      std::string armedHeld;
      armedHeld.reserve(HELD_BYTES);
      const size_t heapAtStart = HeapBytesInUse();  // the trace above holds some
      const bool noThrow = RunArmed(c, n, fromThenOn, &loaded, &armedHeld);
      const long heapLeaked = static_cast<long>(HeapBytesInUse() - heapAtStart);
      if (loaded && armedHeld != clean) {
        ++failures;
        ADD_FAILURE() << "the load reported success but holds other things than a load with memory to spare";
      }
      const long vramLeaked = static_cast<long>(vramBefore - VramFreeBytes());
      if (!noThrow) {
        ++failures;
        ADD_FAILURE() << "an exception escaped the load";
      }
      if (heapLeaked != 0 || vramLeaked != 0) {
        ++failures;
        ADD_FAILURE() << "leaked " << heapLeaked << " heap bytes, " << vramLeaked << " video memory bytes";
      }
    }
  }
  std::string after;
  after.reserve(HELD_BYTES);
  EXPECT_TRUE(c.load(&after)) << "the engine loads normally after the failures";
  EXPECT_EQ(after, clean);
}

INSTANTIATE_TEST_SUITE_P(Loaders, AllocationFailureTest, ::testing::ValuesIn(LoaderCases()),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

}  // namespace
