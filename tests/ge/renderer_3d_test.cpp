// The renderer's 3D mode over the graphics processor: what it sends and what
// comes out on the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "platform/display.h"
#include "platform/gu.h"
#include "platform/common/ge/ge_host.h"
#include "platform/common/ge/ge_trace.h"
#include "tests/ge/cube_mesh.h"

namespace {

class Renderer3D : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    KRenderer::Set3D(true);
    sRenderer = KRenderer::GetInstance();
    sTexture = sRenderer->CreateTexture(8, 8, TEXTURE_VIDEO_MEMORY);
    std::vector<PixelColor> red(64, 0xFF0000FF);
    sTexture->UpdatePixels(0, 0, 8, 8, red.data());
  }
  static void TearDownTestSuite() {
    delete sTexture;
    KRenderer::Destroy();
    KRenderer::Set3D(false);
  }

  // Draws the cube 5 units in front of the eye, turned to show three faces,
  // and returns how many pixels show its texture.
  int DrawCube(float fieldOfView = 75.0f, bool pushPop = false) {
    const std::vector<KTriangle3D> cube = Cube();
    sRenderer->BeginScene();
    sRenderer->SetFieldOfView(fieldOfView);
    sRenderer->Enable3DMode();
    sRenderer->Translate(0, 0, -5);
    if (pushPop) {
      sRenderer->PushMatrix();
      sRenderer->RotateZ(2.0f);
      sRenderer->Translate(3, 0, 0);
      sRenderer->PopMatrix();
    }
    sRenderer->RotateY(0.6f);
    sRenderer->RotateX(0.4f);
    sRenderer->RenderTriangles(sTexture, cube.data(), 0, static_cast<int>(cube.size()));
    sRenderer->Enable2DMode();
    sRenderer->EndScene();
    void* top = nullptr;
    int stride = 0, format = 0;
    sceDisplayGetFrameBuf(&top, &stride, &format, 0);
    mFrame.assign(static_cast<uint32_t*>(top), static_cast<uint32_t*>(top) + stride * 272);
    int red = 0;
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) red += mFrame[y * stride + x] == 0xFF0000FFu;
    return red;
  }

  static KRenderer* sRenderer;
  static KTexture* sTexture;
  std::vector<uint32_t> mFrame;
};

KRenderer* Renderer3D::sRenderer = nullptr;
KTexture* Renderer3D::sTexture = nullptr;

TEST_F(Renderer3D, RenderTrianglesSendsTexturedTrianglesThroughTheMatrices) {
  const std::vector<KTriangle3D> cube = Cube();
  sRenderer->BeginScene();
  sRenderer->Enable3DMode();
  GeTraceStart();
  sRenderer->RenderTriangles(sTexture, cube.data(), 2, 3);
  sRenderer->RenderTriangles(nullptr, cube.data(), 0, 1);
  sRenderer->RenderTriangles(sTexture, cube.data(), 0, 0);
  GeTraceStop();
  sRenderer->Enable2DMode();
  sRenderer->EndScene();

  EXPECT_EQ(GeTraceCount(GeCall::TexImage), 1u) << "the texture is sent once";
  const GeTraceEvent* func = GeTraceFind(GeCall::TexFunc);
  ASSERT_NE(func, nullptr);
  EXPECT_EQ(func->args[0], GU_TFX_ADD);
  EXPECT_EQ(func->args[1], GU_TCC_RGB);
  ASSERT_EQ(GeTraceCount(GeCall::GumDrawArray), 2u);
  const GeTraceEvent* draw = GeTraceFind(GeCall::GumDrawArray);
  EXPECT_EQ(draw->args[0], GU_TRIANGLES);
  EXPECT_EQ(draw->args[1], 0x183);
  EXPECT_EQ(draw->args[2], 9);
  ASSERT_EQ(draw->data.size(), 3 * sizeof(KTriangle3D));
  EXPECT_EQ(std::memcmp(draw->data.data(), &cube[2], 3 * sizeof(KTriangle3D)), 0);
  const GeTraceEvent* color = GeTraceFind(GeCall::Color);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(static_cast<unsigned>(color->args[0]), 0xFF000000u);
}

TEST_F(Renderer3D, ACubeShowsItsTextureWithHiddenFacesCulledAndDepth) {
  const int red = DrawCube();
  // Three faces of a cube 2 units wide at 5 units: several thousand pixels.
  EXPECT_GT(red, 4000);
  EXPECT_LT(red, 20000);
  // The texture comes out as it is (add on a black colour, alpha from the colour).
  EXPECT_EQ(mFrame[136 * 512 + 240], 0xFF0000FFu);
  // The corners of the screen keep the clear colour.
  EXPECT_EQ(mFrame[0] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(Renderer3D, PushAndPopLeaveTheMatrixAsItWas) {
  const int plain = DrawCube();
  const std::vector<uint32_t> first = mFrame;
  const int withPushPop = DrawCube(75.0f, true);
  EXPECT_EQ(plain, withPushPop);
  EXPECT_TRUE(first == mFrame);
}

TEST_F(Renderer3D, ANarrowerFieldOfViewMakesTheCubeLarger) {
  const int wide = DrawCube(90.0f);
  const int narrow = DrawCube(40.0f);
  EXPECT_GT(narrow, wide * 2);
}

TEST_F(Renderer3D, EveryLevelAndThreadCountDrawsTheSameCube) {
  // Depth test, culling, clipping and perspective texturing across the
  // stripes the threads share.
  const int workers = GeHostWorkers();
  GeHostSetSimd(GE_SIMD_SCALAR);
  GeHostSetWorkers(1);
  DrawCube(60.0f);
  const std::vector<uint32_t> reference = mFrame;
  for (int level = GE_SIMD_SCALAR; level <= GeHostBestSimd(); ++level) {
    for (int n : {2, 7}) {
      SCOPED_TRACE(testing::Message() << GeHostSimdName(static_cast<GeSimdLevel>(level)) << ", " << n << " workers");
      GeHostSetSimd(static_cast<GeSimdLevel>(level));
      GeHostSetWorkers(n);
      DrawCube(60.0f);
      EXPECT_TRUE(mFrame == reference);
    }
  }
  GeHostSetSimd(GeHostBestSimd());
  GeHostSetWorkers(workers);
}

}  // namespace
