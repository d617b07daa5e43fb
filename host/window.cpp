#include "host/window.h"

#include "host/screenshots.h"
#include "platform/host/host_control.h"
#include "platform/power.h"

namespace {
// The loop wakes at least this often even without events.
constexpr int IDLE_WAIT_MS = 250;
}  // namespace

bool Window::Open(int scale, bool fullscreen, const char* title, std::string* error) {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  const bool driverChosen = chosen && *chosen;
  if (!driverChosen && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    *error = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; only a
  // user who names one in SDL_VIDEODRIVER gets it.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && !driverChosen &&
      (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
       SDL_strcmp(driver, "evdev") == 0)) {
    *error = std::string("SDL found only its ") + driver + " driver";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  mWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             HOST_SCREEN_WIDTH * scale, HOST_SCREEN_HEIGHT * scale, flags);
  if (!mWindow || !mPresenter.Open(mWindow, error)) {
    if (!mWindow) *error = SDL_GetError();
    Close();
    return false;
  }
  const uint32_t events = SDL_RegisterEvents(2);
  if (events == static_cast<uint32_t>(-1)) {
    *error = SDL_GetError();
    Close();
    return false;
  }
  mFrameEvent = events;
  mWakeEvent = events + 1;
  // Without controller support the keyboard still plays.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  mPixels.assign(HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT, 0xFF000000u);
  {
    std::lock_guard<std::mutex> lock(mPushLock);
    mOpen = true;
  }
  Draw(true);
  return true;
}

void Window::Run(Screenshots* screenshots) {
  while (!HostExitBegun()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, IDLE_WAIT_MS)) {
      do {
        Handle(event, screenshots);
      } while (SDL_PollEvent(&event));
    }
    Draw(false);
  }
}

void Window::Close() {
  {
    std::lock_guard<std::mutex> lock(mPushLock);
    mOpen = false;
  }
  HostSetPresenter(nullptr, nullptr);
  mInput.CloseControllers();
  mPresenter.Close();
  if (mWindow) SDL_DestroyWindow(mWindow);
  mWindow = nullptr;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_VIDEO);
}

void Window::PushEvent(uint32_t type) {
  std::lock_guard<std::mutex> lock(mPushLock);
  if (!mOpen) return;
  SDL_Event event{};
  event.type = type;
  SDL_PushEvent(&event);
}

void Window::OnPresent(void* context) {
  auto* window = static_cast<Window*>(context);
  window->PushEvent(window->mFrameEvent);
}

void Window::OnWake(void* context) {
  auto* window = static_cast<Window*>(context);
  window->PushEvent(window->mWakeEvent);
}

void Window::Handle(const SDL_Event& event, Screenshots* screenshots) {
  if (event.type == SDL_QUIT) {
    HostRequestExit();
    return;
  }
  if (event.type == SDL_KEYDOWN && !event.key.repeat) {
    const SDL_Keycode key = event.key.keysym.sym;
    const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
      ToggleFullscreen();
      return;  // Alt+Enter is not Cross
    }
    if (key == SDLK_F3) {
      mOverlay.Toggle();
      Draw(true);
      return;
    }
    if (key == SDLK_F12) {
      if (screenshots) screenshots->Request();
      return;
    }
  }
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_MINIMIZED:
        if (!mSuspended) {
          mSuspended = true;
          mInput.ReleaseAll();
          HostNotifyPower(PSP_POWER_CB_SUSPENDING);
        }
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        if (mSuspended) {
          mSuspended = false;
          HostNotifyPower(PSP_POWER_CB_RESUME_COMPLETE);
        }
        Draw(true);
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        Draw(true);
        break;
      default:
        break;
    }
  }
  mInput.HandleEvent(event);
}

void Window::Draw(bool force) {
  if (!mWindow) return;
  const uint64_t sequence = HostCopyPresentedFrame(mPixels.data(), mShownSequence);
  if (!force && sequence == mShownSequence) return;
  mShownSequence = sequence;
  mOverlay.Draw(mPixels.data());
  mPresenter.Show(mPixels.data(), force);
}

void Window::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(mWindow, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  Draw(true);
}
