// KEngine: the engine's core singleton. It makes the renderer, the file system
// and the sound system, runs the frame loop on the main thread, measures each
// frame's time, samples the controller once a frame and answers the
// application's input and timing queries. A frame's time is the time since
// the frame before, except that the first frame and the first after a pause
// last one frame (1/60 s), so neither loading nor a suspend moves the game.
// Quit, Pause and Resume may also be called from the callback thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/ctrl.h"

class KApp;

class KEngine {
 public:
  static KEngine* GetInstance();
  static void Destroy();

  void SetApp(KApp* app);
  void Run();
  void Quit();
  void Pause();
  void Resume();

  float GetFrameSeconds() const;
  float GetFramesPerSecond() const;
  bool IsButtonHeld(uint32_t mask) const;
  bool IsButtonPressed(uint32_t mask) const;
  uint8_t GetStickX() const;
  uint8_t GetStickY() const;
  uint64_t GetClockSeconds() const;
  // Formats into the debug text (at most 255 characters; longer text is cut).
  void DebugPrintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  KEngine();
  ~KEngine();
  KEngine(const KEngine&) = delete;
  KEngine& operator=(const KEngine&) = delete;

  std::atomic<KApp*> mApp{nullptr};
  SceCtrlData mPad{};
  uint32_t mPrevButtons = 0;
  uint64_t mLastTick = 0;
  uint32_t mTickResolution = 1;
  std::atomic<bool> mQuit{false};
  float mFrameSeconds = 0.0f;
  bool mDebugOverlay = false;
  std::atomic<bool> mPaused{false};
  char mDebugText[256] = {};
  // Set at the start and by Pause: the next frame's time is one frame, not
  // the time since mLastTick (loading, or a suspend of any length).
  std::atomic<bool> mTimeBroken{true};

  static KEngine* sInstance;
};
