// Display list: recording and reading back.
//
// Library calls append commands to the list memory given to sceGuStart; the
// processor reads them back as they come: with several bands (bands.h) the
// recorded words are handed over every PART_WORDS or so, else when the list
// is finished or anything waits for the drawing. Scratch memory
// (sceGuGetMemory) is a command too, an OP_MEMORY whose payload is the block,
// so the reader simply steps over it.
//
// The list never overflows. When a command or block does not fit before the
// list's end, the commands recorded so far are drawn at once and recording
// continues at the list's start. Blocks that must outlive that refill are
// fenced: a block handed out but not yet named by a draw, and a block from
// before the refill that a draw names again (kept until that draw has run).
// The writer steps over a fenced block (its header still tells the reader to
// skip it) and fills any gap before it with a no-op, so the rest of the list
// stays usable; a block carved inside a batch (below) has no header, and the
// no-op spans it too. Such a block named again after a refill cannot be
// fenced: the list is drawn at once instead. At most FENCES blocks are
// fenced; beyond that the oldest is forgotten. A request larger than the list
// returns null.
//
// Draws of separate primitives in screen coordinates (points, lines,
// triangles, sprites), each of whole primitives in a block of its own just
// handed out, are batched: while such draws follow one another with nothing
// in between, each next block is carved right after the last one (the first
// block's header grows over it) and the draws become one, whose command is
// written when anything else is. Drawing the batch is drawing its draws one
// after another with the same state, so nothing changes but the cost: one
// draw's set-up where there were many, and a quarter fewer words for sprites.
// A batch is held to BATCH_WORDS of vertices, so that a band (bands.h) still
// passes over most batches that miss its rows whole.
//
// Calls made while no list is open run at once.
#include "platform/common/ge/display_list.h"

#include <atomic>
#include <cstring>

#include "platform/gu.h"
#include "platform/common/ge/bands.h"
#include "platform/common/ge/processor.h"

namespace ge {
namespace {

constexpr size_t FENCES = 16;
constexpr size_t BATCH_WORDS = 1024;
// Words recorded before they are handed to the drawing threads: a lag the
// writer pays for once per part, not per command.
constexpr size_t PART_WORDS = 512;

struct Fence {
  // Word index of the block's OP_MEMORY header; for a block carved inside a
  // batch, which has none, of the word before it (`headless`).
  size_t header;
  size_t end;  // word index just past the block
  const void* data;
  bool drawn;  // named by a draw recorded since the last refill
  bool headless = false;
};

// The batch being written. Its command needs three words, always free
// before `limit` while it is open; every other write closes it first.
struct Batch {
  bool open = false;
  int prim = 0, vtype = 0, vertexBytes = 0;
  uint32_t primitiveVertices = 0;  // of one primitive: 1, 2 or 3
  size_t header = 0;    // word index of the vertices' OP_MEMORY header
  size_t vertices = 0;  // word index of the first vertex
  uint32_t count = 0;   // vertices drawn
  size_t offered = 0;   // word index of a block carved for the next draw; 0: none
};

struct List {
  uint32_t* base = nullptr;
  size_t capacity = 0;  // words
  size_t pos = 0;       // next word to write
  size_t runFrom = 0;   // first word not yet handed to the processor
  bool inParts = false;  // handed over in parts as it is recorded
  size_t limit = 0;     // the writer stops before this word (a fence or the end)
  Fence fences[FENCES];
  size_t fenceCount = 0;
  Batch batch;
  // Word index of the block last handed out, while nothing is written after
  // it; 0: none.
  size_t lastBlock = 0;
  bool open = false;
};

List gList;
size_t gListBytes = GU_LIST_BYTES;
uint64_t gWraps = 0;

void RemoveFence(size_t i) {
  for (size_t j = i + 1; j < gList.fenceCount; ++j) gList.fences[j - 1] = gList.fences[j];
  --gList.fenceCount;
}

void AddFence(const Fence& f) {
  if (gList.fenceCount == FENCES) RemoveFence(0);
  gList.fences[gList.fenceCount++] = f;
}

// The first fence at or after the writer, or the list's end. Fences behind
// the writer belong to this pass and only matter after the next refill.
void UpdateLimit() {
  gList.limit = gList.capacity;
  for (size_t i = 0; i < gList.fenceCount; ++i) {
    const size_t h = gList.fences[i].header;
    if (h >= gList.pos && h < gList.limit) gList.limit = h;
  }
}

// Writes, at the writer's place (three words free there), the short draw of
// `count` vertices that start `back` words before it.
void WriteNearDraw(int prim, int vtype, uint32_t count, size_t back) {
  uint32_t* out = gList.base + gList.pos;
  out[0] = OP_DRAW_NEAR | (2u << 8);
  out[1] = static_cast<uint32_t>(prim) | static_cast<uint32_t>(vtype) << 8;
  out[2] = count | static_cast<uint32_t>(back) << 16;
  gList.pos += 3;
}

// Hands the processor the words recorded up to `end`; `last`: as the list's
// end (for now: what follows is drawn as another list, from the state this
// one ends in).
void Hand(size_t end, bool last) {
  DrawInBands(gList.base + gList.runFrom, end - gList.runFrom, !last);
  gList.runFrom = end;
}

// Hands the drawing threads what is recorded and will not change: not an
// open batch, whose block header grows.
[[gnu::noinline]] void HandPart() {
  const size_t end = gList.batch.open ? gList.batch.header : gList.pos;
  if (end > gList.runFrom) Hand(end, false);
}

inline void MaybeHandPart() {
  if (gList.inParts && gList.pos - gList.runFrom >= PART_WORDS) HandPart();
}

void CloseBatch() {
  Batch& b = gList.batch;
  if (!b.open) return;
  b.open = false;
  // A block carved for a draw that has not come must outlive a refill like
  // any other. (While the batch was open nothing could refill the list.)
  if (b.offered) AddFence({b.offered - 1, gList.pos, gList.base + b.offered, false, true});
  WriteNearDraw(b.prim, b.vtype, b.count, gList.pos - b.vertices);
  gList.lastBlock = 0;
  MaybeHandPart();
}

// Hands the processor the rest of what is recorded, as the list's end.
void RunRecorded() {
  CloseBatch();
  Hand(gList.pos, true);
}

// Draws what is recorded and moves the writer back to the list's start (so
// the drawing must be over before the writer goes on).
void Refill() {
  RunRecorded();
  WaitForDrawing();
  ++gWraps;
  // Draws recorded so far have run: their blocks are free again.
  for (size_t i = gList.fenceCount; i-- > 0;) {
    if (gList.fences[i].drawn) RemoveFence(i);
  }
  gList.pos = 0;
  gList.runFrom = 0;
  UpdateLimit();
}

// Makes room for `words` words at gList.pos; false when they cannot fit.
bool Reserve(size_t words) {
  if (words > gList.capacity) return false;
  // Each round passes a fence or the end; a list can hold only so many.
  for (size_t round = 0; round <= 2 * FENCES + 2; ++round) {
    if (gList.pos + words <= gList.limit) return true;
    if (gList.limit == gList.capacity) {
      Refill();
      continue;
    }
    // Step over the fenced block, leaving a no-op over the gap before it
    // (over the block too when it has no header of its own).
    for (size_t i = 0; i < gList.fenceCount; ++i) {
      const Fence& f = gList.fences[i];
      if (f.header != gList.limit) continue;
      const size_t skipTo = f.headless ? f.end : f.header;
      if (skipTo > gList.pos) gList.base[gList.pos] = OP_NOP | static_cast<uint32_t>((skipTo - gList.pos - 1) << 8);
      gList.pos = f.end;
      break;
    }
    UpdateLimit();
  }
  return false;
}

void RunNow(Op op, const uint32_t* payload, uint32_t words) {
  WaitForDrawing();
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
  CloseBatch();
  gList.lastBlock = 0;
  if (!Reserve(1 + words)) {
    // Only blocks filling nearly the whole list can leave no room for a
    // command: forget them rather than drop the command.
    gList.fenceCount = 0;
    Refill();
  }
  uint32_t* out = gList.base + gList.pos;
  out[0] = op | (words << 8);
  if (words) std::memcpy(out + 1, payload, words * 4u);
  gList.pos += 1 + words;
  MaybeHandPart();
}

namespace {
uint32_t gDrawCount = 0;
std::atomic<uint32_t> gDrawsLastFrame{0};  // read by the desktop's overlay
}  // namespace

void EndFrameDrawCount() {
  gDrawsLastFrame.store(gDrawCount, std::memory_order_relaxed);
  gDrawCount = 0;
}

uint32_t DrawsLastFrame() { return gDrawsLastFrame.load(std::memory_order_relaxed); }

namespace {

// A draw of vertices that lie in the list a little before it, without
// indices, takes a third of the words: the vertices are named by their
// distance from the command (so it is written in place, never run from a
// copy). Most draws are of this kind, and a short list is cheap for every
// thread that reads it.
bool EmitNearDraw(int prim, int vtype, int count, const void* vertices, const void* indices) {
  if (!gList.open || indices || prim < 0 || prim > 0xFF || vtype < 0 || vtype > 0xFFFFFF || count < 0 ||
      count > 0xFFFF || !Reserve(3)) {
    return false;
  }
  const uintptr_t v = reinterpret_cast<uintptr_t>(vertices);
  const uintptr_t base = reinterpret_cast<uintptr_t>(gList.base);
  const uintptr_t at = reinterpret_cast<uintptr_t>(gList.base + gList.pos);
  if (v < base || v >= at || (v & 3) != 0 || (at - v) / 4 > 0xFFFF) return false;
  WriteNearDraw(prim, vtype, static_cast<uint32_t>(count), (at - v) / 4);
  return true;
}

// Vertices of one primitive of a kind a batch may hold.
uint32_t BatchPrimitiveVertices(int prim) {
  switch (prim) {
    case GU_POINTS:
      return 1;
    case GU_LINES:
    case GU_SPRITES:
      return 2;
    case GU_TRIANGLES:
      return 3;
    default:
      return 0;
  }
}

// Whether `count` vertices make whole primitives of `per` vertices (1, 2 or
// 3), without a division.
bool WholePrimitives(int count, uint32_t per) {
  return count > 0 && (per == 1 || (per == 2 && count % 2 == 0) || (per == 3 && count % 3 == 0));
}

// Whether the draw is of whole primitives with vertices of `bytes` bytes
// filling exactly the words [from, gList.pos).
bool FillsBlock(int count, uint32_t per, int bytes, const void* vertices, const void* indices, size_t from) {
  return from != 0 && vertices == gList.base + from && !indices && bytes != 0 && WholePrimitives(count, per) &&
         static_cast<size_t>(count) * static_cast<size_t>(bytes) == (gList.pos - from) * 4;
}

// Joins the draw to the open batch when it draws the block carved for it.
bool JoinBatch(int prim, int vtype, int count, const void* vertices, const void* indices) {
  Batch& b = gList.batch;
  if (!b.open || prim != b.prim || vtype != b.vtype ||
      !FillsBlock(count, b.primitiveVertices, b.vertexBytes, vertices, indices, b.offered)) {
    return false;
  }
  b.count += static_cast<uint32_t>(count);
  b.offered = 0;
  return true;
}

// Opens a batch with the draw when it draws the block just handed out.
bool OpenBatch(int prim, int vtype, int count, const void* vertices, const void* indices) {
  if (!gList.open || gList.pos + 3 > gList.limit || gList.pos - gList.lastBlock > BATCH_WORDS ||
      !(vtype & GU_TRANSFORM_2D) || vtype > 0xFFFFFF) {
    return false;
  }
  const uint32_t per = BatchPrimitiveVertices(prim);
  const int bytes = VertexBytes(vtype);
  if (per == 0 || !FillsBlock(count, per, bytes, vertices, indices, gList.lastBlock)) return false;
  gList.batch = {true, prim, vtype, bytes, per, gList.lastBlock - 1, gList.lastBlock, static_cast<uint32_t>(count), 0};
  return true;
}

// Carves the next block of the open batch right after its vertices, or
// returns null.
void* GrowBatch(size_t words) {
  Batch& b = gList.batch;
  const size_t at = gList.pos;
  if (!b.open || b.offered || (reinterpret_cast<uintptr_t>(gList.base + at) & 15) != 0 ||
      at + words - b.vertices > BATCH_WORDS || at + words + 3 > gList.limit) {
    return nullptr;
  }
  gList.base[b.header] += static_cast<uint32_t>(words << 8);
  gList.pos += words;
  b.offered = at;
  return gList.base + at;
}

void EmitListDraw(int prim, int vtype, int count, const void* vertices, const void* indices) {
  if (EmitNearDraw(prim, vtype, count, vertices, indices)) {
    MaybeHandPart();
    return;
  }
  uint32_t payload[7] = {static_cast<uint32_t>(prim), static_cast<uint32_t>(vtype), static_cast<uint32_t>(count)};
  PutPointer(payload + 3, vertices);
  PutPointer(payload + 5, indices);
  Emit(OP_DRAW, payload, 7);
}

// Any draw that does not join the open batch. Out of line, like NewBlock,
// so that a draw that joins costs a few comparisons and no more.
[[gnu::noinline]] void EmitOtherDraw(int prim, int vtype, int count, const void* vertices, const void* indices) {
  CloseBatch();
  if (!OpenBatch(prim, vtype, count, vertices, indices)) EmitListDraw(prim, vtype, count, vertices, indices);
  gList.lastBlock = 0;
  if (!gList.open) return;
  for (size_t i = 0; i < gList.fenceCount; ++i) {
    Fence& f = gList.fences[i];
    if (f.data != vertices) continue;
    // A block of this pass is safe until the next refill runs the draw; one
    // from before the last refill must stay fenced until then.
    if (f.header < gList.pos) {
      RemoveFence(i);
    } else {
      f.drawn = true;
    }
    return;
  }
  // A block drawn once before the last refill and named again.
  const auto* v = static_cast<const uint32_t*>(vertices);
  if (v > gList.base + gList.pos && v < gList.base + gList.capacity) {
    const size_t header = static_cast<size_t>(v - gList.base) - 1;
    const uint32_t word = gList.base[header];
    const size_t end = header + 1 + (word >> 8);
    if ((word & 0xFF) == OP_MEMORY && end <= gList.capacity) {
      AddFence({header, end, vertices, true});
      UpdateLimit();
    } else {
      // Inside a batch's block: no header to fence it by. The draw runs now,
      // before the writer can reach its vertices.
      RunRecorded();
      WaitForDrawing();
    }
  }
}

// A block with a header of its own, after anything open is closed.
[[gnu::noinline]] void* NewBlock(size_t words) {
  CloseBatch();
  // The block starts 16-byte aligned right after its header; no-op words
  // fill the gap before the header.
  auto padFor = [](size_t pos) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(gList.base + pos + 1);
    return ((16 - (at & 15)) & 15) / 4;
  };
  // Room for the widest padding, so the block fits wherever Reserve leaves
  // the writer.
  if (!Reserve(3 + 1 + words)) return nullptr;
  const size_t pad = padFor(gList.pos);
  for (size_t i = 0; i < pad; ++i) gList.base[gList.pos + i] = OP_NOP;
  const size_t header = gList.pos + pad;
  gList.base[header] = OP_MEMORY | static_cast<uint32_t>(words << 8);
  gList.pos = header + 1 + words;
  uint32_t* block = gList.base + header + 1;
  AddFence({header, gList.pos, block, false});
  gList.lastBlock = header + 1;
  return block;
}

}  // namespace

void EmitDraw(int prim, int vtype, int count, const void* vertices, const void* indices) {
  ++gDrawCount;
  if (!JoinBatch(prim, vtype, count, vertices, indices)) EmitOtherDraw(prim, vtype, count, vertices, indices);
}

void* ListMemory(int bytes) {
  if (bytes < 0 || !gList.open) return nullptr;
  const size_t words = (static_cast<size_t>(bytes) + 3) / 4;
  if (void* more = GrowBatch(words)) return more;
  return NewBlock(words);
}

void OpenList(void* memory) {
  if (gList.open) CloseList();
  gList = List{};
  if (!memory) return;
  // The list may still be drawing from this memory.
  WaitForDrawingIn(memory, gListBytes);
  gList.base = static_cast<uint32_t*>(memory);
  gList.capacity = gListBytes / 4;
  gList.limit = gList.capacity;
  gList.inParts = BandCount() > 1;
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

void DrawRecorded() {
  if (gList.open) RunRecorded();
  WaitForDrawing();
}

void ExecuteOn(State& state, const uint32_t* words, size_t count) {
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
