/*
 * Drives GameApp one engine frame at a time as the headless desktop program does: frame times come
 * from a virtual 60 Hz clock, presses are found by comparing each sample's buttons with the
 * previous frame's, and each frame's state, score and sounds are recorded. The constructor
 * restarts the generator before Reset, so every game starts from the same first layout.
 */
#include "tests/game/headless_game.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "game/GameRandom.h"

float HeadlessFrameSeconds(uint64_t first, uint64_t i) {
  if (i == 0) return 1.0f / 60.0f;  // the engine's first frame lasts one frame
  const uint64_t shown = first + i;  // frames shown when frame i starts
  // Difference of whole-microsecond times: for first 0, i 1 gives 16666 µs and i 2 gives 33333 -
  // 16666 = 16667 µs.
  const uint64_t elapsed = shown * 1000000u / 60u - (shown - 1) * 1000000u / 60u;
  return static_cast<float>(elapsed) / static_cast<float>(1000000u);
}

HeadlessGame::HeadlessGame(uint64_t first) : mFirst(first) {
  GameRandRestart();  // a fresh program
  mGame.Reset();
}

void HeadlessGame::Play(const SceCtrlData& sample) {
  auto pressed = [&](uint32_t mask) {
    // Every bit of mask must be held now and not all held before, so a held button counts once.
    return (sample.Buttons & mask) == mask && (mPrevButtons & mask) != mask;
  };
  FrameInput input;
  input.frameSeconds = HeadlessFrameSeconds(mFirst, mFrames.size());
  input.stickX = sample.Lx;
  input.crossPressed = pressed(PSP_CTRL_CROSS);
  input.circlePressed = pressed(PSP_CTRL_CIRCLE);
  Sounds sounds;
  mGame.Advance(input, sounds);
  mPrevButtons = sample.Buttons;
  mFrames.push_back({mGame.GetState(), mGame.GetPlayfield().mScore, sounds.bounces, sounds.losses});
}

bool ReadReplay(const std::string& path, std::vector<SceCtrlData>* samples) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    unsigned buttons = 0, x = 0, y = 0;
    char extra = 0;
    // A fourth field makes the count 4 and rejects the line; samples read before a bad line stay
    // in *samples.
    if (std::sscanf(line.c_str(), "%x %u %u %c", &buttons, &x, &y, &extra) != 3 || x > 255 ||
        y > 255)
      return false;
    SceCtrlData s = {};
    s.Buttons = buttons;
    s.Lx = static_cast<uint8_t>(x);
    s.Ly = static_cast<uint8_t>(y);
    samples->push_back(s);
  }
  return true;
}
