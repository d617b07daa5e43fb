// Threads, callbacks and the end of the program.
#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host_control.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace {

// What the thread's entry saw, handed back to the test through gStartSeen.
struct StartSeen {
  std::string name;
  SceSize size = 0;
  std::string arguments;
};
// A promise can be set only once, so RecordStart may run only once per process.
std::promise<StartSeen> gStartSeen;

int RecordStart(SceSize size, void* argp) {
  StartSeen seen;
  char name[16] = {};
  // The buffer holds 15 characters plus the terminator, the longest thread name the desktop keeps.
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  seen.size = size;
  // Copies exactly size bytes, embedded nulls included.
  seen.arguments.assign(static_cast<const char*>(argp), size);
  gStartSeen.set_value(seen);
  return 0;
}

TEST(Kernel, ThreadCarriesItsNameAndACopyOfItsArguments) {
  // Creating does not start the thread; its priority and stack size are recorded for
  // HostFindThread.
  const SceUID id = sceKernelCreateThread("a_rather_long_thread_name", &RecordStart, 32, 0x40000,
                                          0, nullptr);
  ASSERT_GT(id, 0);
  HostThreadInfo info;
  ASSERT_TRUE(HostFindThread("a_rather_long_thread_name", &info));
  EXPECT_EQ(info.priority, 32);
  EXPECT_EQ(info.stackSize, 0x40000);
  EXPECT_FALSE(info.started);

  // Three characters, a null, four characters and the terminator: 9 bytes.
  char block[] = "abc\0defg";  // two strings, 9 bytes
  ASSERT_EQ(sceKernelStartThread(id, sizeof block, block), 0);
  // If the thread read the caller's buffer instead of a copy, it would see x's.
  std::memset(block, 'x', sizeof block);  // the thread has its own copy

  // Blocks until the thread's entry has run.
  const StartSeen seen = gStartSeen.get_future().get();
  EXPECT_EQ(seen.name, "a_rather_long_t");  // the desktop's 15 characters
  EXPECT_EQ(seen.size, 9u);
  EXPECT_EQ(seen.arguments, std::string("abc\0defg\0", 9));

  ASSERT_TRUE(HostFindThread("a_rather_long_thread_name", &info));
  EXPECT_TRUE(info.started);
  // The started flag makes a second start fail.
  EXPECT_LT(sceKernelStartThread(id, 0, nullptr), 0) << "a thread starts once";
  EXPECT_LT(sceKernelStartThread(id + 1000, 0, nullptr), 0) << "unknown thread";
  EXPECT_LT(sceKernelCreateThread(nullptr, &RecordStart, 32, 0x1000, 0, nullptr), 0);
  EXPECT_LT(sceKernelCreateThread("no_entry", nullptr, 32, 0x1000, 0, nullptr), 0);
}

// What the callbacks saw: which callback, its event bits, on which thread.
struct Call {
  std::string what;
  int bits;
  std::thread::id thread;
  void* argument;
};
// Guards gCalls, which callbacks fill on another thread while the test reads it.
std::mutex gCallsLock;
std::vector<Call> gCalls;

int OnExit(int, int, void* argument) {
  std::lock_guard<std::mutex> lock(gCallsLock);
  gCalls.push_back({"exit", 0, std::this_thread::get_id(), argument});
  return 0;
}

int OnPower(int, int bits, void* argument) {
  std::lock_guard<std::mutex> lock(gCallsLock);
  gCalls.push_back({"power", bits, std::this_thread::get_id(), argument});
  return 0;
}

// The callbacks run on the thread that created them, only while it sleeps in
// sceKernelSleepThreadCB, and in the order the events were raised.
TEST(Kernel, CallbacksRunInOrderOnTheThreadThatMadeThem) {
  int exitArgument = 0;
  int powerArgument = 0;
  std::promise<std::thread::id> ready;
  // The thread sleeps for good, as the callback thread does; it ends with
  // the process.
  std::thread([&] {
    // Registered here so this thread owns the callbacks.
    sceKernelRegisterExitCallback(sceKernelCreateCallback("Exit Callback", &OnExit, &exitArgument));
    scePowerRegisterCallback(0, sceKernelCreateCallback("Power Callback", &OnPower, &powerArgument));
    ready.set_value(std::this_thread::get_id());
    sceKernelSleepThreadCB();
  }).detach();
  // Waits until both callbacks are registered before raising any event.
  const std::thread::id owner = ready.get_future().get();

  HostNotifyPower(PSP_POWER_CB_SUSPENDING);
  HostNotifyPower(PSP_POWER_CB_RESUME_COMPLETE);
  HostRequestExit();
  // True once the queued callbacks have run.
  ASSERT_TRUE(HostWaitCallbacks(10000));

  std::lock_guard<std::mutex> lock(gCallsLock);
  ASSERT_EQ(gCalls.size(), 3u);
  EXPECT_EQ(gCalls[0].what, "power");
  EXPECT_EQ(gCalls[0].bits, static_cast<int>(PSP_POWER_CB_SUSPENDING));
  EXPECT_EQ(gCalls[0].argument, &powerArgument);
  EXPECT_EQ(gCalls[1].what, "power");
  EXPECT_EQ(gCalls[1].bits, static_cast<int>(PSP_POWER_CB_RESUME_COMPLETE));
  EXPECT_EQ(gCalls[2].what, "exit");
  EXPECT_EQ(gCalls[2].argument, &exitArgument);
  // Every callback ran on the thread that registered it, not on the test's thread.
  for (const Call& call : gCalls) EXPECT_EQ(call.thread, owner);
  EXPECT_TRUE(HostExitRequested());
}

TEST(Kernel, RegisteringAnUnknownCallbackFails) {
  EXPECT_LT(sceKernelRegisterExitCallback(12345), 0);
  EXPECT_LT(scePowerRegisterCallback(0, 12345), 0);
  const SceUID callback = sceKernelCreateCallback("Power Callback", &OnPower, nullptr);
  // Slot 16 is refused, while slot 3 is accepted for the same callback.
  EXPECT_LT(scePowerRegisterCallback(16, callback), 0);
  EXPECT_EQ(scePowerRegisterCallback(3, callback), 0);
}

TEST(Kernel, EndOfProgramWakesTheFrontEndAndTheCallerNeverReturns) {
  // Static so the lambdas can use these without capturing, and so the detached thread never refers
  // to a finished stack frame.
  static std::atomic<int> wakes{0};
  static std::atomic<bool> returned{false};
  HostAttachFrontEnd([](void*) { wakes++; }, nullptr);
  EXPECT_FALSE(HostExitBegun());
  // Before any exit a short wait gives false.
  EXPECT_FALSE(HostWaitForExit(1));
  std::thread([] {
    sceKernelExitGame();
    returned = true;  // never reached
  }).detach();
  // With -1 the wait lasts until exit begins on the other thread.
  EXPECT_TRUE(HostWaitForExit(-1));
  EXPECT_TRUE(HostExitBegun());
  EXPECT_EQ(wakes.load(), 1);
  // The thread that called sceKernelExitGame stays blocked inside it.
  EXPECT_FALSE(returned.load());
}

// Shutdown hook that writes its text argument to stderr, where EXPECT_EXIT matches it.
void PrintHook(void* text) { std::fprintf(stderr, "%s\n", static_cast<const char*>(text)); }

TEST(KernelDeathTest, ExitGameRunsTheShutdownHooksNewestFirstAndExitsWithZero) {
  // The threadsafe style runs the death test in a freshly started process, which matters because
  // this program has threads of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The whole of stderr must be the second hook's line, then the first's: hooks run newest first,
  // "returned" never prints, and the exit code is 0.
  EXPECT_EXIT(
      {
        HostAddShutdownHook(&PrintHook, const_cast<char*>("first hook"));
        HostAddShutdownHook(&PrintHook, const_cast<char*>("second hook"));
        std::thread([] {
          sceKernelExitGame();
          std::fprintf(stderr, "returned\n");
        }).detach();
        for (;;) sceKernelDelayThread(1000000);
      },
      testing::ExitedWithCode(0), "^second hook\nfirst hook\n$");
}

// With no exit callback registered in the child process, an exit request runs the shutdown hooks
// and ends the program with code 0.
TEST(KernelDeathTest, ExitRequestWithoutAnExitCallbackEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HostAddShutdownHook(&PrintHook, const_cast<char*>("ended"));
        HostRequestExit();
        for (;;) sceKernelDelayThread(1000000);
      },
      testing::ExitedWithCode(0), "ended");
}

}  // namespace
