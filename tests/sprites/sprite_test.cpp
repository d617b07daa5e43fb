/*
 * Checks KSprite without drawing: a table of cases steps frames under each animation type, and
 * single tests cover what a sprite starts with, restarting after a hide-at-end animation,
 * frame-index arguments outside the list, heading and speed turned into velocity, and reading back
 * the scale.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "engine/sprites/KSprite.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float HALF_PI = PI / 2;

// Sprites only point at their textures; these tests never draw from the
// pixels, so a bare texture object stands in for a loaded one.
KTexture gTexture;

// Frames lie side by side 16 texels apart; the constructor gives frame 0 and the loop adds the
// rest, so any count below 1 still gives one frame. The caller deletes the sprite.
KSprite* MakeSprite(int frames) {
  auto* sprite = new KSprite(&gTexture, false, 0, 0, 16, 16);
  for (int i = 1; i < frames; ++i) sprite->AddFrame(false, 16.0f * i, 0, 16, 16);
  return sprite;
}

struct AnimationCase {
  const char* name;
  // An int rather than a named type, so the table can hold types outside the ANIM_ values.
  int type;
  int frames;
  float duration;
  float step;
  std::vector<int> indices;  // GetCurrentFrameIndex after each Update
  bool animatingAtEnd;
  bool activeAtEnd;
};

// Makes gtest print only the case name when a case fails.
void PrintTo(const AnimationCase& c, std::ostream* os) { *os << c.name; }

class AnimationTable : public testing::TestWithParam<AnimationCase> {};

TEST_P(AnimationTable, StepsThroughFrames) {
  const AnimationCase& c = GetParam();
  KSprite* sprite = MakeSprite(c.frames);
  sprite->SetAnimationType(c.type);
  sprite->SetFrameDuration(c.duration);
  sprite->StartAnimation();
  std::vector<int> seen;
  // One Update of the same step per expected index, recording the index after each.
  for (std::size_t i = 0; i < c.indices.size(); ++i) {
    sprite->Update(c.step);
    seen.push_back(sprite->GetCurrentFrameIndex());
  }
  EXPECT_EQ(seen, c.indices);
  EXPECT_EQ(sprite->IsAnimating(), c.animatingAtEnd);
  EXPECT_EQ(sprite->IsActive(), c.activeAtEnd);
  delete sprite;
}

// With duration 100 and step 50, the time on a frame reaches 50, 100, 150 and only the third call
// changes frame; the count then starts again from zero, so frame 0 holds for two calls and later
// frames for three: 0,0 then 1,1,1 then 2,2,2.
INSTANTIATE_TEST_SUITE_P(
    Sprite, AnimationTable,
    testing::Values(
        // A frame changes only once the time on it exceeds the duration.
        AnimationCase{"HalfSteps", ANIM_LOOP, 3, 100, 50, {0, 0, 1, 1, 1, 2, 2, 2, 0}, true, true},
        // Surplus time is dropped: one call changes the frame at most once.
        AnimationCase{"HugeStep", ANIM_LOOP, 3, 100, 1000, {1, 2, 0, 1}, true, true},
        AnimationCase{"Loop", ANIM_LOOP, 3, 100, 150, {1, 2, 0, 1, 2, 0}, true, true},
        AnimationCase{"OnceHold", ANIM_ONCE_HOLD, 3, 100, 150, {1, 2, 2, 2}, false, true},
        AnimationCase{"OnceRewind", ANIM_ONCE_REWIND, 3, 100, 150, {1, 2, 0, 0}, false, true},
        // Hiding leaves the animation on, so the index keeps stepping.
        AnimationCase{"OnceHide", ANIM_ONCE_HIDE, 3, 100, 150, {1, 2, 3, 4}, true, false},
        // Each end frame shows for two durations in a row.
        AnimationCase{"PingPong", ANIM_PING_PONG, 3, 100, 150, {1, 2, 2, 1, 0, 0, 1, 2, 2, 1},
                      true, true},
        AnimationCase{"PingPongOneFrame", ANIM_PING_PONG, 1, 100, 150, {0, 0, 0, 0}, true, true},
        // A type without a meaning turns at both ends instead of running below 0.
        AnimationCase{"UnknownType", 9, 3, 100, 150, {1, 2, 2, 1, 0, 0, 1}, true, true},
        AnimationCase{"UnknownNegativeType", -1, 2, 100, 150, {1, 1, 0, 0, 1}, true, true}),
    [](const testing::TestParamInfo<AnimationCase>& info) { return info.param.name; });

TEST(Sprite, StartsShownAndStillWithATextureAndHiddenWithout) {
  // Given a texture, the constructor arguments become the one frame, and the sprite starts active
  // but not animating.
  KSprite with(&gTexture, true, 1, 2, 3, 4);
  EXPECT_TRUE(with.IsActive());
  EXPECT_FALSE(with.IsAnimating());
  ASSERT_EQ(with.GetFrameCount(), 1);
  const KQuad* frame = with.GetCurrentFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->mTex, &gTexture);
  EXPECT_TRUE(frame->mHFlipped);
  EXPECT_EQ(frame->mX, 1);
  EXPECT_EQ(frame->mY, 2);
  EXPECT_EQ(frame->mWidth, 3);
  EXPECT_EQ(frame->mHeight, 4);
  EXPECT_EQ(with.GetTag(), 0);

  KSprite without(nullptr, false, 0, 0, 8, 8);
  EXPECT_FALSE(without.IsActive());
  EXPECT_EQ(without.GetFrameCount(), 0);
  EXPECT_EQ(without.GetCurrentFrame(), nullptr);
  // SetActive is refused while there are no frames; once a frame is added it takes effect.
  without.SetActive(true);
  EXPECT_FALSE(without.IsActive()) << "a sprite without frames cannot be shown";
  without.AddFrame(&gTexture, false, 0, 0, 8, 8);
  without.SetActive(true);
  EXPECT_TRUE(without.IsActive());
  // The texture given to AddFrame is used for later frames too.
  without.AddFrame(false, 8, 0, 8, 8);
  EXPECT_EQ(without.GetFrame(1)->mTex, &gTexture);
}

TEST(Sprite, HiddenAtTheEndOfOnceHideAndBackAfterRestart) {
  KSprite* sprite = MakeSprite(3);
  sprite->SetAnimationType(ANIM_ONCE_HIDE);
  sprite->StartAnimation();
  // Three frame changes run the index from 0 past the last frame to 3, which leaves no current
  // frame and hides the sprite.
  for (int i = 0; i < 3; ++i) sprite->Update(101);
  EXPECT_FALSE(sprite->IsActive());
  EXPECT_EQ(sprite->GetCurrentFrameIndex(), 3);
  EXPECT_EQ(sprite->GetCurrentFrame(), nullptr);

  sprite->SetScale(2, 3);
  sprite->SetAlpha(10);
  sprite->SetRotation(1);
  sprite->SetPosition(7, 8);
  // Restart brings back frame 0, full opacity, unit scale, no rotation, shown and animating.
  sprite->Restart();
  EXPECT_TRUE(sprite->IsActive());
  EXPECT_TRUE(sprite->IsAnimating());
  EXPECT_EQ(sprite->GetCurrentFrame(), sprite->GetFrame(0));
  EXPECT_EQ(sprite->GetScale(), 1.0f);
  EXPECT_EQ(sprite->GetAlpha(), 255.0f);
  EXPECT_EQ(sprite->GetRotation(), 0.0f);
  EXPECT_EQ(sprite->GetX(), 7.0f) << "Restart keeps the position";
  EXPECT_EQ(sprite->GetY(), 8.0f);
  delete sprite;
}

TEST(Sprite, FrameIndexArgumentsOutsideTheListChangeNothing) {
  struct Case {
    int index;
    std::vector<bool> changed;
  };
  // For each index, -1 reaches every frame, 1 only frame 1, and 3 and -2 none; the flags say which
  // of the three frames took the hot spot and flip.
  const Case cases[] = {{-1, {true, true, true}},  {1, {false, true, false}},
                        {3, {false, false, false}}, {-2, {false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    KSprite* sprite = MakeSprite(3);
    sprite->SetHotSpot(16, 13, c.index);
    sprite->SetFlip(true, c.index);
    for (int i = 0; i < 3; ++i) {
      const KQuad* frame = sprite->GetFrame(i);
      EXPECT_EQ(frame->mHotSpotX == 16 && frame->mHotSpotY == 13, c.changed[i]) << i;
      EXPECT_EQ(frame->mHFlipped, c.changed[i]) << i;
    }
    // Frame 2 is chosen first, so an ignored SetFrame shows up as the index staying at 2.
    sprite->SetFrame(2);
    sprite->SetFrame(c.index);
    EXPECT_EQ(sprite->GetCurrentFrameIndex(), c.index == 1 ? 1 : 2);
    EXPECT_EQ(sprite->GetFrame(c.index) != nullptr, c.index == 1);
    delete sprite;
  }
}

TEST(Sprite, HeadingGivesVelocity) {
  KSprite sprite(&gTexture, false, 0, 0, 8, 8);
  sprite.SetPosition(100, 50);
  // The target is straight along +y, giving a quarter turn; the next target lies along -x, giving
  // PI.
  EXPECT_FLOAT_EQ(sprite.TurnTowards(100, 80), HALF_PI);
  EXPECT_FLOAT_EQ(sprite.GetDirection(), HALF_PI);
  // Velocity is speed along the heading: (0, 10) now, and x goes to -10 after the second turn.
  sprite.SetSpeed(10);
  EXPECT_NEAR(sprite.GetVelocityX(), 0.0f, 1e-5f);
  EXPECT_NEAR(sprite.GetVelocityY(), 10.0f, 1e-5f);
  EXPECT_FLOAT_EQ(sprite.TurnTowards(90, 50), PI);
  EXPECT_NEAR(sprite.GetVelocityX(), -10.0f, 1e-5f);
  // Move adds to the position: 100 - 3 and 50 + 4.
  sprite.Move(-3, 4);
  EXPECT_EQ(sprite.GetX(), 97.0f);
  EXPECT_EQ(sprite.GetY(), 54.0f);
}

TEST(Sprite, ScaleReadsBackTheHorizontalOne) {
  KSprite sprite(&gTexture, false, 0, 0, 8, 8);
  // GetScale returns the first, horizontal factor.
  sprite.SetScale(2, 3);
  EXPECT_EQ(sprite.GetScale(), 2.0f);
  sprite.SetScale(0.5f);
  EXPECT_EQ(sprite.GetScale(), 0.5f);
}

}  // namespace
