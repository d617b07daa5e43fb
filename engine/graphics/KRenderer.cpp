// Placeholder until the renderer lands: the frame loop's calls do nothing.
#include "engine/graphics/KRenderer.h"

bool KRenderer::sEnable3D = false;
KRenderer* KRenderer::sInstance = nullptr;

KRenderer::KRenderer() {}
KRenderer::~KRenderer() {}
KRenderer* KRenderer::GetInstance() {
  if (!sInstance) sInstance = new KRenderer();
  return sInstance;
}
void KRenderer::Destroy() {
  delete sInstance;
  sInstance = nullptr;
}
void KRenderer::Set3D(bool enable) { sEnable3D = enable; }
void KRenderer::BeginScene() {}
void KRenderer::EndScene() {}
void KRenderer::ClearScreen(PixelColor) {}
