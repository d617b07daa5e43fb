// Clears: fill the colour buffer with the clear colour and/or the depth
// buffer with the clear depth, over the drawing region cut by the scissor
// (so a clip rectangle limits a clear as it limits drawing), in the rows of
// the state's band. Every clear writes whole 32-bit pixels, alpha included;
// blending and texturing play no part.
#include <algorithm>

#include "platform/gu.h"
#include "platform/common/ge/kernels.h"
#include "platform/common/ge/processor.h"

namespace ge {

void Clear(const State& state, int flags) {
  const ClipRect r = DrawClip(state);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  const int width = r.x1 - r.x0;
  // An empty drawing region (a buffer outside video memory) clears nothing.
  if ((flags & GU_COLOR_BUFFER_BIT) && state.fbFormat == GU_PSM_8888) {
    auto* frame = reinterpret_cast<uint32_t*>(Vram() + state.fbOffset);
    const FillFn fill = SelectKernels(-1)->fill;
    for (int y = r.y0; y < r.y1; ++y) {
      fill(frame + static_cast<ptrdiff_t>(y) * state.fbWidth + r.x0, width, state.clearColor);
    }
  }
  if (flags & GU_DEPTH_BUFFER_BIT) {
    uint16_t* depth = DepthBuffer(state);
    if (depth) {
      const auto value = static_cast<uint16_t>(state.clearDepth);
      for (int y = r.y0; y < r.y1; ++y) {
          uint16_t* row = depth + static_cast<ptrdiff_t>(y) * state.zbWidth + r.x0;
        std::fill(row, row + width, value);
      }
    }
  }
}

}  // namespace ge
