// The power handler, called as the callback thread calls it.
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "platform/host/host_control.h"
#include "platform/power.h"

namespace {

// Counts Pause and Resume calls in atomics, so the test thread can read counts written by
// whichever thread runs the handler.
class CountingApp : public KApp {
 public:
  void Create() override {}
  void Destroy() override {}
  void Update() override {}
  void Render() override {}
  void Pause() override { ++mPauses; }
  void Resume() override { ++mResumes; }
  std::atomic<int> mPauses{0}, mResumes{0};
};

// Writes gEngine while holding gHandlerLock, the same lock that guards the handler's globals, so
// no handler reads the pointer halfway through a change.
void SetEngine(KEngine* engine) {
  std::lock_guard<std::mutex> lock(gHandlerLock);
  gEngine = engine;
}

// Each case sets the event bits, whether gEngine is set and whether the engine is already paused,
// then expects a number of new Pause calls and never a Resume. For example, SUSPENDING together
// with RESUME_COMPLETE gives one pause and no resume, because suspend wins.
TEST(PowerHandler, PausesOnSuspendAndIgnoresOtherEvents) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  struct Case {
    const char* what;
    unsigned events;
    bool engine;
    bool pausedBefore;
    int pauses;  // calls of the application's Pause
  };
  const Case cases[] = {
      {"power switch before the engine exists", PSP_POWER_CB_POWER_SWITCH, false, false, 0},
      {"suspend before the engine exists", PSP_POWER_CB_SUSPENDING, false, false, 0},
      {"suspend", PSP_POWER_CB_SUSPENDING, true, false, 1},
      {"power switch", PSP_POWER_CB_POWER_SWITCH, true, false, 1},
      {"suspend together with resume: suspend wins",
       PSP_POWER_CB_SUSPENDING | PSP_POWER_CB_RESUME_COMPLETE, true, false, 1},
      {"suspend while paused", PSP_POWER_CB_SUSPENDING, true, true, 0},
      {"another event", 0x00000001, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingApp app;
    KEngine* engine = KEngine::GetInstance();
    engine->SetApp(&app);
    if (c.pausedBefore) engine->Pause();
    // Taken after any earlier engine->Pause, so that pause is not counted. In the paused case the
    // expected 0 shows that the handler's suspend does not reach the application a second time.
    const int pausesBefore = app.mPauses;
    SetEngine(c.engine ? engine : nullptr);

    EXPECT_EQ(PowerHandler(0, static_cast<int>(c.events), nullptr), 0);
    EXPECT_EQ(app.mPauses - pausesBefore, c.pauses);
    EXPECT_EQ(app.mResumes, 0);

    // Clears gEngine before the engine is destroyed, so gEngine never points at a destroyed engine
    // between cases.
    SetEngine(nullptr);
    engine->SetApp(nullptr);
    KEngine::Destroy();
  }
}

// Checks that a resume blocks the handler itself for at least 1500000 µs, and only then calls the
// application's Resume once.
TEST(PowerHandler, ResumesOneAndAHalfSecondsAfterResumeComplete) {
  HostSetVideoMode(HOST_VIDEO_HEADLESS);
  CountingApp app;
  KEngine* engine = KEngine::GetInstance();
  engine->SetApp(&app);
  SetEngine(engine);
  // Suspends first, so the engine is paused and the resume has a pause to undo.
  PowerHandler(0, static_cast<int>(PSP_POWER_CB_SUSPENDING), nullptr);
  ASSERT_EQ(app.mPauses, 1);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(PowerHandler(0, static_cast<int>(PSP_POWER_CB_RESUME_COMPLETE), nullptr), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(1500000));
  EXPECT_EQ(app.mResumes, 1);

  SetEngine(nullptr);
  engine->SetApp(nullptr);
  KEngine::Destroy();
}

}  // namespace
