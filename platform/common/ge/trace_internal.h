// What the library calls use to feed the call recorder (ge_trace.h).
#pragma once

#include "platform/common/ge/ge_trace.h"

namespace ge {

extern bool gTraceOn;
// Appends an event and returns it for the caller to fill in.
GeTraceEvent* TraceAdd(GeCall call);

// Records a call with up to five integer arguments.
inline void TraceInts(GeCall call, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0,
                      const void* pointer = nullptr) {
  if (!gTraceOn) return;
  GeTraceEvent* e = TraceAdd(call);
  e->args[0] = a0;
  e->args[1] = a1;
  e->args[2] = a2;
  e->args[3] = a3;
  e->args[4] = a4;
  e->pointer = pointer;
}

// Records a call with up to four float arguments.
inline void TraceFloats(GeCall call, float f0 = 0, float f1 = 0, float f2 = 0, float f3 = 0) {
  if (!gTraceOn) return;
  GeTraceEvent* e = TraceAdd(call);
  e->fargs[0] = f0;
  e->fargs[1] = f1;
  e->fargs[2] = f2;
  e->fargs[3] = f3;
}

// Records a draw call with a copy of its vertices (none when the vertex
// layout is one GeVertexSize does not measure).
inline void TraceDraw(GeCall call, int prim, int vtype, int count, const void* vertices) {
  if (!gTraceOn) return;
  GeTraceEvent* e = TraceAdd(call);
  e->args[0] = prim;
  e->args[1] = vtype;
  e->args[2] = count;
  e->pointer = vertices;
  const std::size_t bytes = count > 0 && vertices ? GeVertexSize(vtype) * static_cast<std::size_t>(count) : 0;
  const auto* v = static_cast<const unsigned char*>(vertices);
  e->data.assign(v, v + bytes);
}

}  // namespace ge
