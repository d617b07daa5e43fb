// Call recorder for tests (see ge_trace.h).
#include "platform/gu.h"
#include "platform/common/ge/ge_trace.h"
#include "platform/common/ge/trace_internal.h"

namespace {
std::vector<GeTraceEvent> gEvents;
}  // namespace

namespace ge {

bool gTraceOn = false;

// Appends whether or not tracing is on; the inline recorders check gTraceOn first. The returned
// pointer lasts only until the next append, which may move the vector.
GeTraceEvent* TraceAdd(GeCall call) {
  gEvents.emplace_back();
  gEvents.back().call = call;
  return &gEvents.back();
}

}  // namespace ge

// Drops the events of any earlier trace, so counts and finds cover only calls made since this
// start.
void GeTraceStart() {
  gEvents.clear();
  ge::gTraceOn = true;
}

void GeTraceStop() { ge::gTraceOn = false; }

const std::vector<GeTraceEvent>& GeTraceEvents() { return gEvents; }

std::size_t GeTraceCount(GeCall call) {
  std::size_t n = 0;
  for (const GeTraceEvent& e : gEvents) n += e.call == call;
  return n;
}

// n counts matches from zero: n = 1 returns the second event of that call.
const GeTraceEvent* GeTraceFind(GeCall call, std::size_t n) {
  for (const GeTraceEvent& e : gEvents) {
    if (e.call == call && n-- == 0) return &e;
  }
  return nullptr;
}

std::size_t GeVertexSize(int vtype) {
  const int texture = vtype & 3;
  const int color = (vtype >> 2) & 7;
  const int normal = (vtype >> 5) & 3;
  const int position = (vtype >> 7) & 3;
  // Only float fields and 8888 colours are drawn.
  if ((texture != 0 && texture != 3) || (color != 0 && color != 7) || (normal != 0 && normal != 3) || position != 3) {
    return 0;
  }
  // Texture, colour and position fields (vtype 3 | 7 << 2 | 3 << 7) give 8 + 4 + 12 = 24 bytes.
  return (texture ? 8 : 0) + (color ? 4 : 0) + (normal ? 12 : 0) + 12;
}
