// Vertex transform for vertices in model space (3D drawing).
#pragma once

#include "platform/common/ge/pixel.h"
#include "platform/common/ge/raster.h"
#include "platform/common/ge/state.h"

namespace ge {

// Reads vertex i of a draw (position in model space, texture coordinates as
// given).
using VertexFetch = ScreenVertex (*)(const void* context, int i);

// Transforms, clips and draws count vertices as primitive prim.
void DrawTransformed(const State& state, int prim, int count, Pipeline& pipe, VertexFetch fetch, const void* context);

}  // namespace ge
