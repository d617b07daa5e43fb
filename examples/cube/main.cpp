// example_cube: the renderer's 3D mode. The launcher asks for the 3D option
// (a depth buffer and the matrix stacks); each frame draws a textured crate
// of 12 triangles turning in front of the camera and a small crate orbiting
// it, so that the depth test hides whichever is behind and back faces are
// culled. The title bar is drawn in 2D mode on top.
#include <cmath>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "examples/common/ExampleCommon.h"

namespace {

constexpr PixelColor SKY = 0xFF402818;  // also the clear colour of the depth pass
constexpr int CUBE_TRIANGLES = 12;

// The six faces of a cube from -1 to 1, two triangles each. Each face is
// wound clockwise seen from outside with y up, the renderer's front-face
// order, so the faces turned away from the camera are culled. Texture
// coordinates run 0 to 1 across each face (the library's texture scale is 1).
void BuildCube(KTriangle3D* triangles) {
  struct Face {
    float n[3], u[3], v[3];
  } faces[6] = {
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  const int order[2][3] = {{0, 2, 1}, {0, 3, 2}};
  int t = 0;
  for (const Face& f : faces) {
    for (const auto& tri : order) {
      for (int k = 0; k < 3; k++) {
        const float s = corners[tri[k]][0], r = corners[tri[k]][1];
        KTriangle3D::Vertex& v = triangles[t].v[k];
        v.u = (s + 1) * 0.5f;
        v.v = (1 - r) * 0.5f;
        v.x = f.n[0] + s * f.u[0] + r * f.v[0];
        v.y = f.n[1] + s * f.u[1] + r * f.v[1];
        v.z = f.n[2] + s * f.u[2] + r * f.v[2];
      }
      t++;
    }
  }
}

class CubeApp : public KApp {
 public:
  void Create() override {
    ExampleUseResources();
    mCrate = KRenderer::GetInstance()->LoadTexture("crate.png", TEXTURE_VIDEO_MEMORY);
    BuildCube(mCube);
  }
  void Destroy() override { delete mCrate; }
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();
    if (engine->IsButtonPressed(PSP_CTRL_CROSS)) mSpinning = !mSpinning;
    ExampleScreenshotKey();
    if (mSpinning) mTime += engine->GetFrameSeconds();
  }
  void Render() override {
    KRenderer* renderer = KRenderer::GetInstance();
    renderer->ClearScreen(SKY);

    renderer->Enable3DMode();  // model stack current, view and model identity
    renderer->Translate(0, 0, -4.2f);
    renderer->RotateX(0.45f + mTime * 0.5f);
    renderer->RotateY(mTime * 0.8f);
    renderer->RenderTriangles(mCrate, mCube, 0, CUBE_TRIANGLES);

    // The moon: a small crate on an orbit through the big one's space.
    renderer->PushMatrix();
    renderer->RotateY(mTime * 1.7f);
    renderer->Translate(1.55f, 0.2f, 0);
    renderer->RotateZ(mTime * 3.0f);
    renderer->RotateX(mTime * 2.0f);
    ScaledCube(renderer, 0.35f);
    renderer->PopMatrix();

    renderer->Enable2DMode();
    KBitmapFont* font = ExampleCaptionFont();
    font->Render(ALIGN_CENTER, "12 textured triangles, depth test, back faces culled", 240, 250);
    ExampleDrawTitle("3D cube", {{PSP_CTRL_CROSS, "spin on/off"}});
  }
  void Pause() override {}
  void Resume() override {}

 private:
  // The matrix stack has no scale operation, so the small cube has its own
  // triangles, made from the big one's.
  void ScaledCube(KRenderer* renderer, float scale) {
    if (mSmallScale != scale) {
      for (int t = 0; t < CUBE_TRIANGLES; t++) {
        for (int k = 0; k < 3; k++) {
          mSmall[t].v[k] = mCube[t].v[k];
          mSmall[t].v[k].x *= scale;
          mSmall[t].v[k].y *= scale;
          mSmall[t].v[k].z *= scale;
        }
      }
      mSmallScale = scale;
    }
    renderer->RenderTriangles(mCrate, mSmall, 0, CUBE_TRIANGLES);
  }

  KTexture* mCrate = nullptr;
  KTriangle3D mCube[CUBE_TRIANGLES];
  KTriangle3D mSmall[CUBE_TRIANGLES];
  float mSmallScale = 0.0f;
  float mTime = 0.0f;
  bool mSpinning = true;
};

}  // namespace

const char* KLauncher::GetTitle() { return "3D cube"; }
unsigned KLauncher::GetStartFlags() { return LAUNCH_FLAG_3D; }
KApp* KLauncher::MakeApp() { return new CubeApp(); }
