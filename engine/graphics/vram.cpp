// Video memory allocator.
//
// Memory is tiled by runs of consecutive 512-byte blocks, each run either
// free or given out to one request. Only the table word of a run's first
// block (its head) describes the run:
//   bits  0-14  length in blocks (up to 4096)
//   bits 15-29  block index of the previous run's head (0 for the first run)
//   bits 30-31  state: 1 given out, 3 free, 2 a former head merged into the
//               run before it, 0 never a head
// The runs form a list walked forward by length and backward by the
// previous-head index, so a release merges with both neighbours in O(1).
//
// The largest free run is cached. While mLargestStale is clear the value is
// exact; while it is set it is only an upper bound, which is still enough to
// refuse a request that cannot fit without walking the table.
#include "engine/graphics/vram.h"

#include <cstdint>
#include <cstring>

#include "platform/ge.h"

namespace {

constexpr unsigned BLOCK_BYTES = 512;
constexpr unsigned BLOCK_COUNT = 4096;  // 2 MiB

constexpr uint32_t LENGTH_MASK = 0x7FFF;
constexpr unsigned PREV_SHIFT = 15;
constexpr uint32_t PREV_MASK = 0x7FFF;
constexpr uint32_t STATE_MASK = 0xC0000000u;
constexpr uint32_t STATE_USED = 0x40000000u;
constexpr uint32_t STATE_MERGED = 0x80000000u;
constexpr uint32_t STATE_FREE = 0xC0000000u;

struct VramState {
  uint32_t table[BLOCK_COUNT];
  bool initialised;
  unsigned freeBlocks;
  unsigned largestFree;
  bool largestStale;
  uint8_t* base;
};

VramState gVram;

unsigned Length(uint32_t word) { return word & LENGTH_MASK; }
unsigned Prev(uint32_t word) { return (word >> PREV_SHIFT) & PREV_MASK; }
uint32_t State(uint32_t word) { return word & STATE_MASK; }
uint32_t Head(unsigned length, unsigned prev, uint32_t state) {
  return (length & LENGTH_MASK) | ((prev & PREV_MASK) << PREV_SHIFT) | state;
}
void SetLength(uint32_t& word, unsigned length) { word = (word & ~LENGTH_MASK) | (length & LENGTH_MASK); }
void SetPrev(uint32_t& word, unsigned prev) {
  word = (word & ~(PREV_MASK << PREV_SHIFT)) | ((prev & PREV_MASK) << PREV_SHIFT);
}
void SetState(uint32_t& word, uint32_t state) { word = (word & ~STATE_MASK) | state; }

// Joins the run at later onto the run at head right before it: head grows by
// later's length, later's head is marked merged, and the run after both
// points back to head.
void Absorb(unsigned head, unsigned later) {
  const unsigned length = Length(gVram.table[later]);
  SetLength(gVram.table[head], Length(gVram.table[head]) + length);
  SetState(gVram.table[later], STATE_MERGED);
  const unsigned after = later + length;
  if (after < BLOCK_COUNT) SetPrev(gVram.table[after], head);
}

void InitialiseOnce() {
  if (gVram.initialised) return;
  gVram.base = static_cast<uint8_t*>(sceGeEdramGetAddr());
  gVram.table[0] = Head(BLOCK_COUNT, 0, STATE_FREE);
  gVram.freeBlocks = BLOCK_COUNT;
  gVram.largestFree = BLOCK_COUNT;
  gVram.largestStale = false;
  gVram.initialised = true;
}

}  // namespace

void* VramAlloc(unsigned size) {
  InitialiseOnce();
  if (size == 0) return nullptr;
  // 64-bit so that sizes near 4 GiB do not wrap to a small block count.
  const uint64_t need = (uint64_t{size} + BLOCK_BYTES - 1) / BLOCK_BYTES;
  if (need > BLOCK_COUNT) return nullptr;
  if (!gVram.largestStale && gVram.largestFree < need) return nullptr;

  unsigned taken = BLOCK_COUNT;
  unsigned takenLength = 0;
  for (unsigned i = 0; i < BLOCK_COUNT;) {
    const uint32_t word = gVram.table[i];
    const unsigned length = Length(word);
    if (State(word) == STATE_FREE && length >= need) {
      if (length == need) {
        taken = i;
        takenLength = length;
        break;
      }
      if (taken == BLOCK_COUNT || length < takenLength) {
        taken = i;
        takenLength = length;
      }
    }
    i += length;
  }
  if (taken == BLOCK_COUNT) return nullptr;

  const unsigned needBlocks = static_cast<unsigned>(need);
  uint32_t& head = gVram.table[taken];
  head = Head(needBlocks, Prev(head), STATE_USED);
  if (needBlocks < takenLength) {
    const unsigned rest = taken + needBlocks;
    gVram.table[rest] = Head(takenLength - needBlocks, taken, STATE_FREE);
    const unsigned after = taken + takenLength;
    if (after < BLOCK_COUNT) SetPrev(gVram.table[after], rest);
  }
  gVram.freeBlocks -= needBlocks;

  if (takenLength == gVram.largestFree) {
    const unsigned rest = takenLength - needBlocks;
    // The rest is surely the largest run when all other free blocks together
    // are fewer than it.
    if (gVram.freeBlocks / 2 < rest) {
      gVram.largestFree = rest;
    } else {
      gVram.largestStale = true;
    }
  }
  return gVram.base + uint64_t{taken} * BLOCK_BYTES;
}

void VramFree(void* address) {
  if (!address || !gVram.initialised) return;
  const uint8_t* p = static_cast<const uint8_t*>(address);
  if (p < gVram.base) return;
  const uintptr_t offset = static_cast<uintptr_t>(p - gVram.base);
  if (offset % BLOCK_BYTES != 0 || offset / BLOCK_BYTES >= BLOCK_COUNT) return;
  unsigned current = static_cast<unsigned>(offset / BLOCK_BYTES);
  uint32_t word = gVram.table[current];
  if (State(word) != STATE_USED || Length(word) == 0) return;

  SetState(gVram.table[current], STATE_FREE);
  gVram.freeBlocks += Length(word);

  const unsigned prev = Prev(word);
  if (prev < current && State(gVram.table[prev]) == STATE_FREE) {
    Absorb(prev, current);
    current = prev;
  }

  const unsigned next = current + Length(gVram.table[current]);
  if (next < BLOCK_COUNT && State(gVram.table[next]) == STATE_FREE) Absorb(current, next);

  const unsigned merged = Length(gVram.table[current]);
  if (merged > gVram.largestFree) {
    gVram.largestFree = merged;
    gVram.largestStale = false;
  }
}

unsigned VramFreeBytes() {
  InitialiseOnce();
  return gVram.freeBlocks * BLOCK_BYTES;
}

unsigned VramLargestFreeBytes() {
  InitialiseOnce();
  if (gVram.largestStale) {
    unsigned largest = 0;
    for (unsigned i = 0; i < BLOCK_COUNT;) {
      const uint32_t word = gVram.table[i];
      const unsigned length = Length(word);
      if (State(word) == STATE_FREE && length > largest) largest = length;
      i += length;
    }
    gVram.largestFree = largest;
    gVram.largestStale = false;
  }
  return gVram.largestFree * BLOCK_BYTES;
}

void VramResetForTests() {
  std::memset(&gVram, 0, sizeof gVram);
}
