// Every loader of the engine survives running out of memory at any point: for
// each allocation n a load makes, the load is run with the nth allocation
// failing (once, and from n on). It must return its failure value or succeed,
// throw nothing, give back every block it took (the heap's count, and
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

class AllocationFailureTest : public ::testing::TestWithParam<LoaderCase> {
 protected:
  void SetUp() override {
    KRenderer::GetInstance();
    KFileSystem::GetInstance()->SetResourceRoot(GetParam().folderRoot ? ResourceFolder() : "Res/");
  }
  void TearDown() override { KFileSystem::GetInstance()->SetResourceRoot("Res/"); }

  // Runs the load with the plan armed; false (with a failure added) when it
  // threw.
  static bool RunArmed(const LoaderCase& c, unsigned long failAt, bool fromThenOn, bool* loaded) {
    HeapFailAllocation(failAt, fromThenOn);
    bool threw = false;
    try {
      *loaded = c.load();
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
  ASSERT_TRUE(c.load()) << "the load must work with memory to spare";
  const unsigned vramBefore = VramFreeBytes();
  ASSERT_TRUE(RunArmed(c, ULONG_MAX, false, &loaded));  // counts, fails nothing
  ASSERT_TRUE(loaded);
  const unsigned long allocations = HeapAllocationsCounted();
  ASSERT_GT(allocations, 0u);

  int failures = 0;
  for (unsigned long n = 1; n <= allocations && failures < 5; ++n) {
    for (bool fromThenOn : {false, true}) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) +
                   (fromThenOn ? " and every one after" : " alone"));
      loaded = false;
      const size_t heapAtStart = HeapBytesInUse();  // the trace above holds some
      const bool noThrow = RunArmed(c, n, fromThenOn, &loaded);
      const long heapLeaked = static_cast<long>(HeapBytesInUse() - heapAtStart);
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
  EXPECT_TRUE(c.load()) << "the engine loads normally after the failures";
}

INSTANTIATE_TEST_SUITE_P(Loaders, AllocationFailureTest, ::testing::ValuesIn(LoaderCases()),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

}  // namespace
