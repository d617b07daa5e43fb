// The playing screen's simulation: the pad along the bottom edge and the
// twenty wumbles that fly in straight lines, reflect off the top and side
// edges, bounce off the pad and are lost on the ground.
//
// Units: screen pixels (480 x 272, y grows downward), pixels per second,
// radians. There is no gravity; a wumble keeps its speed between reflections.
// Boxes are open: a point on a box's edge is outside it.
#pragma once

#include <cstdint>

constexpr int WUMBLE_COUNT = 20;
// A game ends when fewer wumbles than this are alive.
constexpr int WUMBLES_TO_PLAY = 3;

constexpr float PAD_START_X = 240.0f;
constexpr float PAD_Y = 272.0f;
constexpr float PAD_SPEED = 400.0f;
// The pad moves left only while its x is above PAD_MIN_X, right only while
// below PAD_MAX_X; the move that crosses the limit is made whole.
constexpr float PAD_MIN_X = 37.0f;
constexpr float PAD_MAX_X = 443.0f;
// Stick bytes below STICK_LEFT push left, STICK_RIGHT and above push right.
constexpr uint8_t STICK_LEFT = 64;
constexpr uint8_t STICK_RIGHT = 193;

struct Point2 {
  float x, y;
};

// min.x < p.x < max.x and min.y < p.y < max.y.
bool PointInBox(Point2 point, Point2 boxMin, Point2 boxMax);
// Whether a corner of box B lies inside box A, tried in the order (min x, min y),
// (max x, max y), (max x, min y), (min x, max y). Not symmetric: a box B that
// encloses A without a corner inside it does not count.
bool CornersInBox(Point2 aMin, Point2 aMax, Point2 bMin, Point2 bMax);

// The wumble's picture is 35 x 30 around its hot spot (16, 13).
inline Point2 WumbleBoxMin(float x, float y) { return {x - 16.0f, y - 13.0f}; }
inline Point2 WumbleBoxMax(float x, float y) { return {x + 19.0f, y + 17.0f}; }
// The pad's picture is 74 x 22 around its hot spot (37, 22); its box reaches
// down far below the screen.
inline Point2 PadBoxMin(float padX, float padY) { return {padX - 37.0f, padY - 22.0f}; }
inline Point2 PadBoxMax(float padX, float /*padY*/) { return {padX + 37.0f, 1000.0f}; }
constexpr Point2 GROUND_BOX_MIN = {-1000.0f, 266.0f};
constexpr Point2 GROUND_BOX_MAX = {1000.0f, 1000.0f};
// Whether a wumble's box has reached the ground: a corner inside the ground
// box, or the box below the ground line anywhere, so that a wumble a long
// frame carried past the ground box (below y 1000, beyond its sides) is
// lost all the same. In play the two tests agree.
bool ReachesGround(Point2 boxMin, Point2 boxMax);

struct WumbleState {
  float x;      // hot spot
  float y;
  float angle;  // drawing rotation
  float vy;     // positive downward
  float vx;     // positive rightward
  bool alive;
};

// Where the playing step's sounds go: the game plays its samples, tests
// record them.
class PlaySounds {
 public:
  virtual void PlayDie() = 0;
  virtual void PlayBounce() = 0;

 protected:
  ~PlaySounds() = default;
};

struct Playfield {
  // A new game: all twenty wumbles alive, falling and drifting right from
  // the top of the screen, laid out from the game's random numbers. The pad
  // is left where it is.
  void Reset();

  // One frame of play, dt seconds long, with the stick's x byte.
  void Step(float dt, uint8_t stickX, PlaySounds& sounds);

  WumbleState mWumbles[WUMBLE_COUNT] = {};
  int mSpeedBase = 0;   // base of the random speeds
  int mSpeedRange = 0;  // their range: 50 at a new game, then the x of the last bounce
  int mScore = 0;
  int mAlive = 0;
  float mPadX = PAD_START_X;  // the pad's hot spot (middle of its bottom edge)
  float mPadY = PAD_Y;

 private:
  void Bounce(WumbleState& wumble, PlaySounds& sounds);
};
