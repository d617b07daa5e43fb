// The callback thread: it serves the system's exit request and power events
// and reaches the engine only through Quit, Pause and Resume.
#include "app/startup.h"
#include "engine/core/KEngine.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace {

constexpr int CALLBACK_THREAD_PRIORITY = 17;
constexpr int CALLBACK_THREAD_STACK_BYTES = 4000;
constexpr unsigned SUSPEND_EVENTS = PSP_POWER_CB_POWER_SWITCH | PSP_POWER_CB_SUSPENDING;
constexpr SceUInt RESUME_SETTLE_MICROSECONDS = 1500000;

}  // namespace

int ExitHandler(int arg1, int arg2, void* common) {
  // The lock is kept to the end: the main routine cannot start taking the
  // application down (and run its Destroy) while the program ends here.
  std::lock_guard<std::mutex> lock(gHandlerLock);
  if (gEngine) gEngine->Quit();
  sceKernelExitGame();
}

int PowerHandler(int unknown, int powerInfo, void* common) {
  const unsigned events = static_cast<unsigned>(powerInfo);
  if (events & SUSPEND_EVENTS) {
    std::lock_guard<std::mutex> lock(gHandlerLock);
    if (gEngine) gEngine->Pause();
  } else if (events & PSP_POWER_CB_RESUME_COMPLETE) {
    sceKernelDelayThread(RESUME_SETTLE_MICROSECONDS);
    std::lock_guard<std::mutex> lock(gHandlerLock);
    if (gEngine) gEngine->Resume();
  }
  return 0;
}

int CallbackThread(SceSize argSize, void* argp) {
  const SceUID exitCallback = sceKernelCreateCallback("Exit Callback", &ExitHandler, nullptr);
  sceKernelRegisterExitCallback(exitCallback);
  const SceUID powerCallback = sceKernelCreateCallback("Power Callback", &PowerHandler, nullptr);
  scePowerRegisterCallback(0, powerCallback);
  sceKernelSleepThreadCB();
  return 0;
}

SceUID StartCallbackThread() {
  const SceUID thread = sceKernelCreateThread("update_thread", &CallbackThread,
                                              CALLBACK_THREAD_PRIORITY,
                                              CALLBACK_THREAD_STACK_BYTES, 0, nullptr);
  if (thread >= 0) sceKernelStartThread(thread, 0, nullptr);
  return thread;
}
