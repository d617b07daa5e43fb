#include "game/Playfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameRandom.h"

namespace {

constexpr float DT = 1.0f / 60.0f;

struct SoundLog : PlaySounds {
  std::string log;  // "D" for a loss, "B" for a bounce, in order
  void PlayDie() override { log += 'D'; }
  void PlayBounce() override { log += 'B'; }
};

// A field with every wumble lost, so a test places only the ones it needs.
Playfield EmptyField() {
  Playfield p;
  p.mAlive = WUMBLE_COUNT;
  p.mSpeedBase = 30;
  p.mSpeedRange = 50;
  for (WumbleState& w : p.mWumbles) w = {0, 0, 0, 0, 0, false};
  return p;
}

// The generator's first draws from its start state 1, worked out by hand
// from state = state * 6364136223846793005 + 1, bits 32..62.
constexpr int FIRST_DRAW = 1481765933;
constexpr int SECOND_DRAW = 1085377743;

TEST(GameRandomTest, FollowsTheRuntimeGeneratorFromItsStart) {
  GameRandRestart();
  const int expected[] = {FIRST_DRAW, SECOND_DRAW, 1270216262, 1191391529, 812669700};
  for (int value : expected) EXPECT_EQ(GameRand(), value);
}

TEST(GameRandomTest, RandomFromTakesTheTruncatingRemainder) {
  struct Case {
    int base, range, expected;
  } cases[] = {
      {0, 480, FIRST_DRAW % 480},  // 173
      {30, -7, 30 + 4},            // a negative range still gives 0 .. |range| - 1
      {15, 1, 15},
      {30, 0, 30},                 // no spread: the base, not a division by zero
  };
  for (const Case& c : cases) {
    GameRandRestart();
    EXPECT_EQ(RandomFrom(c.base, c.range), c.expected) << c.base << ", " << c.range;
  }
}

TEST(PlayfieldTest, ResetLaysOutTheSameFirstGameAtEveryStart) {
  GameRandRestart();
  Playfield p;
  p.Reset();
  // Draws 1-4: x = 1481765933 % 480 = 173; y = 100 - 1085377743 % 100 = 57;
  // vy = 30 + 1270216262 % 50 = 42; vx = 15 + 1191391529 % 25 = 19.
  const WumbleState& first = p.mWumbles[0];
  EXPECT_EQ(first.x, 173.0f);
  EXPECT_EQ(first.y, 57.0f);
  EXPECT_EQ(first.vy, 42.0f);
  EXPECT_EQ(first.vx, 19.0f);
  EXPECT_EQ(first.angle, 0.0f);
  EXPECT_TRUE(first.alive);
  EXPECT_EQ(p.mAlive, 20);
  EXPECT_EQ(p.mScore, 0);
  EXPECT_EQ(p.mSpeedBase, 30);
  EXPECT_EQ(p.mSpeedRange, 50);
  for (const WumbleState& w : p.mWumbles) {
    EXPECT_TRUE(w.x >= 0 && w.x <= 479 && w.y >= 1 && w.y <= 100) << w.x << ", " << w.y;
    EXPECT_TRUE(w.vy >= 30 && w.vy <= 79 && w.vx >= 15 && w.vx <= 39) << w.vy << ", " << w.vx;
  }

  // The generator goes on: the next game differs, a new start repeats the first.
  Playfield second = p;
  second.Reset();
  EXPECT_NE(second.mWumbles[0].x, first.x);
  GameRandRestart();
  Playfield again;
  again.Reset();
  for (int i = 0; i < WUMBLE_COUNT; i++) {
    EXPECT_EQ(again.mWumbles[i].x, p.mWumbles[i].x);
    EXPECT_EQ(again.mWumbles[i].y, p.mWumbles[i].y);
    EXPECT_EQ(again.mWumbles[i].vy, p.mWumbles[i].vy);
    EXPECT_EQ(again.mWumbles[i].vx, p.mWumbles[i].vx);
  }
}

TEST(PlayfieldTest, PointInBoxCountsEdgesAsOutside) {
  const Point2 lo{10, 20}, hi{30, 40};
  struct Case {
    Point2 p;
    bool inside;
  } cases[] = {
      {{20, 30}, true},      {{10.01f, 20.01f}, true}, {{29.99f, 39.99f}, true},
      {{10, 30}, false},     {{30, 30}, false},        {{20, 20}, false},
      {{20, 40}, false},     {{10, 20}, false},        {{5, 30}, false},
      {{20, 45}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointInBox(c.p, lo, hi), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(PlayfieldTest, CornersInBoxFindsAnyCornerOfTheSecondBoxOnly) {
  const Point2 aMin{0, 0}, aMax{100, 100};
  struct Case {
    const char* what;
    Point2 bMin, bMax;
    bool hit;
  } cases[] = {
      {"min corner inside", {90, 90}, {120, 120}, true},
      {"max corner inside", {-20, -20}, {10, 10}, true},
      {"max x, min y inside", {-20, 90}, {10, 120}, true},
      {"min x, max y inside", {90, -20}, {120, 10}, true},
      {"all corners inside", {10, 10}, {20, 20}, true},
      {"encloses A, no corner inside", {-10, -10}, {110, 110}, false},
      {"crosses A as a bar, no corner inside", {-10, 40}, {110, 60}, false},
      {"corner on A's edge", {100, 100}, {120, 120}, false},
      {"apart", {200, 200}, {220, 220}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CornersInBox(aMin, aMax, c.bMin, c.bMax), c.hit) << c.what;
  // Not symmetric: A's corners lie inside the enclosing box.
  EXPECT_TRUE(CornersInBox({-10, -10}, {110, 110}, aMin, aMax));
}

TEST(PlayfieldTest, StickMovesThePadWithinItsLimits) {
  const float step = DT * PAD_SPEED;
  struct Case {
    uint8_t stick;
    float startX;
    float expectedX;
  } cases[] = {
      {63, 240, 240 - step}, {64, 240, 240},          {128, 240, 240},
      {192, 240, 240},       {193, 240, 240 + step},  {255, 240, 240 + step},
      {0, 40, 40 - step},    {0, 37, 37},             {0, 30, 30},
      {255, 440, 440 + step}, {255, 443, 443},
  };
  for (const Case& c : cases) {
    Playfield p = EmptyField();
    p.mPadX = c.startX;
    SoundLog sounds;
    p.Step(DT, c.stick, sounds);
    EXPECT_FLOAT_EQ(p.mPadX, c.expectedX) << int(c.stick) << " from " << c.startX;
    EXPECT_EQ(p.mPadY, PAD_Y);
  }

  // The move that crosses a limit is made whole; the next one is not made.
  Playfield p = EmptyField();
  p.mPadX = 40;
  SoundLog sounds;
  p.Step(DT, 0, sounds);
  p.Step(DT, 0, sounds);
  EXPECT_FLOAT_EQ(p.mPadX, 40 - step);
}

TEST(PlayfieldTest, MovesSpinsAndReflectsOffTheEdges) {
  struct Case {
    const char* what;
    WumbleState start;
    float x, y, vx, vy;
  } cases[] = {
      {"straight", {100, 100, 0, 60, 30, true}, 100.5f, 101, 30, 60},
      {"top", {100, 0.5f, 0, -60, 30, true}, 100.5f, -0.5f, 30, 60},
      {"right edge", {479.8f, 100, 0, 60, 30, true}, 480.3f, 101, -30, 60},
      {"left edge", {0.2f, 100, 0, 60, -30, true}, -0.3f, 101, 30, 60},
      {"left edge moving away", {-0.2f, 100, 0, 60, 30, true}, 0.3f, 101, 30, 60},
  };
  for (const Case& c : cases) {
    Playfield p = EmptyField();
    p.mPadX = 1000;
    p.mWumbles[0] = c.start;
    SoundLog sounds;
    p.Step(DT, 128, sounds);
    const WumbleState& w = p.mWumbles[0];
    EXPECT_NEAR(w.x, c.x, 1e-4) << c.what;
    EXPECT_NEAR(w.y, c.y, 1e-4) << c.what;
    EXPECT_EQ(w.vx, c.vx) << c.what;
    EXPECT_EQ(w.vy, c.vy) << c.what;
    EXPECT_NEAR(w.angle, DT * c.start.vy / 20, 1e-6) << c.what;  // spin from the old speed
    EXPECT_EQ(sounds.log, "") << c.what;
  }
}

TEST(PlayfieldTest, AWumbleOnGroundAndPadInOneFrameIsLostAndBounced) {
  Playfield p = EmptyField();
  p.mScore = 10;
  // After the move y is 251: the box (224, 238)-(259, 268) reaches below the
  // ground's top (266) and its corner (259, 268) lies inside the pad's box.
  p.mWumbles[0] = {240, 250, 0, 60, 20, true};
  SoundLog sounds;
  GameRandRestart();
  p.Step(DT, 128, sounds);
  const WumbleState& w = p.mWumbles[0];
  EXPECT_EQ(sounds.log, "DB");
  EXPECT_FALSE(w.alive);
  EXPECT_EQ(p.mAlive, 19);
  EXPECT_EQ(p.mScore, 16);
  EXPECT_LT(w.vy, 0);

  // Lost for good: no more moves, sounds or points.
  const WumbleState before = w;
  p.Step(DT, 128, sounds);
  EXPECT_EQ(sounds.log, "DB");
  EXPECT_EQ(p.mWumbles[0].y, before.y);
  EXPECT_EQ(p.mAlive, 19);
}

// The pad at x 240 has its box from (203, 250) to (277, 1000); a wumble's
// box reaches 16 left of its hot spot, 19 right and 17 below. A wumble whose
// box just touches an edge of the pad's is not on it; half a pixel further in
// it is.
TEST(PlayfieldTest, TheEdgesOfThePadAreOutsideIt) {
  struct Case {
    const char* what;
    float x, y;
    bool bounces;
  } cases[] = {
      {"above: box bottom on the top edge (250)", 240, 233.0f, false},
      {"above: box bottom half a pixel below the top edge", 240, 233.5f, true},
      {"left: box right side on the left edge (203)", 184.0f, 240, false},
      {"left: box right side half a pixel right of the left edge", 184.5f, 240, true},
      {"right: box left side on the right edge (277)", 293.0f, 240, false},
      {"right: box left side half a pixel left of the right edge", 292.5f, 240, true},
  };
  for (const Case& c : cases) {
    Playfield p = EmptyField();
    p.mPadX = 240;
    p.mWumbles[0] = {c.x, c.y, 0, 60, 20, true};
    SoundLog sounds;
    p.Step(0.0f, 128, sounds);
    EXPECT_EQ(sounds.log, c.bounces ? "B" : "") << c.what;
  }
}

TEST(PlayfieldTest, BounceScoresATenthOfTheFallAndRelaunchesUpAndRight) {
  // With the generator at its start, a bounce draws FIRST_DRAW for vy and
  // SECOND_DRAW for vx.
  struct Case {
    const char* what;
    float x, padX, vy;
    int score, range;
    float newVy, newVx;
  } cases[] = {
      {"middle", 240.7f, 240, 79, 17, 240, -(30 + FIRST_DRAW % 240), 15 + SECOND_DRAW % 120},
      {"slow fall", 240.7f, 240, 30, 13, 240, -(30 + FIRST_DRAW % 240), 15 + SECOND_DRAW % 120},
      {"right edge turns it left", 481, 449, 50, 15, 481, -(30 + FIRST_DRAW % 481),
       -(15 + SECOND_DRAW % 240)},
      {"past the left edge: negative range", -5.9f, 37, 50, 15, -5, -(30 + FIRST_DRAW % 5),
       15 + SECOND_DRAW % 2},
      {"x 0: no spread", 0.5f, 37, 50, 15, 0, -30, 15},
      {"x 1: no spread for vx", 1.9f, 37, 50, 15, 1, -30, 15},
      {"x -1: no spread", -1.5f, 37, 50, 15, -1, -30, 15},
  };
  for (const Case& c : cases) {
    Playfield p = EmptyField();
    p.mScore = 10;
    p.mPadX = c.padX;
    p.mWumbles[0] = {c.x, 240, 0, c.vy, 20, true};
    SoundLog sounds;
    GameRandRestart();
    p.Step(0.0f, 128, sounds);
    const WumbleState& w = p.mWumbles[0];
    EXPECT_EQ(sounds.log, "B") << c.what;
    EXPECT_EQ(p.mScore, c.score) << c.what;
    EXPECT_EQ(p.mSpeedRange, c.range) << c.what;
    EXPECT_EQ(w.vy, c.newVy) << c.what;
    EXPECT_EQ(w.vx, c.newVx) << c.what;
    EXPECT_TRUE(w.alive) << c.what;
  }
}

TEST(PlayfieldTest, AWumbleCarriedPastTheGroundBoxIsLostAllTheSame) {
  // Frames long enough to carry a wumble from the sky past the ground box:
  // below y 1000, and below it beyond the box's sides.
  struct Case {
    const char* what;
    WumbleState start;
    float dt;
  };
  const Case cases[] = {
      {"straight down past y 1000", {100, 50, 0, 60, 0, true}, 20.0f},
      {"down and right past x 1000", {100, 50, 0, 60, 39, true}, 30.0f},
      {"a fast relaunch falling past everything", {200, 10, 0, 500, 20, true}, 60.0f},
      {"just below the line", {100, 249.5f, 0, 60, 0, true}, DT},
  };
  for (const Case& c : cases) {
    Playfield p = EmptyField();
    p.mPadX = 5000;
    p.mWumbles[0] = c.start;
    SoundLog sounds;
    p.Step(c.dt, 128, sounds);
    EXPECT_FALSE(p.mWumbles[0].alive) << c.what;
    EXPECT_EQ(p.mAlive, 19) << c.what;
    EXPECT_EQ(sounds.log, "D") << c.what;
  }
}

TEST(PlayfieldTest, AFallingFieldLosesEveryWumbleWithOneSoundEach) {
  GameRandRestart();
  Playfield p;
  p.Reset();
  p.mPadX = 5000;  // out of reach of every wumble
  SoundLog sounds;
  for (int frame = 0; frame < 60 * 20 && p.mAlive > 0; frame++) p.Step(DT, 128, sounds);
  EXPECT_EQ(p.mAlive, 0);
  EXPECT_EQ(sounds.log, std::string(WUMBLE_COUNT, 'D'));
  EXPECT_EQ(p.mScore, 0);
  // Each is kept where it was lost: its box just reached the ground.
  for (const WumbleState& w : p.mWumbles) {
    EXPECT_GT(w.y + 17, 266);
    EXPECT_LT(w.y + 17, 266 + DT * 80);
  }
}

}  // namespace
