/*
 * Turns the first stop signal into the exit request. The handler only sets an atomic flag. A
 * detached thread polls that flag every 100 ms and calls HostRequestExit once, outside signal
 * context. A second signal goes to RemoveUnfinishedFiles.
 */
#include "host/stop_signals.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/host_control.h"
#include "platform/host/os/os.h"
#include "platform/host/safe_file.h"

namespace {

constexpr auto STOP_POLL = std::chrono::milliseconds(100);
std::atomic<bool> gStopRequested{false};

void OnFirstStop() { gStopRequested.store(true); }

}  // namespace

void HandleStopSignals() {
  host::os::OnStopRequests(&OnFirstStop, &host::RemoveUnfinishedFiles);
  // The exit request takes locks, which a signal handler must not.
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(STOP_POLL);
      if (gStopRequested.load()) {
        HostRequestExit();
        return;
      }
    }
  }).detach();
}
