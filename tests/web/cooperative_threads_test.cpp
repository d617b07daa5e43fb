// The single-threaded web build's scheduler (platform/web/cooperative_threads.cpp)
// under Node.js: the system's threads take turns in the kernel's priority
// order, each runs until it waits, condition variables and sleeps hand over
// and time out, joins return results, per-thread variables stay per thread,
// and a callback runs on the thread that sleeps for it.
//
// Built by the single-threaded web build; run by the threaded build's tests.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/cooperative.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace {

int gFailures = 0;

void Expect(bool ok, const std::string& what) {
  std::printf("%s %s\n", ok ? "PASS" : "FAIL", what.c_str());
  if (!ok) ++gFailures;
}

std::string gLog;

int LogThread(SceSize, void* argument) {
  const char* tag = static_cast<const char*>(argument);
  gLog += tag;
  // Runs on without waiting: no other thread may come between these.
  gLog += tag;
  return 0;
}

// Starts one kernel thread per {priority, tag} in the order given, then lets
// them all run; returns the order they ran in.
std::string RunByPriority(const std::vector<std::pair<int, const char*>>& threads) {
  gLog.clear();
  for (const auto& t : threads) {
    const SceUID id = sceKernelCreateThread(t.second, &LogThread, t.first, 0x4000, 0, nullptr);
    sceKernelStartThread(id, 2, const_cast<char*>(t.second));
  }
  // Main (at the default priority, 0x20) may wake between them on a slow
  // machine: it waits until all have run, which leaves their order alone.
  for (int i = 0; i < 500 && gLog.size() < 2 * threads.size(); ++i) sceKernelDelayThread(10000);
  return gLog;
}

void PriorityOrder() {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> threads;
    const char* expected;
  };
  const Case cases[] = {
      {"lower numbers run first", {{0x30, "c"}, {0x10, "a"}, {0x20, "b"}}, "aabbcc"},
      {"equal priorities run in the order they became ready", {{0x20, "x"}, {0x20, "y"}, {0x20, "z"}}, "xxyyzz"},
      {"a better priority goes ahead of an earlier one", {{0x40, "l"}, {0x12, "h"}}, "hhll"},
  };
  for (const Case& c : cases) {
    const std::string order = RunByPriority(c.threads);
    Expect(order == c.expected, std::string("priority: ") + c.name + " (ran " + order + ")");
  }
}

thread_local int tValue = 7;
HOST_THREAD_LOCAL_REGISTER(tValue);

void HandOver() {
  std::mutex lock;
  std::condition_variable turn;
  int next = 0;
  std::string seen;
  bool localsKept = true;
  auto player = [&](int me, int value) {
    tValue = value;
    for (int round = 0; round < 3; ++round) {
      std::unique_lock<std::mutex> held(lock);
      turn.wait(held, [&] { return next % 2 == me; });
      seen += static_cast<char>('0' + me);
      if (tValue != value) localsKept = false;
      ++next;
      turn.notify_all();
    }
  };
  std::thread a(player, 0, 100), b(player, 1, 200);
  const bool distinct = a.get_id() != b.get_id() && a.get_id() != std::this_thread::get_id();
  a.join();
  b.join();
  Expect(seen == "010101", "condition variables hand over in turn (" + seen + ")");
  Expect(localsKept, "each thread keeps its own copy of a registered thread_local");
  Expect(tValue == 7, "the main thread's copy is left as it was");
  Expect(distinct, "each thread has an id of its own");
}

void Timing() {
  using Clock = std::chrono::steady_clock;
  std::mutex lock;
  std::condition_variable never;
  std::unique_lock<std::mutex> held(lock);
  auto start = Clock::now();
  const bool woken = never.wait_for(held, std::chrono::milliseconds(30), [] { return false; });
  const auto waited = Clock::now() - start;
  Expect(!woken && waited >= std::chrono::milliseconds(30), "a timed wait nobody ends times out at its deadline");
  held.unlock();

  // A sleeping thread lets the others run, and sleeps its whole time.
  int ranWhileSleeping = 0;
  std::thread other([&] { ++ranWhileSleeping; });
  start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  Expect(Clock::now() - start >= std::chrono::milliseconds(25) && ranWhileSleeping == 1,
         "a sleep lasts its time and lets the others run");
  other.join();
}

void* Twice(void* argument) { return reinterpret_cast<void*>(2 * reinterpret_cast<intptr_t>(argument)); }

void Join() {
  pthread_t thread;
  pthread_create(&thread, nullptr, &Twice, reinterpret_cast<void*>(21));
  void* result = nullptr;
  const int status = pthread_join(thread, &result);
  Expect(status == 0 && reinterpret_cast<intptr_t>(result) == 42, "a join returns the thread's result");
  Expect(pthread_join(pthread_self(), nullptr) != 0, "a thread cannot join itself");
}

int gPowerBits = -1;
int gPowerThreadRan = 0;

int OnPower(int, int bits, void*) {
  gPowerBits = bits;
  return 0;
}

int PowerThread(SceSize, void*) {
  const SceUID cb = sceKernelCreateCallback("power", &OnPower, nullptr);
  scePowerRegisterCallback(-1, cb);
  gPowerThreadRan = 1;
  sceKernelSleepThreadCB();
  return 0;
}

void Callbacks() {
  const SceUID id = sceKernelCreateThread("power_thread", &PowerThread, 0x11, 0x4000, 0, nullptr);
  sceKernelStartThread(id, 0, nullptr);
  sceKernelDelayThread(10000);
  Expect(gPowerThreadRan == 1, "a started thread runs while main sleeps");
  HostNotifyPower(0x1234);
  Expect(HostWaitCallbacks(1000) && gPowerBits == 0x1234,
         "a callback runs on the thread that sleeps for it, while the notifier waits");
}

}  // namespace

int main() {
  PriorityOrder();
  HandOver();
  Timing();
  Join();
  Callbacks();
  std::printf("%d failures\n", gFailures);
  std::fflush(stdout);
  HostExitProcess(gFailures ? 1 : 0);
}
