// Processor state: the registers that display-list commands set and that the
// drawing stages read. One instance lives for the whole program (the
// processor); sceGuInit puts it back to its start values.
//
// Every field holds what the last command asked for, already checked: a
// texture that could not be sampled safely is marked unusable here, so the
// sampler never has to doubt its buffer.
#pragma once

#include <cstdint>

namespace ge {

constexpr int SCREEN_WIDTH = 480;
constexpr int SCREEN_HEIGHT = 272;
constexpr uint32_t VRAM_BYTES = 0x200000;
constexpr int MAX_TEXTURE_SIZE = 512;

// The texture a draw samples. Sizes are powers of two up to 512; the row
// length (tbw) is at least the width. A swizzled texture narrower than one
// swizzle block (4 pixels) or lower than one (8 rows) is read as plain rows,
// so no read can fall outside its width x height buffer.
struct Texture {
  const uint32_t* bits = nullptr;
  int width = 0, height = 0;
  int tbw = 0;  // pixels per row of the buffer
  bool swizzled = false;
  bool usable = false;
};

enum MatrixSlot { MATRIX_PROJECTION = 0, MATRIX_VIEW = 1, MATRIX_MODEL = 2 };

struct State {
  // Frame buffer and depth buffer, as offsets into video memory.
  uint32_t fbOffset = 0;
  int fbFormat = 3;
  int fbWidth = 512;  // row stride in pixels
  uint32_t zbOffset = 0;
  int zbWidth = 0;
  // Drawing region: the displayed size (sceGuDispBuffer) cut to what the
  // buffer and video memory hold.
  int displayWidth = SCREEN_WIDTH, displayHeight = SCREEN_HEIGHT;
  int regionWidth = SCREEN_WIDTH, regionHeight = SCREEN_HEIGHT;

  // The rows this copy of the state draws (see bands.h), [bandTop,
  // bandBottom), and where it counts the work of each row it draws (null:
  // not counted).
  int bandTop = 0, bandBottom = 0x7FFFFFFF;
  uint32_t* rowWork = nullptr;

  // Screen mapping of transformed vertices.
  int offsetX = 0, offsetY = 0;  // in pixels (the library's 1/16 units / 16)
  float viewportCx = 2048, viewportCy = 2048;
  float viewportW = SCREEN_WIDTH, viewportH = SCREEN_HEIGHT;

  int scissorX0 = 0, scissorY0 = 0, scissorX1 = SCREEN_WIDTH, scissorY1 = SCREEN_HEIGHT;  // as given

  uint32_t enabled = 0;  // bit n: sceGuEnable(n)
  int frontFace = 0;
  int shadeModel = 1;

  // Texture
  int texFormat = 3;
  int texSwizzle = 0;
  Texture texture;
  const void* texBits = nullptr;  // as given; `texture` is rebuilt from these
  int texWidth = 0, texHeight = 0, texBufferWidth = 0;
  int minFilter = 0, magFilter = 0;
  int wrapU = 0, wrapV = 0;
  uint32_t texEnvColor = 0;
  float texScaleU = 1, texScaleV = 1, texOffsetU = 0, texOffsetV = 0;
  int texFunc = 0, texAlpha = 0;

  // Blending
  int blendOp = 0, blendSrc = 2, blendDst = 3;
  uint32_t blendFixSrc = 0, blendFixDst = 0;

  uint32_t clearColor = 0;
  uint32_t clearDepth = 0;
  uint32_t materialColor = 0xFFFFFFFF;
  int depthNear = 0, depthFar = 65535;
  int depthFunc = 1;

  float matrix[3][16] = {};

  bool IsEnabled(int cap) const { return (enabled >> cap) & 1u; }
};

// The pixels a draw may touch: [x0, x1) x [y0, y1), already cut to the rows
// of its band; and where a drawn span's work is counted (see bands.h).
struct ClipRect {
  int x0, y0, x1, y1;
  // WORK_ROWS + 1 counts, each row's work less the row's above (so that a
  // run of rows is counted in two additions; a sum down the rows gives each
  // row's work), wrapping as unsigned numbers do.
  uint32_t* rowWork = nullptr;
  // Work of a span of `pixels` in row y (0 <= y < y1), or of a primitive's
  // setup, in about the cost of a pixel.
  static constexpr uint32_t SPAN_WORK = 8, PRIMITIVE_WORK = 48;
  static constexpr int WORK_ROWS = 512;
  void Count(int64_t y, int64_t work) const { CountRows(y, y + 1, work); }
  // The same work in each of rows [y, end).
  void CountRows(int64_t y, int64_t end, int64_t work) const {
    if (!rowWork || y >= end || y >= WORK_ROWS) return;
    rowWork[y] += static_cast<uint32_t>(work);
    rowWork[end < WORK_ROWS ? end : WORK_ROWS] -= static_cast<uint32_t>(work);
  }
};
ClipRect DrawClip(const State& state);

// The depth buffer, or null when it does not hold the whole drawing region
// inside video memory.
uint16_t* DepthBuffer(const State& state);

// Rebuilds state.texture from the raw texture registers.
void UpdateTexture(State& state);
// Recomputes the drawing region from the frame buffer registers.
void UpdateRegion(State& state);
void ResetState(State& state);
// Carries out one display-list command (op from display_list.h) on the state;
// draws and clears go on to their stages.
void ApplyCommand(State& state, uint32_t op, const uint32_t* payload, uint32_t words);

}  // namespace ge
