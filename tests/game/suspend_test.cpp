// A suspend in the middle of a game, through the engine's frame loop on the
// headless virtual clock: whatever its length, the game goes on where it
// stopped, frame for frame as if there had been none, to its normal end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "engine/core/KEngine.h"
#include "engine/files/KFileSystem.h"
#include "engine/graphics/KRenderer.h"
#include "game/GameApp.h"
#include "game/GameRandom.h"
#include "game/HighScore.h"
#include "platform/display.h"
#include "platform/host/host_control.h"
#include "tests/game/headless_game.h"

namespace {

// What a frame left of the game.
struct Snapshot {
  GameState state;
  int score;
  int alive;
  float padX;
  WumbleState wumbles[WUMBLE_COUNT];
};

// The frame after the suspend lasts one frame (1/60 s) where the virtual
// clock's frames last whole microseconds (16666 or 16667), so positions may
// differ by the distance of a microsecond; a suspend's time would move them
// by hundreds of pixels.
constexpr float SAME_PLACE = 0.01f;

::testing::AssertionResult SamePlay(const Snapshot& a, const Snapshot& b) {
  if (a.state != b.state || a.score != b.score || a.alive != b.alive)
    return ::testing::AssertionFailure() << "state " << a.state << " / " << b.state << ", score "
                                         << a.score << " / " << b.score << ", alive " << a.alive
                                         << " / " << b.alive;
  if (std::fabs(a.padX - b.padX) > SAME_PLACE)
    return ::testing::AssertionFailure() << "pad at " << a.padX << " / " << b.padX;
  for (int i = 0; i < WUMBLE_COUNT; ++i) {
    const WumbleState& u = a.wumbles[i];
    const WumbleState& v = b.wumbles[i];
    if (u.alive != v.alive || std::fabs(u.x - v.x) > SAME_PLACE ||
        std::fabs(u.y - v.y) > SAME_PLACE)
      return ::testing::AssertionFailure() << "wumble " << i << " at (" << u.x << ", " << u.y
                                           << ") / (" << v.x << ", " << v.y << ")";
  }
  return ::testing::AssertionSuccess();
}

// The game as it runs, noting each frame and asking for a pause after frame
// pauseAfter.
class ObservedGame : public GameApp {
 public:
  explicit ObservedGame(int pauseAfter) : mPauseAfter(pauseAfter) {}
  void Update() override {
    GameApp::Update();
    Snapshot s{GetState(), GetPlayfield().mScore, GetPlayfield().mAlive, GetPlayfield().mPadX, {}};
    for (int i = 0; i < WUMBLE_COUNT; ++i) s.wumbles[i] = GetPlayfield().mWumbles[i];
    mFrames.push_back(s);
    if (static_cast<int>(mFrames.size()) == mPauseAfter) {
      KEngine::GetInstance()->Pause();
      mPaused = true;
    }
    if (GetState() == StateGameOver) KEngine::GetInstance()->Quit();
  }
  std::vector<Snapshot> mFrames;
  std::atomic<bool> mPaused{false};

 private:
  int mPauseAfter;
};

std::vector<SceCtrlData> gReplay;

void ReplayInput(SceCtrlData* sample, uint64_t frame, void*) {
  if (frame < gReplay.size()) *sample = gReplay[frame];
}

class SuspendTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ReadReplay(std::string(GAME_TEST_DATA) + "/game.replay", &gReplay));
    char pattern[] = "/tmp/suspend_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    ASSERT_EQ(chdir(mDir.c_str()), 0);
    HostSetVideoMode(HOST_VIDEO_HEADLESS);
    HostSetInputSource(&ReplayInput, nullptr);
  }
  void TearDown() override {
    HostSetInputSource(nullptr, nullptr);
    std::remove(HIGH_SCORE_FILE);
    ASSERT_EQ(chdir("/"), 0);
    rmdir(mDir.c_str());
  }

  // Plays the replayed game to its game-over screen with a suspend of the
  // given length after frame pauseAfter (none for 0 seconds).
  std::vector<Snapshot> Play(int pauseAfter, uint64_t suspendSeconds) {
    std::remove(HIGH_SCORE_FILE);
    GameRandRestart();
    sceDisplaySetFrameBuf(nullptr, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
    KEngine* engine = KEngine::GetInstance();
    // The replay is indexed by frames shown, which go on from earlier runs.
    const uint64_t first = HostFramesShown();
    std::vector<SceCtrlData> shifted(first, gReplay.empty() ? SceCtrlData{} : gReplay[0]);
    shifted.insert(shifted.end(), gReplay.begin(), gReplay.end());
    gReplay.swap(shifted);
    KFileSystem::GetInstance()->SetResourceRoot(std::string(RES_DIR) + "/");
    // Deleted before the engine, as the main routine does.
    auto* game = new ObservedGame(suspendSeconds ? pauseAfter : 0);
    game->Create();
    engine->SetApp(game);
    std::thread loop([engine] { engine->Run(); });
    if (suspendSeconds) {
      while (!game->mPaused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      HostAdvanceVirtualClock(suspendSeconds * 1000000u);
      engine->Resume();
    }
    loop.join();
    engine->SetApp(nullptr);
    const std::vector<Snapshot> frames = game->mFrames;
    delete game;
    KEngine::Destroy();
    gReplay.erase(gReplay.begin(), gReplay.begin() + static_cast<std::ptrdiff_t>(first));
    return frames;
  }

  std::string mDir;
};

TEST_F(SuspendTest, ASuspendOfAnyLengthLeavesTheGameAsItWas) {
  const std::vector<Snapshot> plain = Play(0, 0);
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(plain.back().state, StateGameOver);
  // A frame well into play, with wumbles in the air.
  int middle = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i].state == StatePlaying && middle == 0) middle = static_cast<int>(i) + 600;
  }
  ASSERT_LT(middle, static_cast<int>(plain.size()));
  ASSERT_EQ(plain[middle - 1].state, StatePlaying);

  for (const uint64_t seconds : {1u, 15u, 60u}) {
    const std::vector<Snapshot> suspended = Play(middle, seconds);
    ASSERT_EQ(suspended.size(), plain.size()) << seconds << " s";
    for (std::size_t i = 0; i < plain.size(); ++i) {
      ASSERT_TRUE(SamePlay(suspended[i], plain[i])) << seconds << " s, frame " << i + 1;
    }
    EXPECT_EQ(suspended.back().state, StateGameOver);
    EXPECT_EQ(suspended.back().score, plain.back().score);
  }
}

}  // namespace
