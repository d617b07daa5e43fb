// The game's screens and flow, driven frame by frame without an engine.
#include "game/GameApp.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/GameRandom.h"
#include "game/HighScore.h"
#include "game_flow_support.h"

namespace {

FrameInput Frame(bool cross = false, bool circle = false, uint8_t stick = 128) {
  FrameInput in;
  in.frameSeconds = DT;
  in.stickX = stick;
  in.crossPressed = cross;
  in.circlePressed = circle;
  return in;
}

// Every test runs in a folder of its own, where "score.bin" lands.
class GameAppTest : public GameInFolderTest {
 protected:

  // Plays with the stick still until the game-over screen; returns the
  // number of frames played.
  int PlayUntilOver() {
    if (mGame.GetState() == StateTitle) mGame.Advance(Frame(true), mSounds);
    int frames = 0;
    while (mGame.GetState() == StatePlaying && frames < 60 * 60) {
      mGame.Advance(Frame(), mSounds);
      frames++;
    }
    return frames;
  }

  std::string FileContents() const {
    std::ifstream in(HIGH_SCORE_FILE, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(GameAppTest, StartsOnTheTitleScreenAndPlaysFromTheFrameCrossGoesDown) {
  EXPECT_EQ(mGame.GetState(), StateTitle);
  const float y0 = mGame.GetPlayfield().mWumbles[0].y;

  // Held Cross reaches the game as one press (the engine reports the frame it
  // went down); the frames around it leave the title alone.
  mGame.Advance(Frame(), mSounds);
  mGame.Advance(Frame(false, true), mSounds);  // Circle does nothing here
  EXPECT_EQ(mGame.GetState(), StateTitle);
  EXPECT_EQ(mGame.GetPlayfield().mWumbles[0].y, y0) << "no play on the title screen";

  EXPECT_FALSE(mGame.Advance(Frame(true), mSounds));
  EXPECT_EQ(mGame.GetState(), StatePlaying);
  EXPECT_GT(mGame.GetPlayfield().mWumbles[0].y, y0) << "the playing step runs in the same frame";

  mGame.Advance(Frame(true), mSounds);  // Cross during play changes nothing
  EXPECT_EQ(mGame.GetState(), StatePlaying);
}

TEST_F(GameAppTest, GameEndsInTheFrameAfterTheEighteenthLoss) {
  mGame.Advance(Frame(true), mSounds);
  // Play until a frame leaves fewer than three alive; the game stays on the
  // playing screen for that frame.
  int frames = 0;
  while (mGame.GetPlayfield().mAlive >= 3 && frames++ < 3600) {
    ASSERT_EQ(mGame.GetState(), StatePlaying);
    mGame.Advance(Frame(), mSounds);
  }
  EXPECT_EQ(mSounds.dies, 18);
  EXPECT_EQ(mGame.GetPlayfield().mAlive, 2);
  EXPECT_EQ(mGame.GetState(), StatePlaying);

  const Playfield before = mGame.GetPlayfield();
  mGame.Advance(Frame(), mSounds);
  EXPECT_EQ(mGame.GetState(), StateGameOver);
  for (int i = 0; i < WUMBLE_COUNT; i++)
    EXPECT_EQ(mGame.GetPlayfield().mWumbles[i].y, before.mWumbles[i].y) << "no step on game over";
  EXPECT_EQ(mSounds.dies, 18);
}

TEST_F(GameAppTest, ScreenTransitions) {
  struct Case {
    const char* what;
    GameState from;
    bool cross, circle;
    GameState to;
    bool quits;
  } cases[] = {
      {"title, nothing", StateTitle, false, false, StateTitle, false},
      {"title, Circle", StateTitle, false, true, StateTitle, false},
      {"title, Cross", StateTitle, true, false, StatePlaying, false},
      {"game over, nothing", StateGameOver, false, false, StateGameOver, false},
      {"game over, Cross", StateGameOver, true, false, StateRestart, false},
      {"game over, Circle", StateGameOver, false, true, StateGameOver, true},
      {"game over, Cross and Circle", StateGameOver, true, true, StateRestart, true},
      {"restart, nothing", StateRestart, false, false, StateTitle, false},
      {"restart, Cross", StateRestart, true, false, StateTitle, false},
  };
  for (const Case& c : cases) {
    GameRandRestart();
    GameApp game;
    game.Reset();
    SoundLog sounds;
    // Bring the game to the state the case starts from.
    if (c.from != StateTitle) {
      game.Advance(Frame(true), sounds);
      for (int i = 0; i < 3600 && game.GetState() == StatePlaying; i++)
        game.Advance(Frame(), sounds);
      if (c.from == StateRestart) game.Advance(Frame(true), sounds);
    }
    ASSERT_EQ(game.GetState(), c.from) << c.what;
    EXPECT_EQ(game.Advance(Frame(c.cross, c.circle), sounds), c.quits) << c.what;
    EXPECT_EQ(game.GetState(), c.to) << c.what;
  }
}

TEST_F(GameAppTest, RestartLaysOutANewGameWithThePadInTheMiddle) {
  mGame.Advance(Frame(true), mSounds);
  for (int i = 0; i < 30; i++) mGame.Advance(Frame(false, false, 0), mSounds);  // pad to the left
  ASSERT_LT(mGame.GetPlayfield().mPadX, 240);
  PlayUntilOver();
  ASSERT_EQ(mGame.GetState(), StateGameOver);

  mGame.Advance(Frame(true), mSounds);
  EXPECT_EQ(mGame.GetState(), StateRestart);
  EXPECT_EQ(mGame.GetPlayfield().mAlive, 2) << "the restart frame still shows the old game";

  mGame.Advance(Frame(), mSounds);
  EXPECT_EQ(mGame.GetState(), StateTitle);
  const Playfield& play = mGame.GetPlayfield();
  EXPECT_EQ(play.mAlive, 20);
  EXPECT_EQ(play.mScore, 0);
  EXPECT_EQ(play.mPadX, 240);
  for (const WumbleState& w : play.mWumbles) EXPECT_TRUE(w.alive && w.y >= 1 && w.y <= 100);
}

TEST_F(GameAppTest, AGameThatBeatsTheBestScoreStoresItOnce) {
  // The stick-still game of the first layout bounces a few wumbles off the
  // pad in the middle.
  PlayUntilOver();
  const int score = mGame.GetPlayfield().mScore;
  ASSERT_GT(score, 0);
  EXPECT_EQ(ReadHighScore(), score);
  EXPECT_EQ(FileContents(), std::to_string(score));
}

TEST_F(GameAppTest, BestScoreIsWrittenOnlyWhenBeaten) {
  // Know the first layout's score, then replay it against stored scores.
  PlayUntilOver();
  const int score = mGame.GetPlayfield().mScore;
  ASSERT_GT(score, 0);

  struct Case {
    const char* what;
    std::string stored;  // "" for no file
    std::string after;
  } cases[] = {
      {"equal score: not written", std::to_string(score) + " kept", std::to_string(score) + " kept"},
      {"higher stored: kept", std::to_string(score + 1), std::to_string(score + 1)},
      {"lower stored: replaced", std::to_string(score - 1) + "x", std::to_string(score)},
      {"no number: replaced", "junk", std::to_string(score)},
  };
  for (const Case& c : cases) {
    std::ofstream(HIGH_SCORE_FILE, std::ios::binary) << c.stored;
    GameRandRestart();
    GameApp game;
    game.Reset();
    SoundLog sounds;
    game.Advance(Frame(true), sounds);
    while (game.GetState() == StatePlaying) game.Advance(Frame(), sounds);
    for (int i = 0; i < 5; i++) game.Advance(Frame(), sounds);  // a few game-over frames
    ASSERT_EQ(game.GetPlayfield().mScore, score) << c.what;
    EXPECT_EQ(FileContents(), c.after) << c.what;
  }
}

TEST_F(GameAppTest, AGameOfNoPointsWritesNoFile) {
  // The pad pushed to the far left catches nothing of the first layout.
  mGame.Advance(Frame(true), mSounds);
  while (mGame.GetState() == StatePlaying) mGame.Advance(Frame(false, false, 0), mSounds);
  ASSERT_EQ(mGame.GetPlayfield().mScore, 0);
  EXPECT_EQ(access(HIGH_SCORE_FILE, F_OK), -1);
  EXPECT_EQ(ReadHighScore(), 0);
}

}  // namespace
