// The whole program from the module entry to its end, in a child process
// each: the order of start-up and shutdown, the system's exit request, and
// suspend and resume.
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "tests/app/recording_launcher.h"

namespace {

void PrintOrder(void*) {
  // On the callback thread the exit handler holds gHandlerLock: no lock here.
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  Log(std::string("exit(engine=") + (gEngine ? "1" : "0") + " app=" + (gApp ? "1" : "0") +
      " thread=" + name + ")");
  std::fprintf(stderr, "order: %s\n", LogText().c_str());
}

// Starts the module as the system does, with the test program as the
// program file, and waits for the end.
[[noreturn]] void RunModule() {
  char path[PATH_MAX] = {};
  if (!realpath("/proc/self/exe", path)) std::abort();
  const std::string program = path;
  gScenario.programFolder = program.substr(0, program.rfind('/'));
  static std::string block = program + '\0' + "--an-argument" + '\0';
  HostAddShutdownHook(&PrintOrder, nullptr);
  module_start(static_cast<SceSize>(block.size()), &block[0]);
  for (;;) sceKernelDelayThread(1000000);
}

const char* const STARTUP =
    "order: flags\\(engine=0\\) make-app\\(engine=1 thread=user_main "
    "callbacks=update_thread/17/4000\\) ";

class LifecycleDeathTest : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LifecycleDeathTest, StartUpAndShutdownRunInOrder) {
  EXPECT_EXIT(RunModule(), testing::ExitedWithCode(0),
              std::string(STARTUP) +
                  "create\\(3d=0 cwd=program\\) frame1 frame2 frame3 destroy\\(app=1\\) delete "
                  "exit\\(engine=0 app=0 thread=user_main\\)\n$");
}

TEST_F(LifecycleDeathTest, StartFlagBit0ChoosesThe3DRenderer) {
  EXPECT_EXIT(
      {
        gScenario.startFlags = 1;
        gScenario.quitAtFrame = 1;
        RunModule();
      },
      testing::ExitedWithCode(0), "create\\(3d=1 cwd=program\\) frame1 destroy");
}

TEST_F(LifecycleDeathTest, ExitRequestEndsTheProgramWithoutDestroy) {
  EXPECT_EXIT(
      {
        gScenario.quitAtFrame = 0;
        gScenario.exitRequestAtFrame = 2;
        RunModule();
      },
      testing::ExitedWithCode(0),
      std::string(STARTUP) +
          "create\\(3d=0 cwd=program\\) frame1 frame2 "
          "exit\\(engine=1 app=1 thread=update_thread\\)\n$");
}

TEST_F(LifecycleDeathTest, SuspendHoldsTheLoopUntilResume) {
  EXPECT_EXIT(
      {
        HostSetVideoMode(HOST_VIDEO_WINDOW);  // the real clock, so the wait shows
        HostSetUncapped(true);
        gScenario.suspendAtFrame = 1;
        gScenario.quitAtFrame = 3;
        RunModule();
      },
      testing::ExitedWithCode(0),
      "create\\(3d=0 cwd=program\\) frame1 pause resume frame2\\+wait frame3 destroy");
}

TEST_F(LifecycleDeathTest, PowerEventBeforeTheEngineExistsDoesNothing) {
  EXPECT_EXIT(
      {
        gScenario.suspendBeforeEngine = true;
        RunModule();
      },
      testing::ExitedWithCode(0),
      "order: flags\\(engine=0\\) suspended make-app\\(engine=1 [^)]*\\) create\\([^)]*\\) "
      "frame1 frame2 frame3 destroy");
}

}  // namespace
