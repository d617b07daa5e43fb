// What sprites and fonts asked the renderer to draw, read back from the
// graphics-library trace: one entry per quad drawn, whether as a strip of
// four corners or, upright and of one colour, as a sprite of two.
#pragma once

#include <algorithm>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "platform/gu.h"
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
    if (event.call != GeCall::DrawArray) continue;
    const KQuadVertex* v = event.Vertices<KQuadVertex>();
    if (event.args[0] == GU_TRIANGLE_STRIP && event.args[2] == 4) {
      strips.push_back({v[0].u, v[0].x, v[0].y, v[3].x, v[3].y, v[0].color, {v[0], v[1], v[2], v[3]}});
    } else if (event.args[0] == GU_SPRITES && event.args[2] == 2) {
      const KQuadVertex& a = v[0];
      const KQuadVertex& b = v[1];
      const KQuadVertex bottomLeft{a.u, b.v, b.color, a.x, b.y, b.z};
      const KQuadVertex topRight{b.u, a.v, b.color, b.x, a.y, a.z};
      strips.push_back({a.u, a.x, a.y, b.x, b.y, a.color, {a, bottomLeft, topRight, b}});
    }
  }
  return strips;
}
