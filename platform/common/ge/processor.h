// The processor as the stages see it: its one state, its video memory and the
// entry points the display-list reader calls.
#pragma once

#include <cstdint>

#include "platform/common/ge/state.h"

namespace ge {

State& Processor();
uint8_t* Vram();

// Draws count vertices of the given type as primitive prim (vertex.cpp).
void Draw(const State& state, int prim, int vtype, int count, const void* vertices);
// Bytes of one vertex of a type the processor draws, else 0 (vertex.cpp).
int VertexBytes(int vtype);
// Identity matrices everywhere, model stack current (gum.cpp).
void ResetMatrixStacks();
// Fills the colour and/or depth buffer inside the scissor (clear.cpp).
void Clear(const State& state, int flags);

}  // namespace ge
