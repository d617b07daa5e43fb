#include "engine/core/KEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/core/KApp.h"
#include "engine/files/KFileSystem.h"
#include "engine/files/KResourceWatch.h"
#include "engine/graphics/KRenderer.h"
#include "engine/sound/KSoundSystem.h"
#include "platform/debug_screen.h"
#include "platform/kernel.h"
#include "platform/rtc.h"

namespace {

// How long the paused loop sleeps between looks at the paused flag.
constexpr SceUInt PAUSE_POLL_MICROSECONDS = 10000;

// The time of a frame that follows no measured frame: one refresh of the
// 60 Hz display, what a frame paced by the vertical blank lasts.
constexpr float ONE_FRAME_SECONDS = 1.0f / 60.0f;

}  // namespace

KEngine* KEngine::sInstance = nullptr;

KEngine* KEngine::GetInstance() {
  if (!sInstance) {
    // Stored only once made, so a half-made engine is never reachable.
    KEngine* engine = new (std::nothrow) KEngine();
    sInstance = engine;
  }
  return sInstance;
}

void KEngine::Destroy() {
  if (!sInstance) return;
  KRenderer::Destroy();
  KSoundSystem::Destroy();
  KFileSystem::Destroy();
  delete sInstance;
  sInstance = nullptr;
}

KEngine::KEngine() {
  mDebugOverlay = true;
  pspDebugScreenInit();
  mDebugText[0] = '\0';

  sceCtrlSetSamplingCycle(0);
  sceCtrlSetSamplingMode(PSP_CTRL_MODE_ANALOG);

  KRenderer::GetInstance();
  KFileSystem::GetInstance();
  KSoundSystem::GetInstance();

  mQuit = false;
  mPaused = false;

  mTickResolution = sceRtcGetTickResolution();
  sceRtcGetCurrentTick(&mLastTick);
}

KEngine::~KEngine() = default;

void KEngine::SetApp(KApp* app) { mApp = app; }

void KEngine::Run() {
  if (mQuit) return;
  for (;;) {
    while (mPaused) sceKernelDelayThread(PAUSE_POLL_MICROSECONDS);
    if (KResourceWatch::IsOn()) KResourceWatch::ReloadChanged();

    // The first frame, and the first after a pause, last one frame: neither
    // the application's loading nor a suspend of any length moves the game.
    // Every other frame carries the time measured since the one before.
    uint64_t tick = 0;
    sceRtcGetCurrentTick(&tick);
    if (mTimeBroken.exchange(false)) {
      mFrameSeconds = ONE_FRAME_SECONDS;
    } else {
      const uint64_t elapsed = tick - mLastTick;
      mFrameSeconds = static_cast<float>(elapsed) / static_cast<float>(mTickResolution);
    }
    mLastTick = tick;

    sceCtrlPeekBufferPositive(&mPad, 1);

    if (KApp* app = mApp) app->Update();

    KRenderer* renderer = KRenderer::GetInstance();
    renderer->BeginScene();
    if (KApp* app = mApp) app->Render();
    renderer->EndScene();

    if (mDebugOverlay && mDebugText[0] != '\0') {
      pspDebugScreenSetXY(0, 0);
      pspDebugScreenPrintData(mDebugText, static_cast<int>(std::strlen(mDebugText)));
    }

    mPrevButtons = mPad.Buttons;
    if (mQuit) return;
  }
}

void KEngine::Quit() { mQuit = true; }

void KEngine::Pause() {
  // The flag first, so the loop holds before the application hears of it.
  if (mPaused.exchange(true)) return;
  mTimeBroken = true;
  if (KApp* app = mApp) app->Pause();
}

void KEngine::Resume() {
  if (!mPaused.exchange(false)) return;
  if (KApp* app = mApp) app->Resume();
}

float KEngine::GetFrameSeconds() const { return mFrameSeconds; }

float KEngine::GetFramesPerSecond() const { return 1.0f / mFrameSeconds; }

bool KEngine::IsButtonHeld(uint32_t mask) const { return (mPad.Buttons & mask) == mask; }

bool KEngine::IsButtonPressed(uint32_t mask) const {
  return (mPad.Buttons & mask) == mask && (mPrevButtons & mask) != mask;
}

uint8_t KEngine::GetStickX() const { return mPad.Lx; }

uint8_t KEngine::GetStickY() const { return mPad.Ly; }

uint64_t KEngine::GetClockSeconds() const {
  uint64_t tick = 0;
  sceRtcGetCurrentTick(&tick);
  return tick / mTickResolution;
}

void KEngine::DebugPrintf(const char* format, ...) {
  // vsnprintf stops at the field's 255 characters and its terminator.
  va_list args;
  va_start(args, format);
  std::vsnprintf(mDebugText, sizeof mDebugText, format, args);
  va_end(args);
}
