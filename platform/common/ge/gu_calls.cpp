// The graphics library's calls: each checks nothing it need not, records
// itself for the call recorder, and becomes a display-list command. What the
// library keeps for itself (the buffers it swaps, whether the display is on)
// lives here; everything the processor reads travels through the list.
#include <cstring>

#include "platform/display.h"
#include "platform/ge.h"
#include "platform/gu.h"
#include "platform/common/ge/bands.h"
#include "platform/common/ge/display_list.h"
#include "platform/common/ge/processor.h"
#include "platform/common/ge/trace_internal.h"

using namespace ge;

namespace {

struct Library {
  int drawFormat = GU_PSM_8888;
  uint32_t drawOffset = 0;
  int drawWidth = 512;
  uint32_t dispOffset = 0;
  int dispWidth = SCREEN_WIDTH, dispHeight = SCREEN_HEIGHT;
  int dispStride = 512;
  uint32_t depthOffset = 0;
  int depthWidth = 0;
  bool displayOn = false;
};

Library gLib;

uint32_t U(int v) { return static_cast<uint32_t>(v); }

// Buffers are given as offsets into video memory; a pointer into video memory
// itself is taken as its offset too.
uint32_t VramOffset(const void* p) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(p);
  const uintptr_t base = reinterpret_cast<uintptr_t>(Vram());
  if (v >= base && v < base + VRAM_BYTES) return static_cast<uint32_t>(v - base);
  return v < VRAM_BYTES ? static_cast<uint32_t>(v) : VRAM_BYTES;
}

void EmitDrawBuffer() {
  const uint32_t p[3] = {U(gLib.drawFormat), gLib.drawOffset, U(gLib.drawWidth)};
  Emit(OP_DRAW_BUFFER, p, 3);
}

void EmitDepthBuffer() {
  const uint32_t p[2] = {gLib.depthOffset, U(gLib.depthWidth)};
  Emit(OP_DEPTH_BUFFER, p, 2);
}

void EmitRegion() {
  const uint32_t p[2] = {U(gLib.dispWidth), U(gLib.dispHeight)};
  Emit(OP_REGION, p, 2);
}

// The display reads the buffer it is given: what is recorded must be drawn.
void ShowDisplayBuffer() {
  DrawRecorded();
  if (!gLib.displayOn || gLib.dispOffset >= VRAM_BYTES) {
    sceDisplaySetFrameBuf(nullptr, gLib.dispStride, gLib.drawFormat, PSP_DISPLAY_SETBUF_NEXTFRAME);
    return;
  }
  sceDisplaySetFrameBuf(Vram() + gLib.dispOffset, gLib.dispStride, gLib.drawFormat, PSP_DISPLAY_SETBUF_NEXTFRAME);
}

// Out of line, so that an untraced draw, the most frequent call, goes
// straight on to the list.
[[gnu::noinline, gnu::cold]] void TraceDrawArray(int prim, int vtype, int count, const void* vertices) {
  TraceDraw(GeCall::DrawArray, prim, vtype, count, vertices);
}

void Emit1(Op op, uint32_t a) { Emit(op, &a, 1); }

void Emit2(Op op, uint32_t a, uint32_t b) {
  const uint32_t p[2] = {a, b};
  Emit(op, p, 2);
}

}  // namespace

extern "C" {

void sceGuInit(void) {
  TraceInts(GeCall::Init);
  WaitForDrawing();  // what is not yet handed over is dropped
  ResetList();
  gLib = Library{};
  ResetState(Processor());
  ResetMatrixStacks();
}

void sceGuTerm(void) {
  TraceInts(GeCall::Term);
  CloseList();
  WaitForDrawing();
}

void sceGuStart(int context, void* list) {
  TraceInts(GeCall::Start, context, 0, 0, 0, 0, list);
  OpenList(list);
  // A new list starts from the library's buffers, which a swap may have changed.
  EmitDrawBuffer();
  EmitDepthBuffer();
  EmitRegion();
}

// A list is drawn by the drawing threads as it is recorded and after it is
// finished, while the caller goes on (bands.h); sceGuSync waits until all
// that is recorded is drawn, whatever its arguments. Called within a list,
// it lets the caller change memory the draws recorded so far read (a
// texture's pixels) without changing what they draw.
int sceGuFinish(void) {
  TraceInts(GeCall::Finish);
  return CloseList();
}

int sceGuSync(int mode, int what) {
  TraceInts(GeCall::Sync, mode, what);
  DrawRecorded();
  return 0;
}

void* sceGuGetMemory(int size) {
  TraceInts(GeCall::GetMemory, size);
  return ListMemory(size);
}

void sceGuDrawArray(int prim, int vtype, int count, const void* indices, const void* vertices) {
  if (gTraceOn) TraceDrawArray(prim, vtype, count, vertices);
  EmitDraw(prim, vtype, count, vertices, indices);
}

void sceGuDrawBuffer(int psm, void* fbp, int frameWidth) {
  TraceInts(GeCall::DrawBuffer, psm, frameWidth, 0, 0, 0, fbp);
  gLib.drawFormat = psm;
  gLib.drawOffset = VramOffset(fbp);
  gLib.drawWidth = frameWidth;
  EmitDrawBuffer();
}

void sceGuDispBuffer(int width, int height, void* dispbp, int dispbw) {
  TraceInts(GeCall::DispBuffer, width, height, dispbw, 0, 0, dispbp);
  gLib.dispWidth = width;
  gLib.dispHeight = height;
  gLib.dispOffset = VramOffset(dispbp);
  gLib.dispStride = dispbw;
  EmitRegion();
  if (gLib.displayOn) ShowDisplayBuffer();
}

void sceGuDepthBuffer(void* zbp, int zbw) {
  TraceInts(GeCall::DepthBuffer, zbw, 0, 0, 0, 0, zbp);
  gLib.depthOffset = VramOffset(zbp);
  gLib.depthWidth = zbw;
  EmitDepthBuffer();
}

void* sceGuSwapBuffers(void) {
  TraceInts(GeCall::SwapBuffers);
  EndFrameDrawCount();
  const uint32_t drawn = gLib.drawOffset;
  gLib.drawOffset = gLib.dispOffset;
  gLib.dispOffset = drawn;
  EmitDrawBuffer();
  ShowDisplayBuffer();
  return reinterpret_cast<void*>(static_cast<uintptr_t>(gLib.drawOffset));
}

int sceGuDisplay(int state) {
  TraceInts(GeCall::Display, state);
  const int was = gLib.displayOn ? 1 : 0;
  gLib.displayOn = state != 0;
  ShowDisplayBuffer();
  return was;
}

void sceGuOffset(unsigned int x, unsigned int y) {
  TraceInts(GeCall::Offset, static_cast<int>(x), static_cast<int>(y));
  Emit2(OP_OFFSET, x, y);
}

void sceGuViewport(int cx, int cy, int width, int height) {
  TraceInts(GeCall::Viewport, cx, cy, width, height);
  const uint32_t p[4] = {FloatBits(static_cast<float>(cx)), FloatBits(static_cast<float>(cy)),
                         FloatBits(static_cast<float>(width)), FloatBits(static_cast<float>(height))};
  Emit(OP_VIEWPORT, p, 4);
}

void sceGuScissor(int x, int y, int width, int height) {
  TraceInts(GeCall::Scissor, x, y, width, height);
  const uint32_t p[4] = {U(x), U(y), U(x + width), U(y + height)};
  Emit(OP_SCISSOR, p, 4);
}

void sceGuEnable(int state) {
  TraceInts(GeCall::Enable, state);
  Emit2(OP_ENABLE, U(state), 1);
}

void sceGuDisable(int state) {
  TraceInts(GeCall::Disable, state);
  Emit2(OP_ENABLE, U(state), 0);
}

void sceGuFrontFace(int order) {
  TraceInts(GeCall::FrontFace, order);
  Emit1(OP_FRONT_FACE, U(order));
}

void sceGuShadeModel(int mode) {
  TraceInts(GeCall::ShadeModel, mode);
  Emit1(OP_SHADE_MODEL, U(mode));
}

void sceGuTexMode(int tpsm, int maxmips, int a2, int swizzle) {
  TraceInts(GeCall::TexMode, tpsm, maxmips, a2, swizzle);
  const uint32_t p[4] = {U(tpsm), U(maxmips), U(a2), U(swizzle)};
  Emit(OP_TEX_MODE, p, 4);
}

void sceGuTexImage(int mipmap, int width, int height, int tbw, const void* tbp) {
  TraceInts(GeCall::TexImage, mipmap, width, height, tbw, 0, tbp);
  uint32_t p[6] = {U(mipmap), U(width), U(height), U(tbw)};
  PutPointer(p + 4, tbp);
  Emit(OP_TEX_IMAGE, p, 6);
}

void sceGuTexFilter(int min, int mag) {
  TraceInts(GeCall::TexFilter, min, mag);
  Emit2(OP_TEX_FILTER, U(min), U(mag));
}

void sceGuTexWrap(int u, int v) {
  TraceInts(GeCall::TexWrap, u, v);
  Emit2(OP_TEX_WRAP, U(u), U(v));
}

void sceGuTexEnvColor(unsigned int color) {
  TraceInts(GeCall::TexEnvColor, static_cast<int>(color));
  Emit1(OP_TEX_ENV_COLOR, color);
}

void sceGuTexScale(float u, float v) {
  TraceFloats(GeCall::TexScale, u, v);
  Emit2(OP_TEX_SCALE, FloatBits(u), FloatBits(v));
}

void sceGuTexOffset(float u, float v) {
  TraceFloats(GeCall::TexOffset, u, v);
  Emit2(OP_TEX_OFFSET, FloatBits(u), FloatBits(v));
}

void sceGuTexFunc(int tfx, int tcc) {
  TraceInts(GeCall::TexFunc, tfx, tcc);
  Emit2(OP_TEX_FUNC, U(tfx), U(tcc));
}

void sceGuTexFlush(void) {
  TraceInts(GeCall::TexFlush);
  Emit(OP_TEX_FLUSH, nullptr, 0);
}

void sceGuBlendFunc(int op, int src, int dest, unsigned int srcfix, unsigned int destfix) {
  TraceInts(GeCall::BlendFunc, op, src, dest, static_cast<int>(srcfix), static_cast<int>(destfix));
  const uint32_t p[5] = {U(op), U(src), U(dest), srcfix, destfix};
  Emit(OP_BLEND, p, 5);
}

void sceGuClearColor(unsigned int color) {
  TraceInts(GeCall::ClearColor, static_cast<int>(color));
  Emit1(OP_CLEAR_COLOR, color);
}

void sceGuClearDepth(unsigned int depth) {
  TraceInts(GeCall::ClearDepth, static_cast<int>(depth));
  Emit1(OP_CLEAR_DEPTH, depth);
}

void sceGuClear(int flags) {
  TraceInts(GeCall::Clear, flags);
  Emit1(OP_CLEAR, U(flags));
}

void sceGuAmbientColor(unsigned int color) {
  TraceInts(GeCall::AmbientColor, static_cast<int>(color));
  Emit1(OP_AMBIENT_COLOR, color);
}

void sceGuColor(unsigned int color) {
  TraceInts(GeCall::Color, static_cast<int>(color));
  Emit1(OP_MATERIAL_COLOR, color);
}

void sceGuDepthRange(int nearZ, int farZ) {
  TraceInts(GeCall::DepthRange, nearZ, farZ);
  Emit2(OP_DEPTH_RANGE, U(nearZ), U(farZ));
}

void sceGuDepthFunc(int function) {
  TraceInts(GeCall::DepthFunc, function);
  Emit1(OP_DEPTH_FUNC, U(function));
}

}  // extern "C"
