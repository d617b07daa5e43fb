/*
 * DrawTransformed returns without reading its arguments or drawing anything.
 */
#include "platform/host/ge/transform.h"

namespace ge {
void DrawTransformed(const State&, int, int, Pipeline&, VertexFetch, const void*) {}
}  // namespace ge
