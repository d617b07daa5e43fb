// Video memory allocator: hand-worked scenarios, then long random runs
// against a plain model (an array of block states, best fit by lowest
// address among the longest-enough free stretches).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/graphics/vram.h"
#include "platform/ge.h"

namespace {

// Blocks are 512 bytes and there are 4096 of them, so the model covers 2 MiB (0x200000 bytes) of
// video memory.
constexpr unsigned BLOCK = 512;
constexpr unsigned BLOCKS = 4096;

// Every expected block index and every release address in these tests is measured from this base.
uint8_t* Base() { return static_cast<uint8_t*>(sceGeEdramGetAddr()); }

// Block index of an address from VramAlloc, -1 for null.
long BlockOf(void* address) { return address ? (static_cast<uint8_t*>(address) - Base()) / BLOCK : -1; }

// Resetting in both SetUp and TearDown means no test starts with, or leaves behind, regions
// allocated by another test.
class VramTest : public ::testing::Test {
 protected:
  void SetUp() override { VramResetForTests(); }
  void TearDown() override { VramResetForTests(); }
};

// One step of a scenario. Alloc stores its result in slot `slot`.
struct Step {
  // ALLOC and FREE act on the allocator, FREE_ADDRESS releases a raw address, and the last two
  // only check the allocator's counters.
  enum Kind { ALLOC, FREE, FREE_ADDRESS, FREE_BYTES, LARGEST_BYTES } kind;
  unsigned arg;       // ALLOC: size; FREE: slot; FREE_ADDRESS: byte offset from base; others: expected bytes
  // This is unused for every kind except ALLOC.
  long expectBlock;   // ALLOC: expected block index, -1 for null
  // Only ALLOC reads this; FREE carries its slot in arg instead.
  int slot;
};

Step Alloc(int slot, unsigned size, long expectBlock) { return {Step::ALLOC, size, expectBlock, slot}; }
Step Free(int slot) { return {Step::FREE, static_cast<unsigned>(slot), 0, 0}; }
Step FreeAt(unsigned offset) { return {Step::FREE_ADDRESS, offset, 0, 0}; }
// Sizes are given in blocks and stored as bytes because VramFreeBytes and VramLargestFreeBytes
// report bytes.
Step FreeBlocks(unsigned blocks) { return {Step::FREE_BYTES, blocks * BLOCK, 0, 0}; }
Step Largest(unsigned blocks) { return {Step::LARGEST_BYTES, blocks * BLOCK, 0, 0}; }

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// Example from the first scenario: 0x88000 bytes is 1088 blocks, so the second frame buffer starts
// at block 1088 and the depth buffer at 2176; 0x154000 bytes is 2720 blocks in use, leaving 1376
// free.
TEST_F(VramTest, Scenarios) {
  const Scenario scenarios[] = {
      {"frame buffers then depth buffer come in order",
       {Alloc(0, 0x88000, 0), Alloc(1, 0x88000, 0x88000 / BLOCK), Alloc(2, 0x44000, 0x110000 / BLOCK),
        FreeBlocks(BLOCKS - 0x154000 / BLOCK), Largest(BLOCKS - 0x154000 / BLOCK)}},
      {"sizes round up to whole blocks",
       {Alloc(0, 1, 0), Alloc(1, 513, 1), Alloc(2, 512, 3), Alloc(3, 1, 4), FreeBlocks(BLOCKS - 5)}},
      {"best fit: the first of the smallest runs that fit; an exact fit wins at once",
       {Alloc(0, 8 * BLOCK, 0), Alloc(1, BLOCK, 8), Alloc(2, 4 * BLOCK, 9), Alloc(3, BLOCK, 13),
        Alloc(4, 4 * BLOCK, 14), Alloc(5, (BLOCKS - 18) * BLOCK, 18), Free(0), Free(2), Free(4),
        FreeBlocks(16), Largest(8), Alloc(6, 3 * BLOCK, 9), Alloc(7, 8 * BLOCK, 0), Alloc(8, 4 * BLOCK, 14),
        Alloc(9, BLOCK, 12), Alloc(10, BLOCK, -1), FreeBlocks(0), Largest(0)}},
      {"a release between two free runs leaves one run over all three",
       {Alloc(0, 4 * BLOCK, 0), Alloc(1, 4 * BLOCK, 4), Alloc(2, 4 * BLOCK, 8),
        Alloc(3, (BLOCKS - 12) * BLOCK, 12), Free(0), Free(2), Largest(4), Free(1), FreeBlocks(12), Largest(12),
        Alloc(4, 12 * BLOCK, 0), FreeBlocks(0)}},
      {"a release merges with the run after it when only that one is free",
       {Alloc(0, 4 * BLOCK, 0), Alloc(1, 4 * BLOCK, 4), Free(1), Free(0), FreeBlocks(BLOCKS), Largest(BLOCKS),
        Alloc(2, BLOCKS * BLOCK, 0)}},
      {"requests larger than video memory are refused",
       {Alloc(0, BLOCKS * BLOCK + 1, -1), Alloc(1, 0xFFFFFFFFu, -1), FreeBlocks(BLOCKS), Alloc(2, BLOCKS * BLOCK, 0),
        Alloc(3, 1, -1)}},
      {"a size of 0 is refused", {Alloc(0, 0, -1), FreeBlocks(BLOCKS)}},
      {"foreign, inner and repeated releases are ignored",
       {Alloc(0, 4 * BLOCK, 0), Alloc(1, 4 * BLOCK, 4), FreeAt(BLOCK), FreeAt(4 * BLOCK + 16), FreeAt(BLOCKS * BLOCK),
        FreeBlocks(BLOCKS - 8), Free(1), Free(1), FreeAt(4 * BLOCK), FreeBlocks(BLOCKS - 4),
        Alloc(2, BLOCK, 4)}},
      {"the largest-run cache is refreshed after carving makes it stale",
       // Carving 2048 of 4096 leaves a rest that is not surely the largest.
       {Alloc(0, 2048 * BLOCK, 0), Alloc(1, 1024 * BLOCK, 2048), Free(0), Largest(2048), Alloc(2, 2049 * BLOCK, -1),
        Alloc(3, 2048 * BLOCK, 0), Largest(1024)}},
  };

  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // All scenarios run in one test, so each one starts from a reset allocator rather than relying
    // on SetUp.
    VramResetForTests();
    // Slots keep the returned addresses so a later FREE step can release exactly what an ALLOC
    // returned; null slots stay null.
    void* slots[16] = {};
    int index = 0;
    for (const Step& step : scenario.steps) {
      // Step numbers count from 0 within the scenario, matching positions in its steps list.
      SCOPED_TRACE("step " + std::to_string(index++));
      switch (step.kind) {
        case Step::ALLOC:
          slots[step.slot] = VramAlloc(step.arg);
          EXPECT_EQ(BlockOf(slots[step.slot]), step.expectBlock);
          break;
        case Step::FREE:
          VramFree(slots[step.arg]);
          break;
        case Step::FREE_ADDRESS:
          VramFree(Base() + step.arg);
          break;
        case Step::FREE_BYTES:
          EXPECT_EQ(VramFreeBytes(), step.arg);
          break;
        case Step::LARGEST_BYTES:
          EXPECT_EQ(VramLargestFreeBytes(), step.arg);
          break;
      }
    }
  }
}

// After these releases only the one block of `a` should still be counted as used.
TEST_F(VramTest, NullAndAddressesOutsideVideoMemoryAreIgnored) {
  void* a = VramAlloc(BLOCK);
  ASSERT_NE(a, nullptr);
  int outside = 0;
  VramFree(nullptr);
  VramFree(&outside);
  VramFree(Base() - BLOCK);
  EXPECT_EQ(VramFreeBytes(), (BLOCKS - 1) * BLOCK);
}

// The model: one flag per block and the length of each region handed out.
class Model {
 public:
  // mLength is nonzero only at the first block of a region handed out, which is the only index
  // Free is given.
  Model() : mUsed(BLOCKS, false), mLength(BLOCKS, 0) {}

  long Alloc(unsigned size) {
    if (size == 0) return -1;
    // The request rounds up to whole blocks, for example 513 bytes needs 2 blocks.
    const unsigned need = (size + BLOCK - 1) / BLOCK;
    long best = -1;
    unsigned bestLength = 0;
    for (unsigned i = 0; i < BLOCKS;) {
      if (mUsed[i]) {
        ++i;
        continue;
      }
      unsigned j = i;
      while (j < BLOCKS && !mUsed[j]) ++j;
      const unsigned length = j - i;
      // The strict `<` keeps the earlier run when two fitting runs have the same length, so ties
      // go to the lowest address.
      if (length >= need && (best < 0 || length < bestLength)) {
        best = i;
        bestLength = length;
      }
      // Jumping to j skips the rest of this run, since it cannot start another one.
      i = j;
    }
    if (best < 0) return -1;
    for (unsigned k = 0; k < need; ++k) mUsed[best + k] = true;
    mLength[best] = need;
    return best;
  }

  void Free(long block) {
    // Clearing mLength[block] makes a second Free of the same block release nothing.
    for (unsigned k = 0; k < mLength[block]; ++k) mUsed[block + k] = false;
    mLength[block] = 0;
  }

  unsigned FreeBlocks() const {
    unsigned count = 0;
    for (bool used : mUsed) count += used ? 0 : 1;
    return count;
  }

  unsigned Largest() const {
    unsigned best = 0, run = 0;
    for (bool used : mUsed) {
      // Any used block resets the current run length to 0.
      run = used ? 0 : run + 1;
      if (run > best) best = run;
    }
    return best;
  }

 private:
  std::vector<bool> mUsed;
  std::vector<unsigned> mLength;
};

TEST_F(VramTest, RandomRunsAgreeWithModel) {
  // Each seed starts from a reset allocator and a fresh model, so the runs are independent and
  // repeatable.
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    VramResetForTests();
    Model model;
    std::mt19937 rng(seed);
    struct Region {
      long block;
      unsigned blocks;
    };
    std::vector<Region> live;
    for (int step = 0; step < 6000; ++step) {
      const unsigned roll = rng() % 100;
      // When nothing is live, the step allocates, since the free branches need a region to pick.
      if (roll < 55 || live.empty()) {
        // Mostly small requests, some large ones that only fit early.
        unsigned size = rng() % 100 < 90 ? 1 + rng() % (24 * BLOCK) : 1 + rng() % (900 * BLOCK);
        const long expected = model.Alloc(size);
        const long got = BlockOf(VramAlloc(size));
        ASSERT_EQ(got, expected) << "step " << step << " size " << size;
        // The block count uses the same rounding as Model::Alloc.
        if (got >= 0) live.push_back({got, (size + BLOCK - 1) / BLOCK});
      } else if (roll < 95) {
        const size_t pick = rng() % live.size();
        VramFree(Base() + live[pick].block * BLOCK);
        model.Free(live[pick].block);
        // Swap-and-pop removes the entry in constant time, since the order of live regions does
        // not matter.
        live[pick] = live.back();
        live.pop_back();
      } else {
        // Addresses inside a live region are not region starts: ignored.
        const Region& region = live[rng() % live.size()];
        // The guard matters because a one-block region has no later block start, and rng() % 0
        // would divide by zero.
        if (region.blocks > 1) VramFree(Base() + (region.block + 1 + rng() % (region.blocks - 1)) * BLOCK);
        // This address is 4 bytes into the region's first block, so it is not block-aligned and
        // must be ignored.
        VramFree(Base() + region.block * BLOCK + 4);
      }
      // Free space is checked after every step, so the first mismatch is reported at the step that
      // caused it.
      ASSERT_EQ(VramFreeBytes(), model.FreeBlocks() * BLOCK) << "step " << step;
      // Asking for the largest run refreshes the cache; doing it only now and
      // then lets the allocator run on a stale bound in between.
      if (step % 7 == 0) {
        ASSERT_EQ(VramLargestFreeBytes(), model.Largest() * BLOCK) << "step " << step;
      }
    }
  }
}

}  // namespace
