// The renderer's 3D mode: switching between 2D and 3D drawing, the field of
// view, the matrix operations (on whichever of the library's stacks is
// current) and textured triangles drawn through the matrices.
#include <climits>
#include <cstring>

#include "engine/graphics/KRenderer.h"
#include "platform/gu.h"
#include "platform/gum.h"

namespace {

// The set-up's projection: the handheld screen's 16:9 shape (not 480/272),
// near and far planes.
constexpr float PROJECTION_ASPECT = 16.0f / 9.0f;
constexpr float PROJECTION_NEAR = 0.5f;
constexpr float PROJECTION_FAR = 1000.0f;

// Texture coordinates and position, floats, through the matrices.
constexpr int TRIANGLE_VERTEX_TYPE = GU_TEXTURE_32BITF | GU_VERTEX_32BITF | GU_TRANSFORM_3D;

}  // namespace

void KRenderer::Enable2DMode() {
  mRenderMode = 1;
  sceGuDisable(GU_DEPTH_TEST);
}

void KRenderer::Enable3DMode() {
  mRenderMode = 2;
  mCurrentTexFunc = -1;
  sceGuEnable(GU_DEPTH_TEST);
  ResetModelView();
}

void KRenderer::SetFieldOfView(float degrees) {
  mFieldOfView = degrees;
  // The projection stack stays current afterwards.
  sceGumMatrixMode(GU_PROJECTION);
  sceGumLoadIdentity();
  sceGumPerspective(mFieldOfView, PROJECTION_ASPECT, PROJECTION_NEAR, PROJECTION_FAR);
}

void KRenderer::ResetModelView() {
  sceGumMatrixMode(GU_VIEW);
  sceGumLoadIdentity();
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
}

void KRenderer::PushMatrix() { sceGumPushMatrix(); }

void KRenderer::PopMatrix() { sceGumPopMatrix(); }

void KRenderer::RotateX(float radians) { sceGumRotateX(radians); }

void KRenderer::RotateY(float radians) { sceGumRotateY(radians); }

void KRenderer::RotateZ(float radians) { sceGumRotateZ(radians); }

void KRenderer::Translate(float x, float y, float z) {
  const ScePspFVector3 v = {x, y, z};
  sceGumTranslate(&v);
}

void KRenderer::RenderTriangles(KTexture* texture, const KTriangle3D* triangles, int start, int count) {
  if (!DrawingAllowed()) return;
  if (texture) BindTexture(texture);
  if (!triangles || count <= 0) return;
  const long long bytes = static_cast<long long>(count) * sizeof(KTriangle3D);
  if (bytes > INT_MAX) return;
  void* memory = sceGuGetMemory(static_cast<int>(bytes));
  if (!memory) return;  // more than the display list can hold
  std::memcpy(memory, triangles + start, static_cast<size_t>(bytes));
  sceGuColor(0xFF000000);
  sceGumDrawArray(GU_TRIANGLES, TRIANGLE_VERTEX_TYPE, count * 3, nullptr, memory);
}
