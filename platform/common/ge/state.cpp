// State: carries display-list commands into the processor's registers.
//
// Values are checked here, once, so the drawing stages can trust them: the
// drawing region never reaches past video memory, drawing is clipped to the
// region and the scissor, and a texture is usable only when its size is a power of two from 1
// to 512, its row length covers its width, and its buffer is given.
#include <algorithm>
#include <cstring>

#include "platform/gu.h"
#include "platform/common/ge/display_list.h"
#include "platform/common/ge/processor.h"

namespace ge {
namespace {

bool PowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

int I(uint32_t v) { return static_cast<int>(v); }

}  // namespace

void ResetState(State& state) {
  state = State{};
  for (float* m : state.matrix) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
  }
  UpdateRegion(state);
}

void UpdateTexture(State& state) {
  Texture& t = state.texture;
  t.bits = static_cast<const uint32_t*>(state.texBits);
  t.width = state.texWidth;
  t.height = state.texHeight;
  t.tbw = state.texBufferWidth;
  t.usable = t.bits && (reinterpret_cast<uintptr_t>(t.bits) & 3) == 0 && state.texFormat == GU_PSM_8888 &&
             PowerOfTwo(t.width) && PowerOfTwo(t.height) && t.width <= MAX_TEXTURE_SIZE &&
             t.height <= MAX_TEXTURE_SIZE && t.tbw >= t.width && t.tbw <= 4096;
  // A buffer smaller than one swizzle block (4 pixels x 8 rows) has no blocks
  // to hold its pixels; it is read as plain rows.
  t.swizzled = state.texSwizzle != 0 && t.tbw >= 4 && (t.tbw & 3) == 0 && t.height >= 8;
}

void UpdateRegion(State& state) {
  int width = std::min(std::max(state.displayWidth, 0), std::max(state.fbWidth, 0));
  int height = std::max(state.displayHeight, 0);
  // Rows must lie inside video memory.
  const uint32_t rowBytes = static_cast<uint32_t>(std::max(state.fbWidth, 0)) * 4u;
  if (state.fbOffset >= VRAM_BYTES || rowBytes == 0 || (state.fbOffset & 3) != 0) {
    width = height = 0;
  } else {
    const uint32_t room = VRAM_BYTES - state.fbOffset;
    // The last row only needs `width` pixels, not the whole stride.
    const uint32_t fullRows = room >= width * 4u ? (room - width * 4u) / rowBytes + 1 : 0;
    height = std::min<int64_t>(height, fullRows);
  }
  state.regionWidth = width;
  state.regionHeight = height;
}

ClipRect DrawClip(const State& state) {
  ClipRect r{0, std::max(0, state.bandTop), state.regionWidth, std::min(state.regionHeight, state.bandBottom),
             state.rowWork};
  if (state.IsEnabled(2)) {  // scissor test
    r.x0 = std::max(r.x0, state.scissorX0);
    r.y0 = std::max(r.y0, state.scissorY0);
    r.x1 = std::min(r.x1, state.scissorX1);
    r.y1 = std::min(r.y1, state.scissorY1);
  }
  if (r.x1 < r.x0) r.x1 = r.x0;
  if (r.y1 < r.y0) r.y1 = r.y0;
  return r;
}

uint16_t* DepthBuffer(const State& state) {
  if (state.zbWidth < state.regionWidth || state.regionHeight == 0 || state.regionWidth == 0) return nullptr;
  const uint64_t end = uint64_t{state.zbOffset} +
                       (uint64_t(state.regionHeight - 1) * uint64_t(state.zbWidth) + uint64_t(state.regionWidth)) * 2u;
  if (end > VRAM_BYTES || (state.zbOffset & 1)) return nullptr;
  return reinterpret_cast<uint16_t*>(Vram() + state.zbOffset);
}

void ApplyCommand(State& state, uint32_t op, const uint32_t* p, uint32_t words) {
  // Every command's payload length is fixed; a short one is ignored.
  static const uint8_t kPayload[OP_COUNT] = {0, 0, 2, 7, 17, 3, 2, 2, 2, 4, 4, 1, 1, 4, 6,
                                             2, 2, 1, 2, 2,  2, 0, 5, 1, 1, 1, 1, 1, 2, 1, 2};
  static_assert(sizeof kPayload == OP_COUNT, "one payload length per command");
  if (op >= OP_COUNT || words < kPayload[op]) return;

  switch (static_cast<Op>(op)) {
    case OP_NOP:
    case OP_MEMORY:
    case OP_TEX_FLUSH:
    case OP_COUNT:
      break;
    case OP_ENABLE:
      if (p[0] < 32) {
        const uint32_t bit = 1u << p[0];
        state.enabled = p[1] ? state.enabled | bit : state.enabled & ~bit;
      }
      break;
    case OP_DRAW:
      Draw(state, I(p[0]), I(p[1]), I(p[2]), GetPointer(p + 3));
      break;
    case OP_DRAW_NEAR:
      Draw(state, I(p[0] & 0xFF), I(p[0] >> 8), I(p[1] & 0xFFFF), p - 1 - (p[1] >> 16));
      break;
    case OP_MATRIX:
      if (p[0] < 3) {
        for (int i = 0; i < 16; ++i) state.matrix[p[0]][i] = BitsFloat(p[1 + i]);
      }
      break;
    case OP_DRAW_BUFFER:
      state.fbFormat = I(p[0]);
      state.fbOffset = p[1];
      state.fbWidth = I(p[2]);
      UpdateRegion(state);
      break;
    case OP_DEPTH_BUFFER:
      state.zbOffset = p[0];
      state.zbWidth = I(p[1]);
      break;
    case OP_REGION:
      state.displayWidth = I(p[0]);
      state.displayHeight = I(p[1]);
      UpdateRegion(state);
      break;
    case OP_OFFSET:
      // The library takes the offset in whole pixels of the 4096 x 4096 space.
      state.offsetX = I(p[0]);
      state.offsetY = I(p[1]);
      break;
    case OP_VIEWPORT:
      state.viewportCx = BitsFloat(p[0]);
      state.viewportCy = BitsFloat(p[1]);
      state.viewportW = BitsFloat(p[2]);
      state.viewportH = BitsFloat(p[3]);
      break;
    case OP_SCISSOR:
      state.scissorX0 = I(p[0]);
      state.scissorY0 = I(p[1]);
      state.scissorX1 = I(p[2]);
      state.scissorY1 = I(p[3]);
      break;
    case OP_FRONT_FACE:
      state.frontFace = I(p[0]);
      break;
    case OP_SHADE_MODEL:
      state.shadeModel = I(p[0]);
      break;
    case OP_TEX_MODE:
      state.texFormat = I(p[0]);
      state.texSwizzle = I(p[3]);
      UpdateTexture(state);
      break;
    case OP_TEX_IMAGE:
      // Only level 0 is sampled (no mipmaps).
      if (p[0] == 0) {
        state.texWidth = I(p[1]);
        state.texHeight = I(p[2]);
        state.texBufferWidth = I(p[3]);
        state.texBits = GetPointer(p + 4);
        UpdateTexture(state);
      }
      break;
    case OP_TEX_FILTER:
      state.minFilter = I(p[0]);
      state.magFilter = I(p[1]);
      break;
    case OP_TEX_WRAP:
      state.wrapU = I(p[0]);
      state.wrapV = I(p[1]);
      break;
    case OP_TEX_ENV_COLOR:
      state.texEnvColor = p[0] & 0xFFFFFF;
      break;
    case OP_TEX_SCALE:
      state.texScaleU = BitsFloat(p[0]);
      state.texScaleV = BitsFloat(p[1]);
      break;
    case OP_TEX_OFFSET:
      state.texOffsetU = BitsFloat(p[0]);
      state.texOffsetV = BitsFloat(p[1]);
      break;
    case OP_TEX_FUNC:
      state.texFunc = I(p[0]);
      state.texAlpha = I(p[1]);
      break;
    case OP_BLEND:
      state.blendOp = I(p[0]);
      state.blendSrc = I(p[1]);
      state.blendDst = I(p[2]);
      state.blendFixSrc = p[3] & 0xFFFFFF;
      state.blendFixDst = p[4] & 0xFFFFFF;
      break;
    case OP_CLEAR_COLOR:
      state.clearColor = p[0];
      break;
    case OP_CLEAR_DEPTH:
      state.clearDepth = p[0];
      break;
    case OP_CLEAR:
      Clear(state, I(p[0]));
      break;
    case OP_AMBIENT_COLOR:
    case OP_MATERIAL_COLOR:
      // Both set the colour of vertices that carry none.
      state.materialColor = p[0];
      break;
    case OP_DEPTH_RANGE:
      state.depthNear = I(p[0]);
      state.depthFar = I(p[1]);
      break;
    case OP_DEPTH_FUNC:
      state.depthFunc = I(p[0]);
      break;
  }
}

}  // namespace ge
