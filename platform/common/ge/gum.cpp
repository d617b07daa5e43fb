// Matrix stacks: projection, view and model, each a current matrix with up to
// MATRIX_DEPTH saved below it. Matrices are column-major 4 x 4 (element
// [column * 4 + row]) and operations multiply on the right, so the last
// operation applies to vertices first. sceGumDrawArray sends the matrices that
// changed since the last draw, then the draw. A push on a full stack or a pop
// on an empty one is ignored (the current matrix stays as it is).
#include "platform/gum.h"

#include <cmath>
#include <cstring>

#include "platform/gu.h"
#include "platform/common/ge/display_list.h"
#include "platform/common/ge/trace_internal.h"

using namespace ge;

namespace {

constexpr int MATRIX_DEPTH = 32;

struct Stack {
  float current[16];
  float saved[MATRIX_DEPTH][16];
  int depth = 0;
  bool dirty = true;
};

Stack gStacks[3];
int gMode = GU_MODEL;
bool gInitialised = false;

void Identity(float* m) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void EnsureInitialised() {
  if (gInitialised) return;
  for (Stack& s : gStacks) Identity(s.current);
  gInitialised = true;
}

Stack& Current() {
  EnsureInitialised();
  return gStacks[gMode];
}

// current = current x m
void MultiplyCurrent(const float* m) {
  Stack& s = Current();
  float r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += s.current[k * 4 + row] * m[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  }
  std::memcpy(s.current, r, sizeof r);
  s.dirty = true;
}

void Rotate(int axis, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  float m[16];
  Identity(m);
  // Indices of the two axes the rotation mixes, in right-handed order.
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  m[a * 4 + a] = c;
  m[a * 4 + b] = s;
  m[b * 4 + a] = -s;
  m[b * 4 + b] = c;
  MultiplyCurrent(m);
}

}  // namespace

extern "C" {

void sceGumMatrixMode(int mode) {
  TraceInts(GeCall::MatrixMode, mode);
  if (mode >= GU_PROJECTION && mode <= GU_MODEL) gMode = mode;
}

void sceGumLoadIdentity(void) {
  TraceInts(GeCall::LoadIdentity);
  Stack& s = Current();
  Identity(s.current);
  s.dirty = true;
}

void sceGumPerspective(float fovy, float aspect, float nearZ, float farZ) {
  TraceFloats(GeCall::Perspective, fovy, aspect, nearZ, farZ);
  const float angle = fovy * 0.5f * 3.14159265358979f / 180.0f;
  const float cotangent = std::cos(angle) / std::sin(angle);
  const float depth = nearZ - farZ;
  float m[16] = {};
  m[0] = cotangent / aspect;
  m[5] = cotangent;
  m[10] = (farZ + nearZ) / depth;
  m[11] = -1.0f;
  m[14] = 2.0f * farZ * nearZ / depth;
  MultiplyCurrent(m);
}

void sceGumPushMatrix(void) {
  TraceInts(GeCall::PushMatrix);
  Stack& s = Current();
  if (s.depth == MATRIX_DEPTH) return;
  std::memcpy(s.saved[s.depth++], s.current, sizeof s.current);
}

void sceGumPopMatrix(void) {
  TraceInts(GeCall::PopMatrix);
  Stack& s = Current();
  if (s.depth == 0) return;
  std::memcpy(s.current, s.saved[--s.depth], sizeof s.current);
  s.dirty = true;
}

void sceGumRotateX(float angle) {
  TraceFloats(GeCall::RotateX, angle);
  Rotate(0, angle);
}

void sceGumRotateY(float angle) {
  TraceFloats(GeCall::RotateY, angle);
  Rotate(1, angle);
}

void sceGumRotateZ(float angle) {
  TraceFloats(GeCall::RotateZ, angle);
  Rotate(2, angle);
}

void sceGumTranslate(const ScePspFVector3* v) {
  if (!v) return;
  TraceFloats(GeCall::Translate, v->x, v->y, v->z);
  float m[16];
  Identity(m);
  m[12] = v->x;
  m[13] = v->y;
  m[14] = v->z;
  MultiplyCurrent(m);
}

void sceGumDrawArray(int prim, int vtype, int count, const void* indices, const void* vertices) {
  TraceDraw(GeCall::GumDrawArray, prim, vtype, count, vertices);
  EnsureInitialised();
  for (int slot = 0; slot < 3; ++slot) {
    Stack& s = gStacks[slot];
    if (!s.dirty) continue;
    uint32_t payload[17];
    payload[0] = static_cast<uint32_t>(slot);
    for (int i = 0; i < 16; ++i) payload[1 + i] = FloatBits(s.current[i]);
    Emit(OP_MATRIX, payload, 17);
    s.dirty = false;
  }
  EmitDraw(prim, vtype, count, vertices, indices);
}

}  // extern "C"

namespace ge {
// sceGuInit starts the stacks afresh: identity everywhere, model current.
void ResetMatrixStacks() {
  gInitialised = false;
  for (Stack& s : gStacks) {
    s.depth = 0;
    s.dirty = true;
  }
  gMode = GU_MODEL;
  EnsureInitialised();
}
}  // namespace ge
