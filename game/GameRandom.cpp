/*
 * Keeps one 64-bit state shared by every draw in the program; GameRandRestart puts it back to 1,
 * the value it holds at start.
 */
#include "game/GameRandom.h"

namespace {

constexpr uint64_t RAND_START = 1;
constexpr uint64_t RAND_MULTIPLIER = 6364136223846793005ull;

uint64_t gRandState = RAND_START;

}  // namespace

int GameRand() {
  gRandState = gRandState * RAND_MULTIPLIER + 1;
  return static_cast<int>((gRandState >> 32) & 0x7FFFFFFFu);
}

void GameRandRestart() { gRandState = RAND_START; }

int RandomFrom(int base, int range) {
  const int draw = GameRand();
  if (range == 0) return base;
  return base + draw % range;
}
