/*
 * Implements the launcher hooks that the start-up sequence calls, plus an application that appends
 * every lifecycle event to one mutex-guarded log, which tests read back with LogText. The test
 * sets gScenario before the module starts, and it chooses the frame in which the application asks
 * to exit, suspends or quits, and whether a suspend arrives before the engine exists.
 * GetStartFlags logs before the engine exists. MakeApp logs the engine, its own thread and the
 * callback thread it finds. Create waits for the callbacks to be registered, so power and exit
 * notifications sent from later frames reach a handler.
 */
#include "tests/app/recording_launcher.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <mutex>

#include "app/KLauncher.h"
#include "app/startup.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"
#include "platform/power.h"

Scenario gScenario;

namespace {

std::mutex gLogLock;
std::string gLog;

// The buffer is zeroed first, so a failed read still returns an empty name.
std::string ThreadName() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Reads gEngine under gHandlerLock, like every other reader and writer of it.
bool EngineExists() {
  std::lock_guard<std::mutex> lock(gHandlerLock);
  return gEngine != nullptr;
}

class RecordingApp : public KApp {
 public:
  ~RecordingApp() override { Log("delete"); }

  void Create() override {
    WaitForCallbackThread();
    char cwd[PATH_MAX] = {};
    // If getcwd fails, inFolder is false and the still-zeroed buffer logs an empty "cwd=".
    const bool inFolder = getcwd(cwd, sizeof cwd) && gScenario.programFolder == cwd;
    Log(std::string("create(3d=") + (KRenderer::sEnable3D ? "1" : "0") +
        " cwd=" + (inFolder ? "program" : cwd) + ")");
  }

  // Logs whether gApp still points at this application at the moment Destroy runs.
  void Destroy() override { Log(std::string("destroy(app=") + (gApp == this ? "1" : "0") + ")"); }

  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    const int frame = ++mFrame;
    // "+wait": the frame came after the power handler's 1.5 s; "+jump": the
    // engine let that time into the frame.
    const auto now = std::chrono::steady_clock::now();
    // Frame 1 has no earlier time to compare with, hence frame > 1. A gap of 1.5 s or more marks
    // the frame that follows the handler's wait.
    const bool waited = frame > 1 && now - mLastUpdate >= std::chrono::milliseconds(1500);
    mLastUpdate = now;
    Log("frame" + std::to_string(frame) + (waited ? "+wait" : "") +
        (engine->GetFrameSeconds() >= 1.5f ? "+jump" : ""));
    if (frame == gScenario.exitRequestAtFrame) HostRequestExit();
    if (frame == gScenario.suspendAtFrame) {
      HostNotifyPower(PSP_POWER_CB_SUSPENDING);
      // Waits for the callbacks so the pause, and the resume that Pause queues, are logged before
      // the next frame, as the expected order "frame1 pause resume frame2+wait" needs.
      HostWaitCallbacks(10000);
    }
    // Quit comes last, after any exit request or suspend in the same frame.
    if (frame == gScenario.quitAtFrame) engine->Quit();
  }

  void Render() override { KRenderer::GetInstance()->ClearScreen(0xFF000000u); }

  void Pause() override {
    Log("pause");
    // The system comes back at once; the handler waits its 1.5 s first.
    if (gScenario.suspendAtFrame) HostNotifyPower(PSP_POWER_CB_RESUME_COMPLETE);
  }

  void Resume() override { Log("resume"); }

 private:
  int mFrame = 0;
  std::chrono::steady_clock::time_point mLastUpdate;
};

}  // namespace

void Log(const std::string& event) {
  std::lock_guard<std::mutex> lock(gLogLock);
  if (!gLog.empty()) gLog += ' ';
  gLog += event;
}

std::string LogText() {
  std::lock_guard<std::mutex> lock(gLogLock);
  return gLog;
}

// Polls at most 10000 times, with sceKernelDelayThread(1000) between checks, until both the exit
// callback and power callback slot 0 are registered. When the limit runs out it returns without
// any sign of failure.
void WaitForCallbackThread() {
  for (int i = 0; i < 10000 && !(HostHasExitCallback() && HostHasPowerCallback(0)); ++i)
    sceKernelDelayThread(1000);
}

const char* KLauncher::GetTitle() { return "Recording"; }

// Runs before the engine exists, so it logs engine=0. In the suspendBeforeEngine scenario it sends
// a suspend that the handler must ignore, and logs "suspended" once the callbacks have run.
unsigned KLauncher::GetStartFlags() {
  Log(std::string("flags(engine=") + (EngineExists() ? "1" : "0") + ")");
  if (gScenario.suspendBeforeEngine) {
    WaitForCallbackThread();
    HostNotifyPower(PSP_POWER_CB_SUSPENDING);
    HostWaitCallbacks(10000);
    Log("suspended");
  }
  return gScenario.startFlags;
}

KApp* KLauncher::MakeApp() {
  HostThreadInfo info{};
  // Priority and stack size are logged only when update_thread is found; otherwise the log reads
  // "callbacks=none".
  const bool found = HostFindThread("update_thread", &info);
  Log(std::string("make-app(engine=") + (EngineExists() ? "1" : "0") + " thread=" + ThreadName() +
      " callbacks=" + (found ? "update_thread/" + std::to_string(info.priority) + "/" +
                                   std::to_string(info.stackSize)
                             : "none") +
      ")");
  // Its destructor logs "delete", so the log shows when its owner frees it, after "destroy".
  return new RecordingApp();
}
