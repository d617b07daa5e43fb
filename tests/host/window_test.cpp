// The window's keys and what it says over the picture, through the event
// handler its loop runs, without a display: the pause key suspends the game
// as leaving the window does, the quit key ends a paused game only, and the
// engine's resource reports reach the picture.
#include <SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/files/resource_report.h"
#include "host/resource_failures.h"
#include "host/window.h"
#include "platform/host/host_control.h"
#include "platform/kernel.h"
#include "platform/power.h"

namespace {

std::mutex gEventsLock;
std::vector<std::string> gEvents;

int OnExit(int, int, void*) {
  std::lock_guard<std::mutex> lock(gEventsLock);
  gEvents.push_back("exit");
  return 0;
}

int OnPower(int, int bits, void*) {
  std::lock_guard<std::mutex> lock(gEventsLock);
  gEvents.push_back(bits & PSP_POWER_CB_SUSPENDING ? "suspend" : "resume");
  return 0;
}

// The system's callback thread: it sleeps for good and ends with the process.
void StartCallbackThread() {
  std::promise<void> ready;
  std::thread([&] {
    sceKernelRegisterExitCallback(sceKernelCreateCallback("Exit Callback", &OnExit, nullptr));
    scePowerRegisterCallback(0, sceKernelCreateCallback("Power Callback", &OnPower, nullptr));
    ready.set_value();
    sceKernelSleepThreadCB();
  }).detach();
  ready.get_future().wait();
}

std::vector<std::string> Events() {
  EXPECT_TRUE(HostWaitCallbacks(10000));
  std::lock_guard<std::mutex> lock(gEventsLock);
  return gEvents;
}

void Press(Window& window, SDL_Scancode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = key;
  window.Handle(event, nullptr);
  event.type = SDL_KEYUP;
  window.Handle(event, nullptr);
}

void Focus(Window& window, bool gained) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  window.Handle(event, nullptr);
}

using Lines = std::vector<std::string>;

TEST(WindowKeys, EscapePausesAsLeavingTheWindowDoesAndQEndsOnlyAPausedGame) {
  StartCallbackThread();
  const Controls controls;
  Window window(controls);
  uint64_t frame = 0;

  // Playing, Q is the L trigger and nothing more.
  Press(window, SDL_SCANCODE_Q);
  EXPECT_EQ(window.Input().Sample(++frame).Buttons, static_cast<uint32_t>(PSP_CTRL_LTRIGGER));
  EXPECT_FALSE(HostExitRequested());
  EXPECT_EQ(window.Says(), Lines{});

  // Leaving the window pauses; coming back resumes.
  Focus(window, false);
  EXPECT_TRUE(window.Suspended());
  EXPECT_EQ(window.Says(), (Lines{"Paused", "click to go on"}));
  Focus(window, true);
  EXPECT_FALSE(window.Suspended());
  EXPECT_EQ(window.Says(), Lines{"Resuming..."});

  // Escape pauses the same way, is not a press for the game, and says the keys.
  Press(window, SDL_SCANCODE_ESCAPE);
  EXPECT_TRUE(window.Suspended());
  EXPECT_EQ(window.Says(), (Lines{"Paused", "Escape goes on, Q quits"}));
  EXPECT_EQ(window.Input().Sample(++frame).Buttons, 0u) << "Escape pressed no button";
  // Nothing pressed while paused reaches the game; a focus change keeps the pause.
  Press(window, SDL_SCANCODE_X);
  Focus(window, false);
  Focus(window, true);
  EXPECT_TRUE(window.Suspended());
  EXPECT_EQ(window.Input().Sample(++frame).Buttons, 0u);
  // Escape again goes on.
  Press(window, SDL_SCANCODE_ESCAPE);
  EXPECT_FALSE(window.Suspended());
  EXPECT_EQ(window.Input().Sample(++frame).Buttons, 0u);
  EXPECT_FALSE(HostExitRequested());

  // Paused, Q is the system's exit request.
  Press(window, SDL_SCANCODE_ESCAPE);
  Press(window, SDL_SCANCODE_Q);
  EXPECT_TRUE(HostExitRequested());
  EXPECT_EQ(Events(), (Lines{"suspend", "resume", "suspend", "resume", "suspend", "exit"}));
}

// The engine's reports on the window: a missing resource folder stops the
// program (status 2) and the window says why until it is closed; a file
// that cannot be loaded is a notice over the picture.
TEST(WindowSays, WhatTheEngineCannotLoad) {
  const Controls controls;
  Window window(controls);
  ResourceFailures failures;
  failures.Attach(&window);
  KFileSystem* files = KFileSystem::GetInstance();

  char folder[] = "/tmp/window_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = std::string(folder) + "/Res/";
  ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
  files->SetResourceRoot(root);
  EXPECT_FALSE(files->OpenFile("gone.png"));
  // A notice, wrapped to the window's width.
  std::string notice;
  for (const std::string& line : window.Says()) notice += (notice.empty() ? "" : " ") + line;
  EXPECT_EQ(notice, "cannot load " + root + "gone.png: No such file or directory");
  EXPECT_FALSE(HostOutputFailed()) << "a missing file alone lets the game go on";

  const std::string missing = std::string(folder) + "/NoRes/";
  files->SetResourceRoot(missing);
  EXPECT_FALSE(files->OpenFile("gone.png"));
  const Lines said = window.Says();
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(said[0], "Cannot start");
  // The reason, wrapped to the window's width.
  std::string reason;
  for (std::size_t i = 1; i < said.size() && said[i] != "Close the window to quit"; ++i) reason += said[i];
  EXPECT_EQ(reason, "no resource folder: looked for " + missing);
  EXPECT_NE(std::find(said.begin(), said.end(), "Close the window to quit"), said.end());
  EXPECT_TRUE(HostOutputFailed()) << "the program ends with status 2";

  SetResourceReportListener(nullptr, nullptr);
  files->SetResourceRoot("Res/");
  rmdir(root.c_str());
  rmdir(folder);
}

}  // namespace
