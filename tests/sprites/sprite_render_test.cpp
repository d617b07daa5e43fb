// What a sprite asks of the renderer: one quad at its position, scale,
// rotation, tint and opacity, or nothing at all.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sprites/KSprite.h"
#include "tests/sprites/drawn_quads.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = PI / 2;

class SpriteRender : public testing::Test {
 protected:
  void SetUp() override { mTexture = KRenderer::GetInstance()->CreateTexture(64, 64, TEXTURE_MAIN_MEMORY); }
  void TearDown() override { delete mTexture; }
  KTexture* mTexture = nullptr;
};

TEST_F(SpriteRender, HotSpotLandsOnThePositionAndScalesAboutIt) {
  KSprite sprite(mTexture, false, 4, 2, 35, 30);
  sprite.SetHotSpot(16, 13, -1);
  sprite.SetPosition(100, 50);
  sprite.SetScale(2, 3);
  const auto strips = DrawnStrips([&] { sprite.Render(); });
  ASSERT_EQ(strips.size(), 1u);
  EXPECT_FLOAT_EQ(strips[0].left, 100 - 2 * 16);
  EXPECT_FLOAT_EQ(strips[0].top, 50 - 3 * 13);
  EXPECT_FLOAT_EQ(strips[0].right, 100 - 2 * 16 + 2 * 35);
  EXPECT_FLOAT_EQ(strips[0].bottom, 50 - 3 * 13 + 3 * 30);
  EXPECT_FLOAT_EQ(strips[0].u, 4);
  EXPECT_FLOAT_EQ(strips[0].vertices[0].v, 2);
}

TEST_F(SpriteRender, RotationTurnsAboutTheHotSpot) {
  KSprite sprite(mTexture, false, 0, 0, 20, 10);
  sprite.SetHotSpot(10, 5, -1);
  sprite.SetPosition(200, 100);
  sprite.SetRotation(HALF_PI);
  const auto strips = DrawnStrips([&] { sprite.Render(); });
  ASSERT_EQ(strips.size(), 1u);
  // A quarter turn clockwise: the top-left corner (-10, -5) from the hot
  // spot goes to (5, -10).
  EXPECT_NEAR(strips[0].vertices[0].x, 205, 1e-3);
  EXPECT_NEAR(strips[0].vertices[0].y, 90, 1e-3);
}

TEST_F(SpriteRender, TintAndOpacityGoIntoTheVertexColour) {
  struct Case {
    float alpha;
    unsigned tint;
    PixelColor color;
  };
  const Case cases[] = {
      {255.0f, 0xFFFFFF, 0xFFFFFFFF},
      {127.9f, 0x123456, 0x7F123456},  // truncated toward zero
      {0.5f, 0x0000FF, 0x000000FF},
      {300.0f, 0x00FF00, 0xFF00FF00},  // held at the ends, never spilling into the tint
      {-5.0f, 0x00FF00, 0x0000FF00},
      {std::numeric_limits<float>::quiet_NaN(), 0xFFFFFF, 0x00FFFFFF},
      {64.0f, 0xAB123456, 0x40123456},  // the tint's top byte is dropped
  };
  KSprite sprite(mTexture, false, 0, 0, 8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    sprite.SetAlpha(c.alpha);
    sprite.SetColor(c.tint);
    const auto strips = DrawnStrips([&] { sprite.Render(); });
    ASSERT_EQ(strips.size(), 1u);
    for (const KQuadVertex& v : strips[0].vertices) EXPECT_EQ(v.color, c.color);
  }
}

TEST_F(SpriteRender, DrawsNothingHiddenOffTheListOrWithoutTexture) {
  KSprite hidden(mTexture, false, 0, 0, 8, 8);
  hidden.SetActive(false);
  KSprite pastTheEnd(mTexture, false, 0, 0, 8, 8);
  pastTheEnd.SetAnimationType(ANIM_ONCE_HIDE);
  pastTheEnd.StartAnimation();
  pastTheEnd.Update(101);
  pastTheEnd.SetActive(true);  // shown, but its index is one past the last frame
  ASSERT_EQ(pastTheEnd.GetCurrentFrame(), nullptr);
  KSprite untextured(nullptr, false, 0, 0, 8, 8);
  untextured.AddFrame(false, 0, 0, 8, 8);
  untextured.SetActive(true);
  ASSERT_TRUE(untextured.IsActive());
  const auto strips = DrawnStrips([&] {
    hidden.Render();
    pastTheEnd.Render();
    untextured.Render();
  });
  EXPECT_TRUE(strips.empty());
}

}  // namespace
