/*
 * Checks the sprite pool's slots and its passes over sprites: Add fills slots in order and skips
 * null, out-of-range lookups give null, ActivateFree, Activate and RestartAll reset sprites as
 * asked, and UpdateAll, RenderAll and destruction reach sprites through their virtual operations
 * in slot order.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/sprites/KSpritePool.h"

namespace {

KTexture gTexture;

// Logs what the pool calls, to show it goes through the virtual operations.
class LoggingSprite : public KSprite {
 public:
  // Given a texture, so it starts active like any textured sprite; the name tags each log entry.
  LoggingSprite(char name, std::string* log) : KSprite(&gTexture, false, 0, 0, 8, 8), mName(name), mLog(log) {}
  ~LoggingSprite() override { *mLog += std::string("~") + mName; }
  // Calls the base Update so the sprite still animates; Render does not, so nothing is drawn.
  void Update(float dt) override { *mLog += std::string("u") + mName; KSprite::Update(dt); }
  void Render() override { *mLog += std::string("r") + mName; }

 private:
  char mName;
  std::string* mLog;
};

TEST(SpritePool, ActivateFreeRestartsTheFirstInactiveSprite) {
  KSpritePool pool(4);
  KSprite* first = new KSprite(&gTexture, false, 0, 0, 8, 8);
  KSprite* second = new KSprite(&gTexture, false, 0, 0, 8, 8);
  pool.Add(first);
  // Null takes no slot: second lands in slot 1 and slot 2 stays empty.
  pool.Add(nullptr);  // an empty slot stays empty
  pool.Add(second);
  ASSERT_EQ(pool.GetSprite(0), first);
  ASSERT_EQ(pool.GetSprite(1), second);
  EXPECT_EQ(pool.GetSprite(2), nullptr);
  EXPECT_EQ(pool.GetSprite(4), nullptr);
  EXPECT_EQ(pool.GetSprite(-1), nullptr);

  // Both sprites were built with a texture and so start active.
  EXPECT_EQ(pool.ActivateFree(10, 20), nullptr) << "every sprite is active";

  first->SetActive(false);
  // Scale and alpha are changed so the checks below show that ActivateFree resets them.
  first->SetScale(3);
  first->SetAlpha(5);
  EXPECT_EQ(pool.ActivateFree(10, 20), first);
  EXPECT_TRUE(first->IsActive());
  EXPECT_TRUE(first->IsAnimating());
  EXPECT_EQ(first->GetX(), 10.0f);
  EXPECT_EQ(first->GetY(), 20.0f);
  EXPECT_EQ(first->GetScale(), 1.0f);
  EXPECT_EQ(first->GetAlpha(), 255.0f);
}

TEST(SpritePool, AddOnAFullPoolLeavesTheSpriteWithTheCaller) {
  KSpritePool pool(1);
  pool.Add(new KSprite(&gTexture, false, 0, 0, 8, 8));
  KSprite extra(&gTexture, false, 0, 0, 8, 8);
  // The only slot is taken, so the pool keeps no pointer to extra, which lives on the stack.
  pool.Add(&extra);
  EXPECT_NE(pool.GetSprite(0), &extra);

  KSpritePool empty(0);
  EXPECT_EQ(empty.ActivateFree(0, 0), nullptr);
  // A negative size gives zero slots.
  KSpritePool negative(-3);
  EXPECT_EQ(negative.GetSlotCount(), 0);
  EXPECT_EQ(negative.GetSprite(0), nullptr);
}

TEST(SpritePool, UpdatesAndDrawsActiveSpritesInSlotOrderAndDeletesAll) {
  std::string log;
  {
    KSpritePool pool(3);
    pool.Add(new LoggingSprite('a', &log));
    pool.Add(new LoggingSprite('b', &log));
    pool.Add(new LoggingSprite('c', &log));
    pool.GetSprite(1)->SetActive(false);
    pool.UpdateAll(1);
    pool.RenderAll();
    // b is inactive, so both passes skip it, and every update comes before any draw.
    EXPECT_EQ(log, "uaucrarc");
    log.clear();
  }
  // Destroying the pool deletes all three, the inactive b included, in slot order.
  EXPECT_EQ(log, "~a~b~c");
}

TEST(SpritePool, RestartAllLeavesEverySpriteRestartedAndAsAsked) {
  for (bool active : {false, true}) {
    SCOPED_TRACE(active);
    KSpritePool pool(3);
    for (int i = 0; i < 2; ++i) {
      auto* sprite = new KSprite(&gTexture, false, 0, 0, 8, 8);
      sprite->AddFrame(false, 8, 0, 8, 8);
      sprite->SetFrame(1);
      sprite->SetRotation(2);
      sprite->SetActive(i == 0);
      pool.Add(sprite);
    }
    pool.Add(new KSprite(nullptr, false, 0, 0, 0, 0));  // no frames: never shown
    pool.RestartAll(active);
    for (int i = 0; i < 2; ++i) {
      const KSprite* sprite = pool.GetSprite(i);
      EXPECT_EQ(sprite->IsActive(), active) << i;
      EXPECT_TRUE(sprite->IsAnimating()) << i;
      EXPECT_EQ(sprite->GetCurrentFrameIndex(), 0) << i;
      EXPECT_EQ(sprite->GetRotation(), 0.0f) << i;
    }
    EXPECT_FALSE(pool.GetSprite(2)->IsActive());
  }
}

TEST(SpritePool, ActivateIgnoresEmptyAndOutsideSlots) {
  KSpritePool pool(2);
  auto* sprite = new KSprite(&gTexture, false, 0, 0, 8, 8);
  sprite->SetActive(false);
  pool.Add(sprite);
  // Slot 1 is empty and -1 and 7 fall outside the two slots, so none of these calls touches the
  // sprite.
  pool.Activate(1, 5, 6);
  pool.Activate(-1, 5, 6);
  pool.Activate(7, 5, 6);
  EXPECT_FALSE(sprite->IsActive());
  pool.Activate(0, 5, 6);
  EXPECT_TRUE(sprite->IsActive());
  EXPECT_EQ(sprite->GetX(), 5.0f);
  EXPECT_EQ(sprite->GetY(), 6.0f);
}

}  // namespace
