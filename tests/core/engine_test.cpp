// The engine's frame loop: timing, input queries, quit, pause and resume,
// and the debug overlay.
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "platform/display.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"
#include "tests/platform/screen_text.h"

namespace {

// An application whose Update runs the test's code with the frame number
// (1 for the first) and which counts every call.
class ProbeApp : public KApp {
 public:
  explicit ProbeApp(std::function<void(KEngine*, int)> update = nullptr)
      : mUpdate(std::move(update)) {}
  void Create() override {}
  void Destroy() override {}
  void Update() override {
    const int frame = ++mUpdates;
    if (mUpdate) mUpdate(KEngine::GetInstance(), frame);
  }
  void Render() override {
    KRenderer::GetInstance()->ClearScreen(0xFF000000u);
    ++mRenders;
  }
  void Pause() override { ++mPauses; }
  void Resume() override { ++mResumes; }

  // Atomic because some tests read the counts from the test thread while Run executes on another
  // thread.
  std::atomic<int> mUpdates{0}, mRenders{0}, mPauses{0}, mResumes{0};

 private:
  std::function<void(KEngine*, int)> mUpdate;
};

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    HostSetVideoMode(HOST_VIDEO_HEADLESS);
    // No input source, so no test sees controller input left over from another test.
    HostSetInputSource(nullptr, nullptr);
    // The display starts off, as at power-on: the renderer's set-up turns it
    // on without showing a frame.
    sceDisplaySetFrameBuf(nullptr, 512, PSP_DISPLAY_PIXEL_FORMAT_8888, 1);
  }
  // Detaches the test's stack-allocated application before the engine is destroyed, so the engine
  // does not keep a pointer that will dangle.
  void TearDown() override {
    if (KEngine* engine = KEngine::GetInstance()) engine->SetApp(nullptr);
    KEngine::Destroy();
  }
};

// Controller samples handed out in order, one per peek.
std::vector<SceCtrlData> gSamples;
// Index of the next sample to hand out; after the loop it shows how many peeks occurred.
std::size_t gNextSample = 0;
// Past the end of the table it leaves the sample untouched.
void TableSource(SceCtrlData* sample, uint64_t, void*) {
  if (gNextSample < gSamples.size()) *sample = gSamples[gNextSample++];
}

// A mask counts as held when all its bits are down, so mask 0 is always held. It counts as pressed
// when it is held now but was not held in the previous frame. For example, in frame 4 X is already
// held and O goes down, so pressed is false for X but true for O and for X|O.
TEST_F(EngineTest, HeldAndPressedOverATableOfFrames) {
  constexpr uint32_t X = PSP_CTRL_CROSS;
  constexpr uint32_t O = PSP_CTRL_CIRCLE;
  const uint32_t masks[4] = {0, X, O, X | O};
  struct Frame {
    uint32_t buttons;
    bool held[4];     // for each mask above
    bool pressed[4];
  };
  const Frame frames[] = {
      {0, {true, false, false, false}, {false, false, false, false}},
      {X, {true, true, false, false}, {false, true, false, false}},
      {X, {true, true, false, false}, {false, false, false, false}},
      // the second button goes down while the first is held
      {X | O, {true, true, true, true}, {false, false, true, true}},
      {O, {true, false, true, false}, {false, false, false, false}},
      {0, {true, false, false, false}, {false, false, false, false}},
      // both at once
      {X | O, {true, true, true, true}, {false, true, true, true}},
      {X | O, {true, true, true, true}, {false, false, false, false}},
  };
  constexpr int FRAME_COUNT = sizeof frames / sizeof frames[0];
  gSamples.clear();
  gNextSample = 0;
  for (int i = 0; i < FRAME_COUNT; ++i) {
    SceCtrlData sample{};
    sample.Buttons = frames[i].buttons;
    // The stick values change every frame, so a stale sample would show: frame 8 expects Lx 210
    // and Ly 248.
    sample.Lx = static_cast<uint8_t>(i * 30);
    sample.Ly = static_cast<uint8_t>(255 - i);
    gSamples.push_back(sample);
  }
  HostSetInputSource(&TableSource, nullptr);

  KEngine* engine = KEngine::GetInstance();
  ProbeApp app([&](KEngine* e, int frame) {
    const Frame& expected = frames[frame - 1];
    for (int m = 0; m < 4; ++m) {
      EXPECT_EQ(e->IsButtonHeld(masks[m]), expected.held[m]) << "frame " << frame << " mask " << m;
      EXPECT_EQ(e->IsButtonPressed(masks[m]), expected.pressed[m])
          << "frame " << frame << " mask " << m;
      // Every query within the frame gives the same answer.
      EXPECT_EQ(e->IsButtonPressed(masks[m]), expected.pressed[m]);
    }
    EXPECT_EQ(e->GetStickX(), static_cast<uint8_t>((frame - 1) * 30));
    EXPECT_EQ(e->GetStickY(), static_cast<uint8_t>(255 - (frame - 1)));
    if (frame == FRAME_COUNT) e->Quit();
  });
  engine->SetApp(&app);
  engine->Run();
  EXPECT_EQ(app.mUpdates, FRAME_COUNT);
  // Exactly one sample is taken per frame: eight frames mean eight peeks.
  EXPECT_EQ(gNextSample, static_cast<std::size_t>(FRAME_COUNT)) << "one sample a frame";
}

// A Quit during Update still lets that frame render, so Quit in frame 2 gives 2 updates and 2
// renders.
TEST_F(EngineTest, QuitEndsTheLoopAfterTheFrameInProgress) {
  KEngine* engine = KEngine::GetInstance();
  ProbeApp app([](KEngine* e, int frame) {
    if (frame == 2) e->Quit();
  });
  engine->SetApp(&app);
  engine->Run();
  EXPECT_EQ(app.mUpdates, 2);
  EXPECT_EQ(app.mRenders, 2);
  // Nothing clears the request: Run returns at once from now on.
  engine->Run();
  EXPECT_EQ(app.mUpdates, 2);
  EXPECT_EQ(app.mRenders, 2);
}

TEST_F(EngineTest, RunAfterQuitRunsNoFrame) {
  KEngine* engine = KEngine::GetInstance();
  ProbeApp app;
  engine->SetApp(&app);
  engine->Quit();
  // An unchanged count of shown frames proves that Run presented nothing.
  const uint64_t shown = HostFramesShown();
  engine->Run();
  EXPECT_EQ(app.mUpdates, 0);
  EXPECT_EQ(app.mRenders, 0);
  EXPECT_EQ(HostFramesShown(), shown);
}

// In headless mode every frame reports exactly 1/60 s and 60 frames per second. When frame 61
// starts, 60 frames have been shown, so the clock reads 1 second.
TEST_F(EngineTest, HeadlessFrameTimesFollowTheShownFrames) {
  KEngine* engine = KEngine::GetInstance();
  std::vector<float> seconds, perSecond;
  ProbeApp app([&](KEngine* e, int frame) {
    seconds.push_back(e->GetFrameSeconds());
    perSecond.push_back(e->GetFramesPerSecond());
    if (frame == 61) {
      EXPECT_EQ(e->GetClockSeconds(), 1u) << "60 frames shown are one second";
      e->Quit();
    }
  });
  engine->SetApp(&app);
  engine->Run();
  ASSERT_EQ(seconds.size(), 61u);
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    EXPECT_NEAR(seconds[i], 1.0f / 60.0f, 1e-6f) << "frame " << i + 1;
    EXPECT_NEAR(perSecond[i], 60.0f, 0.01f);
  }
}

class SlowCreateApp : public ProbeApp {
 public:
  using ProbeApp::ProbeApp;
  // Sleeps 30000 µs, longer than a frame.
  void Create() override { sceKernelDelayThread(30000); }
};

TEST_F(EngineTest, FirstFrameLastsOneFrameHoweverLongCreateTook) {
  HostSetVideoMode(HOST_VIDEO_WINDOW);  // the real clock
  HostSetUncapped(true);
  KEngine* engine = KEngine::GetInstance();
  std::vector<float> seconds;
  SlowCreateApp app([&](KEngine* e, int frame) {
    seconds.push_back(e->GetFrameSeconds());
    if (frame == 2) {
      sceKernelDelayThread(20000);
    } else if (frame == 3) {
      e->Quit();
    }
  });
  // The test calls Create here, so its 30 ms pass before Run, yet frame 1 still reports exactly
  // 1/60 s. The 20 ms sleep in frame 2 appears in frame 3's time.
  app.Create();
  engine->SetApp(&app);
  engine->Run();
  ASSERT_EQ(seconds.size(), 3u);
  EXPECT_EQ(seconds[0], 1.0f / 60.0f);
  EXPECT_GE(seconds[2], 0.020f) << "later frames carry the time measured";
}

TEST_F(EngineTest, PausedLoopHoldsUntilResume) {
  HostSetVideoMode(HOST_VIDEO_WINDOW);
  HostSetUncapped(true);
  KEngine* engine = KEngine::GetInstance();
  ProbeApp app([](KEngine* e, int) { e->Quit(); });
  engine->SetApp(&app);
  // Pausing before Run means the loop must wait before its first frame. The second Pause must not
  // reach the application.
  engine->Pause();
  engine->Pause();
  EXPECT_EQ(app.mPauses, 1) << "a second Pause changes nothing";

  // Run goes on its own thread because a paused loop blocks until this thread calls Resume.
  std::thread loop([engine] { engine->Run(); });
  // Long enough for an unpaused loop to have run its frame many times over.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(app.mUpdates, 0);
  engine->Resume();
  loop.join();
  EXPECT_EQ(app.mResumes, 1);
  EXPECT_EQ(app.mUpdates, 1);
  engine->Resume();
  EXPECT_EQ(app.mResumes, 1) << "Resume without a pause changes nothing";
}

// A suspend in the middle of a run, on the virtual clock: the first frame
// after it lasts one frame whatever the suspend's length; the frames around
// it are ordinary.
TEST_F(EngineTest, TheFrameAfterASuspendOfAnyLengthLastsOneFrame) {
  // A suspend of 1, 15 or 60 virtual seconds must leave all eight frames at 1/60 s.
  for (const uint64_t suspendSeconds : {1u, 15u, 60u}) {
    KEngine* engine = KEngine::GetInstance();
    std::vector<float> seconds;
    std::atomic<bool> paused{false};
    ProbeApp app([&](KEngine* e, int frame) {
      seconds.push_back(e->GetFrameSeconds());
      if (frame == 5) {
        e->Pause();
        paused = true;
      }
      if (frame == 8) e->Quit();
    });
    engine->SetApp(&app);
    std::thread loop([engine] { engine->Run(); });
    while (!paused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Seconds converted to microseconds: 15 becomes 15000000.
    HostAdvanceVirtualClock(suspendSeconds * 1000000u);
    engine->Resume();
    loop.join();
    ASSERT_EQ(seconds.size(), 8u);
    for (std::size_t i = 0; i < seconds.size(); ++i)
      EXPECT_NEAR(seconds[i], 1.0f / 60.0f, 1e-6f) << suspendSeconds << " s, frame " << i + 1;
    // Tears down inside the loop so that each suspend length runs on a fresh engine.
    engine->SetApp(nullptr);
    KEngine::Destroy();
  }
}

// Pause and Resume with no application attached do not fail, and no pause carries over: Run
// executes one frame and the application sees no Pause.
TEST_F(EngineTest, PauseAndResumeWithoutAnApplication) {
  KEngine* engine = KEngine::GetInstance();
  engine->Pause();
  engine->Resume();
  ProbeApp app([](KEngine* e, int) { e->Quit(); });
  engine->SetApp(&app);
  engine->Run();
  EXPECT_EQ(app.mUpdates, 1);
  EXPECT_EQ(app.mPauses, 0);
}

// The debug text as the shown frame carries it after the loop.
std::string ShownDebugText(int rows) {
  void* top = nullptr;
  int stride = 0, format = 0;
  sceDisplayGetFrameBuf(&top, &stride, &format, 1);
  EXPECT_EQ(format, 3);
  std::string text;
  for (int row = 0; row < rows; ++row) {
    std::string line = screen_text::RowText(static_cast<const uint32_t*>(top), stride, row);
    // Pads each row to the full column count, so text that wraps across rows joins without gaps.
    line.resize(PSP_DEBUG_SCREEN_COLUMNS, ' ');
    text += line;
  }
  // Trims trailing spaces. If every row is blank, find_last_not_of returns npos, npos + 1 is 0,
  // and the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The argument's % signs are printed literally, not formatted again; "%%" in the format gives one
// "%".
TEST_F(EngineTest, DebugTextIsShownLiterally) {
  KEngine* engine = KEngine::GetInstance();
  ProbeApp app([](KEngine* e, int) {
    e->DebugPrintf("%s %d%%", "50% done, %d %s", 7);
    e->Quit();
  });
  engine->SetApp(&app);
  engine->Run();
  EXPECT_EQ(ShownDebugText(1), "50% done, %d %s 7%");
}

// Of 400 characters, 255 remain: three full rows of 68 (204) plus 51 on the fourth. Reading a
// fifth row proves that nothing follows.
TEST_F(EngineTest, DebugTextBeyond255CharactersIsCut) {
  KEngine* engine = KEngine::GetInstance();
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += static_cast<char>('A' + i % 26);
  ProbeApp app([&](KEngine* e, int) {
    e->DebugPrintf("%s", longText.c_str());
    e->Quit();
  });
  engine->SetApp(&app);
  engine->Run();
  // 255 characters run over four rows of 68; nothing after them.
  EXPECT_EQ(ShownDebugText(5), longText.substr(0, 255));
}

}  // namespace
