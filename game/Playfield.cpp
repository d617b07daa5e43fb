#include "game/Playfield.h"

#include <cmath>

#include "game/GameRandom.h"

bool PointInBox(Point2 point, Point2 boxMin, Point2 boxMax) {
  return boxMin.x < point.x && point.x < boxMax.x && boxMin.y < point.y && point.y < boxMax.y;
}

bool CornersInBox(Point2 aMin, Point2 aMax, Point2 bMin, Point2 bMax) {
  return PointInBox({bMin.x, bMin.y}, aMin, aMax) || PointInBox({bMax.x, bMax.y}, aMin, aMax) ||
         PointInBox({bMax.x, bMin.y}, aMin, aMax) || PointInBox({bMin.x, bMax.y}, aMin, aMax);
}

bool ReachesGround(Point2 boxMin, Point2 boxMax) {
  return CornersInBox(GROUND_BOX_MIN, GROUND_BOX_MAX, boxMin, boxMax) ||
         boxMax.y > GROUND_BOX_MIN.y;
}

void Playfield::Reset() {
  mAlive = WUMBLE_COUNT;
  mSpeedBase = 30;
  mSpeedRange = 50;
  mScore = 0;
  for (WumbleState& w : mWumbles) {
    // Four draws per wumble, always in this order.
    const int a = RandomFrom(0, 480);
    const int b = RandomFrom(0, 100);
    const int c = RandomFrom(mSpeedBase, mSpeedRange);
    const int d = RandomFrom(mSpeedBase / 2, mSpeedRange / 2);
    w.x = static_cast<float>(a);
    w.y = static_cast<float>(100 - b);
    w.angle = 0.0f;
    w.vy = static_cast<float>(c);
    w.vx = static_cast<float>(d);
    w.alive = true;
  }
}

void Playfield::Step(float dt, uint8_t stickX, PlaySounds& sounds) {
  if (stickX < STICK_LEFT && mPadX > PAD_MIN_X) mPadX += dt * -PAD_SPEED;
  if (stickX >= STICK_RIGHT && mPadX < PAD_MAX_X) mPadX += dt * PAD_SPEED;

  const Point2 padMin = PadBoxMin(mPadX, mPadY);
  const Point2 padMax = PadBoxMax(mPadX, mPadY);
  for (WumbleState& w : mWumbles) {
    if (!w.alive) continue;
    // Position and spin both use the speeds from before this step.
    w.y += dt * w.vy;
    w.x += dt * w.vx;
    w.angle += dt * (w.vy / 20.0f);

    const Point2 boxMin = WumbleBoxMin(w.x, w.y);
    const Point2 boxMax = WumbleBoxMax(w.x, w.y);
    if (ReachesGround(boxMin, boxMax)) {
      // Lost; it still meets the pad below, so a wumble that lands on the
      // ground and the pad in one frame also bounces (and stays lost).
      w.alive = false;
      sounds.PlayDie();
      mAlive -= 1;
    }
    if (CornersInBox(padMin, padMax, boxMin, boxMax)) Bounce(w, sounds);

    if (w.y <= 0.0f && w.vy < 0.0f) w.vy = -w.vy;
    if (w.x >= 480.0f && w.vx > 0.0f) w.vx = -w.vx;
    if (w.x <= 0.0f && w.vx < 0.0f) w.vx = -w.vx;
  }
}

// Scores a tenth of the falling speed and relaunches the wumble up and to the
// right, the faster the further right it was caught. Near x 0 the range of
// the draws has no spread (see RandomFrom): the wumble then leaves at the
// slowest speeds, 30 up and 15 right.
void Playfield::Bounce(WumbleState& w, PlaySounds& sounds) {
  sounds.PlayBounce();
  mScore = static_cast<int>(static_cast<float>(mScore) + std::fabs(w.vy) / 10.0f);
  mSpeedRange = static_cast<int>(w.x);
  w.vy = static_cast<float>(-RandomFrom(mSpeedBase, mSpeedRange));
  w.vx = static_cast<float>(RandomFrom(mSpeedBase / 2, mSpeedRange / 2));
}
