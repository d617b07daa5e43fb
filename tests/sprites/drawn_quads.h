// What sprites and fonts asked the renderer to draw, read back from the
// graphics-library trace: one entry per quad strip drawn.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "platform/common/ge/ge_trace.h"

struct DrawnStrip {
  float u;                       // texel column of the top-left vertex
  float left, top;               // top-left vertex on the screen
  float right, bottom;           // bottom-right vertex on the screen
  PixelColor color;              // top-left vertex colour
  KQuadVertex vertices[4];       // top-left, bottom-left, top-right, bottom-right
};

// Runs draw inside a frame with the trace on and returns the strips drawn.
template <class Draw>
std::vector<DrawnStrip> DrawnStrips(Draw draw) {
  KRenderer* renderer = KRenderer::GetInstance();
  renderer->BeginScene();
  GeTraceStart();
  draw();
  GeTraceStop();
  renderer->EndScene();
  std::vector<DrawnStrip> strips;
  for (const GeTraceEvent& event : GeTraceEvents()) {
    if (event.call != GeCall::DrawArray || event.args[2] != 4) continue;
    const KQuadVertex* v = event.Vertices<KQuadVertex>();
    DrawnStrip strip{v[0].u, v[0].x, v[0].y, v[3].x, v[3].y, v[0].color, {v[0], v[1], v[2], v[3]}};
    strips.push_back(strip);
  }
  return strips;
}
