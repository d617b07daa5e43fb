#include "host/stop_signals.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/host_control.h"
#include "platform/host/safe_file.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr auto STOP_SIGNAL_POLL = std::chrono::milliseconds(100);
std::atomic<int> gStopSignals{0};

void OnStopSignal(int signal) {
  if (gStopSignals.fetch_add(1) == 0) return;
  host::RemoveUnfinishedFiles();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

void HandleStopSignals() {
  struct sigaction action = {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : STOP_SIGNALS) sigaction(signal, &action, nullptr);
  // The exit request takes locks, which a signal handler must not.
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(STOP_SIGNAL_POLL);
      if (gStopSignals.load() > 0) {
        HostRequestExit();
        return;
      }
    }
  }).detach();
}
