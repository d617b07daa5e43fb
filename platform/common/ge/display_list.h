// The display list: how library calls become commands in the caller's list
// memory and how the processor reads them back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {

// A command is one header word, op | (payload words << 8), followed by its
// payload. Pointers take two payload words (low, high).
enum Op : uint32_t {
  OP_NOP = 0,
  OP_MEMORY,         // payload: scratch memory handed out by sceGuGetMemory
  OP_ENABLE,         // cap, on
  OP_DRAW,           // prim, vtype, count, vertices (2 words), indices (2 words)
  OP_MATRIX,         // slot, 16 floats
  OP_DRAW_BUFFER,    // format, offset, width
  OP_DEPTH_BUFFER,   // offset, width
  OP_REGION,         // display width, height (the drawing region)
  OP_OFFSET,         // x, y
  OP_VIEWPORT,       // cx, cy, width, height (floats)
  OP_SCISSOR,        // x0, y0, x1, y1
  OP_FRONT_FACE,     // order
  OP_SHADE_MODEL,    // mode
  OP_TEX_MODE,       // format, maxmips, a2, swizzle
  OP_TEX_IMAGE,      // level, width, height, tbw, bits (2 words)
  OP_TEX_FILTER,     // min, mag
  OP_TEX_WRAP,       // u, v
  OP_TEX_ENV_COLOR,  // colour
  OP_TEX_SCALE,      // u, v (floats)
  OP_TEX_OFFSET,     // u, v (floats)
  OP_TEX_FUNC,       // function, alpha component
  OP_TEX_FLUSH,
  OP_BLEND,           // op, src, dst, src fix, dst fix
  OP_CLEAR_COLOR,     // colour
  OP_CLEAR_DEPTH,     // depth
  OP_CLEAR,           // flags
  OP_AMBIENT_COLOR,   // colour
  OP_MATERIAL_COLOR,  // colour
  OP_DEPTH_RANGE,     // near, far
  OP_DEPTH_FUNC,      // function
  OP_DRAW_NEAR,       // prim | vtype << 8, count | back << 16: OP_DRAW of vertices
                      // `back` words before this header, no indices
  OP_COUNT
};

constexpr uint32_t MAX_PAYLOAD_WORDS = 17;  // OP_MATRIX

// A draw or a clear.
inline bool WritesPixels(uint32_t op) { return op == OP_DRAW || op == OP_DRAW_NEAR || op == OP_CLEAR; }

// Appends one command to the open list (or runs it at once when no list is
// open). Never writes past the list: a full list is drawn and refilled.
void Emit(Op op, const uint32_t* payload, uint32_t words);

// Appends a draw. Vertices that lie in the list ahead of the writer (handed
// out before the list last refilled) are kept until the draw has run.
void EmitDraw(int prim, int vtype, int count, const void* vertices, const void* indices);
// At the buffer swap: the draw commands emitted since the last swap become
// the shown frame's count (DrawsLastFrame, any thread).
void EndFrameDrawCount();
uint32_t DrawsLastFrame();

// Opens a list in the given memory; commands go there until CloseList.
void OpenList(void* memory);
// Runs what is left of the open list and closes it; returns the bytes used
// since the list was opened or last refilled.
int CloseList();
bool ListOpen();
// Scratch memory inside the open list, or null (see sceGuGetMemory).
void* ListMemory(int bytes);
void ResetList();
void SetListBytes(size_t bytes);
uint64_t ListWraps();

// Returns when everything recorded so far is drawn: the open list's commands
// too (what follows is drawn after them, from the state they end in).
void DrawRecorded();
// Runs the commands in words[0, count) on the given state, in its band only;
// stops at a damaged command.
struct State;
void ExecuteOn(State& state, const uint32_t* words, size_t count);

uint32_t FloatBits(float f);
float BitsFloat(uint32_t bits);
void PutPointer(uint32_t* payload, const void* p);
const void* GetPointer(const uint32_t* payload);

}  // namespace ge
