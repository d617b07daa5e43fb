// 3D: projection, culling, depth, near-plane clipping, perspective-correct
// texturing and the matrix stacks.
#include <cmath>

#include "platform/gum.h"
#include "tests/ge/ge_fixture.h"

namespace getest {
namespace {

struct Vertex3D {
  float u, v;
  float x, y, z;
};
struct ColorVertex3D {
  uint32_t color;
  float x, y, z;
};
constexpr int TEX_3D = GU_TEXTURE_32BITF | GU_VERTEX_32BITF;  // 0x183, as the renderer's triangles
constexpr int COLOR_3D = GU_COLOR_8888 | GU_VERTEX_32BITF;
constexpr int DEPTH_OFFSET = 0x110000;

// The renderer's 3D set-up: depth buffer, depth range 65535..0 with
// greater-or-equal, clockwise front faces, a 75 degree perspective at 16:9.
class Transform : public GeTest {
 protected:
  void SetUp() override {
    GeTest::SetUp();
    sceGuDepthBuffer(reinterpret_cast<void*>(DEPTH_OFFSET), STRIDE);
    sceGuDepthRange(65535, 0);
    sceGuDepthFunc(GU_GEQUAL);
    sceGuEnable(GU_DEPTH_TEST);
    sceGuFrontFace(GU_CW);
    sceGuDisable(GU_CULL_FACE);
    sceGuClearDepth(0);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuTexScale(1, 1);
    sceGuTexOffset(0, 0);
    sceGumMatrixMode(GU_PROJECTION);
    sceGumLoadIdentity();
    sceGumPerspective(75.0f, 16.0f / 9.0f, 0.5f, 1000.0f);
    sceGumMatrixMode(GU_VIEW);
    sceGumLoadIdentity();
    sceGumMatrixMode(GU_MODEL);
    sceGumLoadIdentity();
  }

  template <class V>
  void Draw3D(int prim, int vtype, std::initializer_list<V> vertices) {
    auto* memory = static_cast<V*>(sceGuGetMemory(static_cast<int>(vertices.size() * sizeof(V))));
    ASSERT_NE(memory, nullptr);
    std::copy(vertices.begin(), vertices.end(), memory);
    sceGumDrawArray(prim, vtype, static_cast<int>(vertices.size()), nullptr, memory);
  }

  void Triangle(uint32_t color, float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                float z2) {
    Draw3D<ColorVertex3D>(GU_TRIANGLES, COLOR_3D, {{color, x0, y0, z0}, {color, x1, y1, z1}, {color, x2, y2, z2}});
  }

  // Screen position of a view-space point under the set-up's projection.
  static float ScreenX(float x, float z) {
    return 240.0f + 240.0f * (1.0f / std::tan(37.5f * 3.14159265f / 180.0f)) / (16.0f / 9.0f) * x / -z;
  }
  static float ScreenY(float y, float z) {
    return 136.0f - 136.0f * (1.0f / std::tan(37.5f * 3.14159265f / 180.0f)) * y / -z;
  }
};

TEST_F(Transform, ProjectsThroughTheMatrices) {
  sceGuDisable(GU_TEXTURE_2D);
  const ScePspFVector3 move = {1.0f, 0.5f, 0.0f};
  sceGumTranslate(&move);
  Draw3D<ColorVertex3D>(GU_POINTS, COLOR_3D, {{0xFFFFFFFF, 0, 0, -2}});
  Flush();
  const int x = static_cast<int>(std::floor(ScreenX(1, -2))), y = static_cast<int>(std::floor(ScreenY(0.5f, -2)));
  EXPECT_EQ(Pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0), 1);
}

TEST_F(Transform, PushAndPopRestoreTheMatrix) {
  sceGuDisable(GU_TEXTURE_2D);
  const ScePspFVector3 move = {1.0f, 0.5f, 0.0f};
  const ScePspFVector3 away = {5.0f, 5.0f, 5.0f};
  sceGumTranslate(&move);
  sceGumPushMatrix();
  sceGumRotateZ(1.0f);
  sceGumTranslate(&away);
  sceGumPopMatrix();
  sceGumPopMatrix();  // nothing left to pop: ignored
  Draw3D<ColorVertex3D>(GU_POINTS, COLOR_3D, {{0xFFFFFFFF, 0, 0, -2}});
  // Each stack keeps its own saved matrices.
  sceGumMatrixMode(GU_VIEW);
  sceGumPushMatrix();
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
  sceGumMatrixMode(GU_VIEW);
  sceGumPopMatrix();
  sceGumMatrixMode(GU_MODEL);
  Draw3D<ColorVertex3D>(GU_POINTS, COLOR_3D, {{0xFF0000FF, 0, 0, -2}});
  Flush();
  const int x = static_cast<int>(std::floor(ScreenX(1, -2))), y = static_cast<int>(std::floor(ScreenY(0.5f, -2)));
  EXPECT_EQ(Pixel(x, y), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(240, 136), 0xFF0000FFu) << "the model matrix was made identity again";
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0), 2);
}

TEST_F(Transform, CullingLeavesOnlyTheCubeFacesThatFaceTheViewer) {
  // A unit cube, each face wound clockwise as seen from outside, turned so
  // that three faces show. Every pixel drawn adds one: with culling no pixel
  // is covered twice, without it the hidden faces cover the same pixels.
  const float p[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  // Quads listed counter-clockwise seen from outside in y-up space, which is
  // clockwise on the y-down screen.
  const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  std::vector<ColorVertex3D> cube;
  for (const auto& f : faces) {
    for (int k : {0, 1, 2, 0, 2, 3}) cube.push_back({0x01010101, p[f[k]][0], p[f[k]][1], p[f[k]][2]});
  }
  auto draw = [&](bool cull) {
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    sceGuDisable(GU_DEPTH_TEST);
    sceGuDisable(GU_TEXTURE_2D);
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
    if (cull) {
      sceGuEnable(GU_CULL_FACE);
    } else {
      sceGuDisable(GU_CULL_FACE);
    }
    sceGumLoadIdentity();
    const ScePspFVector3 back = {0, 0, -6};
    sceGumTranslate(&back);
    sceGumRotateY(0.6f);
    sceGumRotateX(0.4f);
    auto* memory = static_cast<ColorVertex3D*>(sceGuGetMemory(static_cast<int>(cube.size() * sizeof(ColorVertex3D))));
    std::copy(cube.begin(), cube.end(), memory);
    sceGumDrawArray(GU_TRIANGLES, COLOR_3D, static_cast<int>(cube.size()), nullptr, memory);
    Flush();
    int once = 0, more = 0;
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) {
        const uint32_t r = Pixel(x, y) & 0xFF;
        once += r == 1;
        more += r > 1;
      }
    return std::make_pair(once, more);
  };
  const auto culled = draw(true);
  EXPECT_GT(culled.first, 2000);
  EXPECT_EQ(culled.second, 0);
  const auto all = draw(false);
  EXPECT_GT(all.second, 2000) << "without culling the far faces lie under the near ones";
  EXPECT_EQ(all.first + all.second, culled.first) << "the same outline either way";

  // Turned the other way round (counter-clockwise front faces), the near
  // faces are the ones culled.
  sceGuFrontFace(GU_CCW);
  const auto inverted = draw(true);
  EXPECT_EQ(inverted.second, 0);
  EXPECT_EQ(inverted.first, culled.first);
}

TEST_F(Transform, DepthKeepsTheNearerTriangleInEitherOrder) {
  sceGuDisable(GU_TEXTURE_2D);
  sceGuDisable(GU_BLEND);
  for (bool nearFirst : {false, true}) {
    SCOPED_TRACE(nearFirst ? "near drawn first" : "far drawn first");
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
    auto nearOne = [&] { Triangle(0xFF0000FF, -1, -1, -3, 1, -1, -3, 0, 1, -3); };
    auto farOne = [&] { Triangle(0xFFFF0000, -2, 0, -4, 2, 0, -4, 0, 2, -4); };
    if (nearFirst) {
      nearOne();
      farOne();
    } else {
      farOne();
      nearOne();
    }
    Flush();
    // Where both cover the screen the red (near) one shows; the blue one
    // shows where only it reaches.
    EXPECT_EQ(Pixel(240, 120), 0xFF0000FFu);
    EXPECT_EQ(Pixel(240, static_cast<int>(ScreenY(1.6f, -4))), 0xFFFF0000u);
    const auto* depth = reinterpret_cast<const uint16_t*>(static_cast<uint8_t*>(sceGeEdramGetAddr()) + DEPTH_OFFSET);
    // Depth of the near triangle at z = -3: clip z over w = -z, then 65535
    // at the near plane (-1) down to 0 at the far one (+1).
    const double n = 0.5, f = 1000.0, z = -3.0;
    const double ndc = ((f + n) / (n - f) * z + 2.0 * f * n / (n - f)) / -z;
    EXPECT_NEAR(depth[120 * STRIDE + 240], 32767.5 - 32767.5 * ndc, 2.0);
  }
}

TEST_F(Transform, TrianglesCrossingTheNearPlaneAreCutNotTurnedInsideOut) {
  // A floor triangle below the eye reaching from in front of the viewer to
  // behind it. Its visible part lies below the horizon; drawn without
  // clipping, the corner behind the eye would throw pixels above it.
  sceGuDisable(GU_TEXTURE_2D);
  sceGuDisable(GU_DEPTH_TEST);
  Triangle(0xFFFFFFFF, -2, -1, -3, 2, -1, -3, 0, -1, 5);
  Flush();
  int below = 0, above = 0;
  for (int y = 0; y < 272; ++y)
    for (int x = 0; x < 480; ++x) {
      if (Pixel(x, y) == 0) continue;
      (y >= 136 ? below : above) += 1;
    }
  EXPECT_GT(below, 5000);
  EXPECT_EQ(above, 0);
  // The cut edge at the near plane runs along the bottom of the screen, so the
  // bottom row is covered across its middle.
  EXPECT_EQ(Pixel(240, 271), 0xFFFFFFFFu);

  // Wholly behind the eye: nothing.
  Clear(0);
  Triangle(0xFFFFFFFF, -2, -1, 3, 2, -1, 3, 0, -1, 5);
  Flush();
  EXPECT_EQ(CountNot(0, 0, 480, 272, 0), 0);
}

TEST_F(Transform, TextureCoordinatesFollowPerspective) {
  // A wall from (-1, z -1) on the left to (1, z -3) on the right, black on
  // its left half (u < 0.5), white on its right. The change lies where the
  // wall's middle (0, z -2) projects, not halfway across the screen between
  // its edges as a flat interpolation would put it.
  std::vector<uint32_t> texels = {0xFF000000, 0xFFFFFFFF};
  SetTexture(texels, 2, 1, false);
  sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
  sceGuDisable(GU_DEPTH_TEST);
  Draw3D<Vertex3D>(GU_TRIANGLE_STRIP, TEX_3D,
                   {{0, 0, -1, -0.5f, -1}, {0, 1, -1, 0.5f, -1}, {1, 0, 1, -0.5f, -3}, {1, 1, 1, 0.5f, -3}});
  Flush();
  const float middle = ScreenX(0, -2);                        // 240
  const float flat = (ScreenX(-1, -1) + ScreenX(1, -3)) / 2;  // about 181
  ASSERT_GT(middle - flat, 40.0f);
  int change = -1;
  for (int x = static_cast<int>(ScreenX(-1, -1)) + 1; x < static_cast<int>(ScreenX(1, -3)); ++x) {
    if (Pixel(x, 136) == 0xFFFFFFFFu) {
      change = x;
      break;
    }
  }
  EXPECT_NEAR(change, middle, 1.5);
  // Texture scale and offset apply to transformed texture coordinates:
  // scale 0.5 shows only the black half.
  Clear(0xFF0000FF);
  sceGuTexScale(0.5f, 1.0f);
  Draw3D<Vertex3D>(GU_TRIANGLE_STRIP, TEX_3D,
                   {{0, 0, -1, -0.5f, -1}, {0, 1, -1, 0.5f, -1}, {1, 0, 1, -0.5f, -3}, {1, 1, 1, 0.5f, -3}});
  Flush();
  EXPECT_EQ(Pixel(static_cast<int>(middle) + 20, 136), 0xFF000000u);
}

}  // namespace
}  // namespace getest
