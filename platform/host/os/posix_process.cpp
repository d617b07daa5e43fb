// The program's start, messages, stop requests and thread names on POSIX
// systems.
#include <pthread.h>
#include <signal.h>

#include <atomic>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/os/os.h"

namespace {

void (*gFirstStop)() = nullptr;
void (*gSecondStop)() = nullptr;
std::atomic<int> gStopRequests{0};

void OnSignal(int signal) {
  if (gStopRequests.fetch_add(1) == 0) {
    if (gFirstStop) gFirstStop();
    return;
  }
  if (gSecondStop) gSecondStop();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

namespace host {
namespace os {

void TakeArguments(int*, char***) {}

void SendMessagesTo(const std::string&, const std::string&) {}

void ShowFatal(const std::string& programName, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", programName.c_str(), message.c_str());
}

void OnStopRequests(void (*first)(), void (*second)()) {
  gFirstStop = first;
  gSecondStop = second;
  struct sigaction action = {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool SettingsBesideSaves() { return false; }

bool FindDisplay(std::string* name, const char** driver, std::string* whyNone) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!(x11 && *x11) && !(wayland && *wayland)) {
    *whyNone = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  *name = wayland && *wayland ? wayland : x11;
  // Only X is named: SDL then does not try Wayland, whose library prints
  // its own complaints on the terminal.
  *driver = wayland && *wayland ? nullptr : "x11";
  return true;
}

void NameThisThread(const char* name) {
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof shortName - 1);
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace os
}  // namespace host
