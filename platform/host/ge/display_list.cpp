// Display list: recording and reading back.
//
// Library calls append commands to the list memory given to sceGuStart; the
// processor reads them back when the list is finished. Scratch memory
// (sceGuGetMemory) is a command too, an OP_MEMORY whose payload is the block,
// so the reader simply steps over it.
//
// The list never overflows. When a command or block does not fit before the
// list's end, the commands recorded so far are drawn at once and recording
// continues at the list's start. Blocks the writer must not overwrite yet are
// fenced off by `limit`: blocks handed out but not yet named by a draw (up to
// PENDING_BLOCKS of them, the oldest forgotten first), and any block from
// before the refill that a draw recorded after it points at. The writer
// refills again when it reaches the fence, which lifts it. A request larger
// than the list (or than what the fence leaves) returns null.
//
// Calls made while no list is open run at once.
#include "platform/host/ge/display_list.h"

#include <cstring>

#include "platform/gu.h"
#include "platform/host/ge/processor.h"

namespace ge {
namespace {

constexpr size_t PENDING_BLOCKS = 16;

struct PendingBlock {
  size_t header;  // word index of the block's command header
  const void* data;
};

struct List {
  uint32_t* base = nullptr;
  size_t capacity = 0;  // words
  size_t pos = 0;       // next word to write
  size_t runFrom = 0;   // first word not yet drawn
  size_t limit = 0;     // the writer stops before this word
  PendingBlock pending[PENDING_BLOCKS];
  size_t pendingCount = 0;
  bool open = false;
};

List gList;
size_t gListBytes = GU_LIST_BYTES;
uint64_t gWraps = 0;

void RunRecorded() {
  if (gList.pos > gList.runFrom) Execute(gList.base + gList.runFrom, gList.pos - gList.runFrom);
  gList.runFrom = gList.pos;
}

// Draws what is recorded and moves the writer back to the list's start.
void Refill() {
  RunRecorded();
  ++gWraps;
  gList.limit = gList.capacity;
  for (size_t i = 0; i < gList.pendingCount; ++i) {
    if (gList.pending[i].header < gList.limit) gList.limit = gList.pending[i].header;
  }
  gList.pos = 0;
  gList.runFrom = 0;
}

// Makes room for `words` words at gList.pos; false when they can never fit.
bool Reserve(size_t words) {
  if (gList.pos + words <= gList.limit) return true;
  if (words > gList.capacity) return false;
  Refill();
  return gList.pos + words <= gList.limit;
}

void AddPending(size_t header, const void* data) {
  if (gList.pendingCount == PENDING_BLOCKS) {
    for (size_t i = 1; i < PENDING_BLOCKS; ++i) gList.pending[i - 1] = gList.pending[i];
    --gList.pendingCount;
  }
  gList.pending[gList.pendingCount++] = {header, data};
}

void RemovePending(const void* data) {
  for (size_t i = 0; i < gList.pendingCount; ++i) {
    if (gList.pending[i].data != data) continue;
    for (size_t j = i + 1; j < gList.pendingCount; ++j) gList.pending[j - 1] = gList.pending[j];
    --gList.pendingCount;
    return;
  }
}

void RunNow(Op op, const uint32_t* payload, uint32_t words) {
  ApplyCommand(Processor(), op, payload, words);
}

}  // namespace

uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

float BitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void PutPointer(uint32_t* payload, const void* p) {
  const uint64_t v = reinterpret_cast<uintptr_t>(p);
  payload[0] = static_cast<uint32_t>(v);
  payload[1] = static_cast<uint32_t>(v >> 32);
}

const void* GetPointer(const uint32_t* payload) {
  const uint64_t v = payload[0] | (uint64_t{payload[1]} << 32);
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(v));
}

void Emit(Op op, const uint32_t* payload, uint32_t words) {
  if (!gList.open) {
    RunNow(op, payload, words);
    return;
  }
  if (!Reserve(1 + words)) {
    // Only a block of nearly the whole list still waiting for its draw can
    // leave no room for a command; lift the fence rather than drop the command.
    gList.pendingCount = 0;
    Refill();
  }
  uint32_t* out = gList.base + gList.pos;
  out[0] = op | (words << 8);
  if (words) std::memcpy(out + 1, payload, words * 4u);
  gList.pos += 1 + words;
}

void EmitDraw(int prim, int vtype, int count, const void* vertices, const void* indices) {
  uint32_t payload[7] = {static_cast<uint32_t>(prim), static_cast<uint32_t>(vtype),
                         static_cast<uint32_t>(count)};
  PutPointer(payload + 3, vertices);
  PutPointer(payload + 5, indices);
  Emit(OP_DRAW, payload, 7);
  if (!gList.open) return;
  RemovePending(vertices);
  // Vertices from before the last refill lie ahead of the writer: keep them.
  const auto* v = static_cast<const uint32_t*>(vertices);
  if (v >= gList.base + gList.pos && v < gList.base + gList.capacity) {
    const size_t at = static_cast<size_t>(v - gList.base);
    if (at < gList.limit) gList.limit = at;
  }
}

void* ListMemory(int bytes) {
  if (bytes < 0 || !gList.open) return nullptr;
  const size_t words = (static_cast<size_t>(bytes) + 3) / 4;
  // Blocks start 16-byte aligned: pad between the header and the block.
  auto padFor = [](size_t pos) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(gList.base + pos + 1);
    return ((16 - (at & 15)) & 15) / 4;
  };
  size_t pad = padFor(gList.pos);
  if (!Reserve(1 + pad + words)) return nullptr;
  pad = padFor(gList.pos);
  if (gList.pos + 1 + pad + words > gList.limit) return nullptr;
  uint32_t* out = gList.base + gList.pos;
  const size_t payload = pad + words;
  out[0] = OP_MEMORY | static_cast<uint32_t>(payload << 8);
  AddPending(gList.pos, out + 1 + pad);
  gList.pos += 1 + payload;
  return out + 1 + pad;
}

void OpenList(void* memory) {
  if (gList.open) CloseList();
  gList = List{};
  if (!memory) return;
  gList.base = static_cast<uint32_t*>(memory);
  gList.capacity = gListBytes / 4;
  gList.limit = gList.capacity;
  gList.open = true;
}

int CloseList() {
  if (!gList.open) return 0;
  RunRecorded();
  gList.open = false;
  return static_cast<int>(gList.pos * 4);
}

bool ListOpen() { return gList.open; }

void ResetList() {
  gList = List{};
  gWraps = 0;
}

void SetListBytes(size_t bytes) {
  // A command's length has 24 bits; 64 MiB is far beyond any list in use.
  constexpr size_t MAX_BYTES = size_t{1} << 26;
  gListBytes = bytes < 64 ? 64 : bytes > MAX_BYTES ? MAX_BYTES : bytes & ~size_t{3};
}

uint64_t ListWraps() { return gWraps; }

void Execute(const uint32_t* words, size_t count) {
  State& state = Processor();
  size_t i = 0;
  while (i < count) {
    const uint32_t header = words[i];
    const uint32_t op = header & 0xFF;
    const uint32_t n = header >> 8;
    if (n > count - i - 1) break;  // a damaged list: stop rather than read past it
    if (op != OP_MEMORY) ApplyCommand(state, op, words + i + 1, n);
    i += 1 + n;
  }
}

}  // namespace ge
