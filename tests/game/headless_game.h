// Plays GameApp frame by frame the way the headless desktop program does:
// the frame time from its virtual clock (the n-th frame shown at n/60 s,
// counted in whole microseconds), presses found from each frame's controller
// sample as the engine finds them, and the sounds each frame starts noted down.
//
// Frame numbers: the desktop program counts every frame shown, including any
// the renderer shows while it sets up, before the engine's first frame. With
// `first` such frames, the engine's frame i is the program's frame first + i:
// it takes line first + i of a replay, and --screenshot-at first + i + 1
// saves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/GameApp.h"
#include "platform/ctrl.h"

// The engine's frame time of its frame i (0-based) under the headless clock.
float HeadlessFrameSeconds(uint64_t first, uint64_t i);

struct FrameRecord {
  GameState state;  // after the frame's Update
  int score;
  int bounces;      // sounds started in the frame
  int losses;
};

class HeadlessGame {
 public:
  explicit HeadlessGame(uint64_t first = 0);
  // The engine's next frame, with its controller sample.
  void Play(const SceCtrlData& sample);
  const GameApp& Game() const { return mGame; }
  const std::vector<FrameRecord>& Frames() const { return mFrames; }

 private:
  struct Sounds : PlaySounds {
    int bounces = 0, losses = 0;
    void PlayDie() override { losses++; }
    void PlayBounce() override { bounces++; }
  };

  GameApp mGame;
  uint64_t mFirst;
  uint32_t mPrevButtons = 0;
  std::vector<FrameRecord> mFrames;
};

// Reads a replay file ("buttons(hex) stickX stickY" a line). False when it
// cannot be read or a line is malformed.
bool ReadReplay(const std::string& path, std::vector<SceCtrlData>* samples);
