// The window front end: a window of 480 x 272 x scale that shows the newest
// finished frame, sharply scaled and letterboxed (presenter.h), with the keyboard
// and game controllers as the controller. It runs on the process's main
// thread; the engine thread only copies frames into the presenter buffer and
// wakes the loop with an event.
//
// Closing the window is the system's exit request; minimising it a suspend
// power event and restoring it a resume-complete event. F11 or Alt+Enter
// toggles full screen, F12 asks for a screenshot, F3 shows the overlay.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/live_input.h"
#include "host/presenter.h"
#include "host/overlay.h"

class Screenshots;

class Window {
 public:
  // False with the reason when no display or window can be had.
  bool Open(int scale, bool fullscreen, const char* title, std::string* error);
  // Handles events and shows frames until the end of the program begins.
  void Run(Screenshots* screenshots);
  // Stops the presenter, closes the controllers, the window and SDL's video.
  void Close();

  LiveInput& Input() { return mInput; }
  Overlay& GetOverlay() { return mOverlay; }

  static void OnPresent(void* context);  // engine thread: a new frame
  static void OnWake(void* context);     // any thread: the end has begun

 private:
  void Handle(const SDL_Event& event, Screenshots* screenshots);
  void Draw(bool force);
  void ToggleFullscreen();
  void PushEvent(uint32_t type);

  SDL_Window* mWindow = nullptr;
  Presenter mPresenter;
  std::vector<uint32_t> mPixels;
  uint64_t mShownSequence = 0;
  uint32_t mFrameEvent = 0;
  uint32_t mWakeEvent = 0;
  bool mSuspended = false;
  LiveInput mInput;
  Overlay mOverlay;

  // Guards the events pushed from other threads against SDL's shutdown.
  std::mutex mPushLock;
  bool mOpen = false;
};
