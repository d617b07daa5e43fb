// The window front end: a window of 480 x 272 x scale that shows the newest
// finished frame, sharply scaled and letterboxed (presenter.h), with the keyboard
// and game controllers as the controller. It runs on the process's main
// thread; the engine thread only copies frames into the presenter's buffers
// and wakes the loop with an event.
//
// Closing the window is the system's exit request; minimising it or leaving
// it for another window a suspend power event (the window then says it is
// paused), coming back a resume-complete event. The controls give full
// screen (also Alt+Enter), a screenshot and the overlay (F3).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "host/banner.h"
#include "host/controls.h"
#include "host/live_input.h"
#include "host/presenter.h"
#include "host/overlay.h"
#include "host/volume.h"

class Screenshots;

struct WindowSettings {
  int scale = 0;  // 0: the largest whole number that fits the screen, at most 4
  bool fullscreen = false;
  const char* title = "";
  std::string iconPath;  // a PNG; the window keeps SDL's icon when it cannot be read
  std::string controllerMappingsPath;  // SDL's gamecontrollerdb.txt lines, when there
  std::string volumePath;              // where the volume is kept
  const char* program = "";            // names the program in messages
};

enum class WindowOpen {
  OPENED,
  NO_DISPLAY,  // none is named: the program runs headless
  FAILED,      // a display is named but cannot be used, or the scale does not fit
};

class Window {
 public:
  explicit Window(const Controls& controls) : mControls(controls), mInput(controls) {}
  // OPENED, or why not with a one-line reason in error.
  WindowOpen Open(const WindowSettings& settings, std::string* error);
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
  void Command(uint32_t commands, Screenshots* screenshots);
  void UpdateSuspend();
  void Draw(bool force);
  void SetFullscreen(bool full);
  void PushEvent(uint32_t type);

  const Controls& mControls;
  SDL_Window* mWindow = nullptr;
  Presenter mPresenter;
  std::vector<uint32_t> mDecorated;  // the newest frame with what the window adds over it
  uint64_t mShownSequence = 0;
  uint32_t mFrameEvent = 0;
  uint32_t mWakeEvent = 0;
  bool mMinimised = false;
  bool mFocused = true;
  bool mSuspended = false;
  // Back from a suspend, the system waits before the game goes on: until the
  // engine shows a frame after mWakeSequence, the window says it is resuming.
  bool mWaking = false;
  uint64_t mWakeSequence = 0;
  Volume mVolume;
  bool mVolumeShown = false;
  LiveInput mInput;
  Overlay mOverlay;

  // Guards the events pushed from other threads against SDL's shutdown.
  std::mutex mPushLock;
  bool mOpen = false;
};

// The window's scale: the one asked for, or the largest whole number (1 to
// 4) whose window fits the usable area; 0 when the one asked for does not fit.
int ChooseScale(int asked, int usableWidth, int usableHeight);
