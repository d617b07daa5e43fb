// The window front end: a window of 480 x 272 x scale that shows the newest
// finished frame, sharply scaled and letterboxed (presenter.h), with the keyboard
// and game controllers as the controller. It runs on the process's main
// thread; the engine thread only copies frames into the presenter's buffers
// and wakes the loop with an event.
//
// Closing the window is the system's exit request; minimising it, leaving
// it for another window or the pause key (Esc) a suspend power event (the
// window then says it is paused), coming back a resume-complete event; while
// paused by its key, the quit key (Q) is the exit request. The controls give
// full screen (also Alt+Enter), a screenshot and the overlay (F3).
//
// Over the picture the window says what the player would otherwise only
// read on a terminal: that the program's resources cannot be found (until
// it is closed), a resource that cannot be loaded and a screenshot saved or
// not (each for a few seconds).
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

  // Handles one event of SDL's queue: the loop's, and the tests'.
  void Handle(const SDL_Event& event, Screenshots* screenshots);

  // Any thread: the program cannot go on for want of its resources; the
  // window says why until it is closed.
  void ShowStop(const std::string& reason);
  // Any thread: a line shown over the picture for a few seconds.
  void ShowNotice(const std::string& text);
  // What the window says over the picture now, line by line (nothing when
  // it shows the game's picture alone, the overlay aside).
  std::vector<std::string> Says();
  bool Suspended() const { return mSuspended; }

  LiveInput& Input() { return mInput; }
  Overlay& GetOverlay() { return mOverlay; }

  static void OnPresent(void* context);  // engine thread: a new frame
  static void OnWake(void* context);     // any thread: the end has begun
  static void OnNotice(const std::string& text, void* context);  // any thread: ShowNotice

 private:
  // True when the commands changed whether the game is paused.
  bool Command(uint32_t commands, Screenshots* screenshots);
  // What is said over the picture, as the lines drawn.
  std::vector<banner::Line> Banner(uint32_t nowMs, std::vector<banner::Line>* notice);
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
  bool mPaused = false;  // by the pause key
  bool mSuspended = false;
  // Back from a suspend, the system waits before the game goes on: until the
  // engine shows a frame after mWakeSequence (or mWakeFrames), the window
  // says it is resuming.
  bool mWaking = false;
  uint64_t mWakeSequence = 0;
  uint64_t mWakeFrames = 0;
  Volume mVolume;
  bool mVolumeShown = false;
  LiveInput mInput;
  Overlay mOverlay;

  // Said over the picture; set from any thread.
  std::mutex mSayLock;
  std::string mStopReason;
  std::string mNotice;
  uint32_t mNoticeUntilMs = 0;
  bool mNoticeShown = false;
  unsigned mShotsSeen = 0;  // the player's screenshots already noted

  // Guards the events pushed from other threads against SDL's shutdown.
  std::mutex mPushLock;
  bool mOpen = false;
};

// The window's scale: the one asked for, or the largest whole number (1 to
// 4) whose window fits the usable area; 0 when the one asked for does not fit.
int ChooseScale(int asked, int usableWidth, int usableHeight);
