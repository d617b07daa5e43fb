// Call recorder for tests: while enabled, every graphics-library call
// (sceGu*, sceGum*) is appended to a log, in call order, with its arguments,
// so a test can check what the engine sent without looking at pixels:
//
//   GeTraceStart();
//   renderer->RenderQuad(quad, 10, 20, 0, 1, 1);
//   EXPECT_EQ(GeTraceCount(GeCall::TexImage), 1u);
//   const GeTraceEvent* draw = GeTraceFind(GeCall::DrawArray);
//   const auto* v = draw->Vertices<KQuadVertex>();   // draw->args[2] of them
//   GeTraceStop();
//
// What each event holds:
//   args      the call's integer arguments in order; colours are their bits
//             (sceGuColor(0xFF0000FF) gives args[0] == 0xFF0000FF as int).
//             DrawArray/GumDrawArray: prim, vtype, count.
//             TexImage: mipmap, width, height, tbw.  TexFunc: tfx, tcc.
//             BlendFunc: op, src, dest, srcfix, destfix.  Scissor: x, y, w, h.
//             Enable/Disable: state.  TexMode: tpsm, maxmips, a2, swizzle.
//             TexFilter: min, mag.  Clear: flags.  MatrixMode: mode.
//   fargs     the call's float arguments in order (TexScale, TexOffset,
//             Perspective, Rotate*, Translate's x, y, z).
//   pointer   the call's pointer argument as passed (vertices, texture
//             buffer, buffer offset, list).
//   data      DrawArray/GumDrawArray: a copy of the count vertices, taken at
//             the call (their size follows from vtype); empty otherwise.
//
// Main thread only, like the library itself. Recording costs one branch per
// call while off. Not for use by the engine or the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class GeCall {
  Init,
  Term,
  Start,
  Finish,
  Sync,
  GetMemory,
  DrawArray,
  GumDrawArray,
  DrawBuffer,
  DispBuffer,
  DepthBuffer,
  SwapBuffers,
  Display,
  Offset,
  Viewport,
  Scissor,
  Enable,
  Disable,
  FrontFace,
  ShadeModel,
  TexMode,
  TexImage,
  TexFilter,
  TexWrap,
  TexEnvColor,
  TexScale,
  TexOffset,
  TexFunc,
  TexFlush,
  BlendFunc,
  ClearColor,
  ClearDepth,
  Clear,
  AmbientColor,
  Color,
  DepthRange,
  DepthFunc,
  MatrixMode,
  LoadIdentity,
  Perspective,
  PushMatrix,
  PopMatrix,
  RotateX,
  RotateY,
  RotateZ,
  Translate,
};

struct GeTraceEvent {
  GeCall call = GeCall::Init;
  int args[5] = {0, 0, 0, 0, 0};
  float fargs[4] = {0, 0, 0, 0};
  const void* pointer = nullptr;
  std::vector<unsigned char> data;

  // The copied vertices viewed as records of type V (for draws).
  template <class V>
  const V* Vertices() const {
    return reinterpret_cast<const V*>(data.data());
  }
};

// Clears the log and starts recording.
void GeTraceStart();
// Stops recording; the log stays readable until the next GeTraceStart.
void GeTraceStop();
const std::vector<GeTraceEvent>& GeTraceEvents();
// How many events of that call the log holds.
std::size_t GeTraceCount(GeCall call);
// The n-th event (from 0) of that call, or null.
const GeTraceEvent* GeTraceFind(GeCall call, std::size_t n = 0);
// Bytes of one vertex of the given vertex type (0 for a type the processor
// does not draw).
std::size_t GeVertexSize(int vtype);
