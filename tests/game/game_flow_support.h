// Shared by the game flow tests: the frame length, a log of the sounds asked
// for, and a game played in a folder of its own, where "score.bin" lands.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/GameApp.h"
#include "game/GameRandom.h"
#include "game/HighScore.h"

constexpr float DT = 1.0f / 60.0f;

struct SoundLog : PlaySounds {
  int dies = 0, bounces = 0;
  void PlayDie() override { dies++; }
  void PlayBounce() override { bounces++; }
};

// A fresh game (first layout of a restarted generator) in a new folder that
// is the working folder while the test runs.
class GameInFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/game_flow_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    ASSERT_EQ(chdir(mDir.c_str()), 0);
    GameRandRestart();
    mGame.Reset();  // what Create does for the layout
  }
  void TearDown() override {
    std::remove(HIGH_SCORE_FILE);
    ASSERT_EQ(chdir("/"), 0);
    rmdir(mDir.c_str());
  }

  std::string mDir;
  GameApp mGame;
  SoundLog mSounds;
};
