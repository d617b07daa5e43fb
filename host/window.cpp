#include "host/window.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "host/screenshots.h"
#include "platform/host/host_control.h"
#include "platform/host/os/os.h"
#include "platform/power.h"
#include "platform/screenshot.h"

namespace {
// The loop wakes at least this often even without events.
constexpr int IDLE_WAIT_MS = 250;
constexpr int MAX_DEFAULT_SCALE = 4;
constexpr uint32_t NOTICE_MS = 4000;
// Where what the window says sits: the volume at the top centre, a notice
// under it, the paused and stop banners in the middle; the overlay keeps a
// strip along the bottom edge (host/overlay.cpp). The game's score and
// counts are in the top corners.
constexpr int NOTICE_Y = 60;
constexpr int BANNER_Y = HOST_SCREEN_HEIGHT / 2;

// The window's icon from a PNG file; null when it cannot be read.
SDL_Surface* LoadIcon(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::FILE* file = host::os::OpenStream(path, "rb");
  if (!file) return nullptr;
  SDL_Surface* surface = nullptr;
  if (png_image_begin_read_from_stdio(&image, file)) {
    image.format = PNG_FORMAT_RGBA;
    // An icon is small; anything larger is not one.
    if (image.width <= 512 && image.height <= 512)
      surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(image.width),
                                               static_cast<int>(image.height), 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) {
      png_image_free(&image);
    } else if (!png_image_finish_read(&image, nullptr, surface->pixels, surface->pitch, nullptr)) {
      SDL_FreeSurface(surface);
      surface = nullptr;
    }
  }
  std::fclose(file);
  return surface;
}

bool IsDisplayless(const char* driver) {
  return SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0 ||
         SDL_strcmp(driver, "evdev") == 0;
}

}  // namespace

int ChooseScale(int asked, int usableWidth, int usableHeight) {
  auto fits = [&](int k) {
    return HOST_SCREEN_WIDTH * k <= usableWidth && HOST_SCREEN_HEIGHT * k <= usableHeight;
  };
  if (asked > 0) return fits(asked) ? asked : 0;
  int scale = 1;
  while (scale < MAX_DEFAULT_SCALE && fits(scale + 1)) ++scale;
  return scale;
}

WindowOpen Window::Open(const WindowSettings& settings, std::string* error) {
  const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
  const bool driverChosen = chosen && *chosen;
  std::string display;
  const char* driver = nullptr;
  if (!host::os::FindDisplay(&display, &driver, error) && !driverChosen) return WindowOpen::NO_DISPLAY;
  if (!driverChosen && driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
  // Without a usable display SDL falls back to drivers that show nothing;
  // only a user who names one in SDL_VIDEODRIVER gets it.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = "cannot open display " + display + " (" + SDL_GetError() + ")";
    return WindowOpen::FAILED;
  }
  const char* current = SDL_GetCurrentVideoDriver();
  if (current && !driverChosen && IsDisplayless(current)) {
    *error = "cannot open display " + display;
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return WindowOpen::FAILED;
  }

  SDL_Rect usable{0, 0, HOST_SCREEN_WIDTH * MAX_DEFAULT_SCALE, HOST_SCREEN_HEIGHT * MAX_DEFAULT_SCALE};
  SDL_GetDisplayUsableBounds(0, &usable);
  const int scale = ChooseScale(settings.scale, usable.w, usable.h);
  if (scale == 0) {
    *error = "--scale " + std::to_string(settings.scale) + " makes a window of " +
             std::to_string(HOST_SCREEN_WIDTH * settings.scale) + " x " +
             std::to_string(HOST_SCREEN_HEIGHT * settings.scale) + ", larger than the " +
             std::to_string(usable.w) + " x " + std::to_string(usable.h) +
             " the screen offers; the largest that fits is " +
             std::to_string(ChooseScale(0, usable.w, usable.h));
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return WindowOpen::FAILED;
  }

  mWindow = SDL_CreateWindow(settings.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             HOST_SCREEN_WIDTH * scale, HOST_SCREEN_HEIGHT * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (mWindow) {
    SDL_SetWindowMinimumSize(mWindow, HOST_SCREEN_WIDTH, HOST_SCREEN_HEIGHT);
    if (SDL_Surface* icon = LoadIcon(settings.iconPath)) {
      SDL_SetWindowIcon(mWindow, icon);
      SDL_FreeSurface(icon);
    } else if (host::os::KindOf(settings.iconPath) != host::os::PathKind::MISSING) {
      // Without one the window keeps SDL's icon; only a file that is there
      // and cannot be read is worth a word.
      std::fprintf(stderr, "cannot load the window's icon %s\n", settings.iconPath.c_str());
    }
  }
  if (!mWindow || !mPresenter.Open(mWindow, error)) {
    *error = std::string("cannot make a window on display ") + display + ": " +
             (mWindow ? *error : std::string(SDL_GetError()));
    Close();
    return WindowOpen::FAILED;
  }
  const uint32_t events = SDL_RegisterEvents(2);
  if (events == static_cast<uint32_t>(-1)) {
    *error = std::string("cannot make a window on display ") + display + ": " + SDL_GetError();
    Close();
    return WindowOpen::FAILED;
  }
  mFrameEvent = events;
  mWakeEvent = events + 1;
  // Without controller support the keyboard still plays. Extra controller
  // mappings come from SDL_GAMECONTROLLERCONFIG (SDL reads it here) and from
  // gamecontrollerdb.txt beside the controls file.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0 && !settings.controllerMappingsPath.empty() &&
      host::os::KindOf(settings.controllerMappingsPath) == host::os::PathKind::FILE &&
      SDL_GameControllerAddMappingsFromFile(settings.controllerMappingsPath.c_str()) < 0) {
    std::fprintf(stderr, "cannot read the controller mappings %s: %s\n",
                 settings.controllerMappingsPath.c_str(), SDL_GetError());
  }
  {
    std::lock_guard<std::mutex> lock(mPushLock);
    mOpen = true;
  }
  mVolume.Load(settings.program, settings.volumePath);
  mVolume.Apply();
  if (settings.fullscreen) SetFullscreen(true);
  Draw(true);
  return WindowOpen::OPENED;
}

void Window::Run(Screenshots* screenshots) {
  while (!HostExitBegun()) {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, IDLE_WAIT_MS)) {
      do {
        Handle(event, screenshots);
      } while (SDL_PollEvent(&event));
    }
    // The volume indicator and a notice go away even while no frame comes.
    const uint32_t now = SDL_GetTicks();
    bool noticeGone;
    {
      std::lock_guard<std::mutex> lock(mSayLock);
      noticeGone = mNoticeShown && static_cast<int32_t>(mNoticeUntilMs - now) <= 0;
    }
    Draw((mVolumeShown && !mVolume.Draw(nullptr, now)) || noticeGone);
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

void Window::ShowStop(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(mSayLock);
    mStopReason = reason;
  }
  PushEvent(mFrameEvent);
}

void Window::OnNotice(const std::string& text, void* context) {
  static_cast<Window*>(context)->ShowNotice(text);
}

void Window::ShowNotice(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mSayLock);
    mNotice = text;
    mNoticeUntilMs = SDL_GetTicks() + NOTICE_MS;
  }
  PushEvent(mFrameEvent);
}

std::vector<banner::Line> Window::Banner(uint32_t nowMs, std::vector<banner::Line>* notice) {
  std::vector<banner::Line> lines;
  std::string stop;
  {
    std::lock_guard<std::mutex> lock(mSayLock);
    stop = mStopReason;
    mNoticeShown = !mNotice.empty() && static_cast<int32_t>(mNoticeUntilMs - nowMs) > 0;
    notice->clear();
    if (mNoticeShown)
      for (const std::string& line : banner::Wrap(mNotice, banner::Columns(1))) notice->push_back({line, 1});
  }
  if (!stop.empty()) {
    lines.push_back({"Cannot start", 2});
    for (const std::string& line : banner::Wrap(stop, banner::Columns(1))) lines.push_back({line, 1});
    lines.push_back({"Close the window to quit", 1});
  } else if (mSuspended) {
    lines.push_back({"Paused", 2});
    const std::string pause = mControls.KeyFor(COMMAND_PAUSE);
    const std::string quit = mControls.KeyFor(COMMAND_QUIT);
    if (mPaused) {
      std::string keys;
      if (!pause.empty()) keys = pause + " goes on";
      if (!quit.empty()) keys += (keys.empty() ? "" : ", ") + quit + " quits";
      if (!keys.empty()) lines.push_back({keys, 2});
    } else {
      lines.push_back({"click to go on", 2});
    }
  } else if (mWaking) {
    lines.push_back({"Resuming...", 2});
  }
  return lines;
}

std::vector<std::string> Window::Says() {
  std::vector<banner::Line> notice;
  std::vector<std::string> said;
  for (const banner::Line& line : Banner(SDL_GetTicks(), &notice)) said.push_back(line.text);
  for (const banner::Line& line : notice) said.push_back(line.text);
  if (mVolume.Draw(nullptr, SDL_GetTicks())) said.push_back(mVolume.Text());
  return said;
}

bool Window::Command(uint32_t commands, Screenshots* screenshots) {
  bool pauseChanged = false;
  // Quit only while paused by its key, so that a key the game also uses
  // cannot end a game by chance.
  if ((commands & COMMAND_QUIT) && mPaused) {
    HostRequestExit();
    return true;
  }
  if (commands & COMMAND_PAUSE) {
    mPaused = !mPaused;
    UpdateSuspend();
    pauseChanged = true;
  }
  if (commands & COMMAND_FULLSCREEN)
    SetFullscreen((SDL_GetWindowFlags(mWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == 0);
  if ((commands & COMMAND_SCREENSHOT) && screenshots) screenshots->Request();
  if (commands & COMMAND_OVERLAY) {
    mOverlay.Toggle();
    Draw(true);
  }
  if (mVolume.Command(commands, SDL_GetTicks())) Draw(true);
  return pauseChanged;
}

// Minimised, another window has the focus, or paused by the pause key: the
// system is suspended. Coming back resumes it, after the system's own wait.
void Window::UpdateSuspend() {
  const bool suspend = mMinimised || !mFocused || mPaused;
  if (suspend == mSuspended) return;
  mSuspended = suspend;
  if (suspend) {
    mInput.ReleaseAll();
    HostNotifyPower(PSP_POWER_CB_SUSPENDING);
  } else {
    mWaking = true;
    mWakeSequence = mShownSequence;
    mWakeFrames = HostFramesShown();
    HostNotifyPower(PSP_POWER_CB_RESUME_COMPLETE);
  }
  Draw(true);
}

void Window::Handle(const SDL_Event& event, Screenshots* screenshots) {
  if (event.type == SDL_QUIT) {
    HostRequestExit();
    return;
  }
  if (event.type == SDL_KEYDOWN && !event.key.repeat) {
    const SDL_Keycode key = event.key.keysym.sym;
    const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
    if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
      Command(COMMAND_FULLSCREEN, screenshots);
      return;  // Alt+Enter is not Cross
    }
    // The key that pauses or goes on is not also a press for the game, and
    // nothing pressed while paused reaches it.
    if (Command(mControls.ForKey(event.key.keysym.scancode).commands, screenshots) || mSuspended) return;
  }
  if (event.type == SDL_CONTROLLERBUTTONDOWN) {
    if (Command(mControls.ForPad(event.cbutton.button).commands, screenshots) || mSuspended) return;
  }
  if (event.type == SDL_WINDOWEVENT) {
    switch (event.window.event) {
      case SDL_WINDOWEVENT_MINIMIZED:
        mMinimised = true;
        UpdateSuspend();
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_MAXIMIZED:
        mMinimised = false;
        UpdateSuspend();
        Draw(true);
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        mFocused = false;
        UpdateSuspend();
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        mFocused = true;
        UpdateSuspend();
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
  const uint32_t* frame = nullptr;
  const uint64_t sequence = HostTakePresentedFrame(&frame);
  // A screenshot of the player's saved since the last look is said too.
  const unsigned shots = HostScreenshotsSaved(nullptr, 0);
  if (shots != mShotsSeen) {
    mShotsSeen = shots;
    char path[4096];
    HostScreenshotsSaved(path, sizeof path);
    std::lock_guard<std::mutex> lock(mSayLock);
    mNotice = std::string("Screenshot saved: ") + path;
    mNoticeUntilMs = SDL_GetTicks() + NOTICE_MS;
    force = true;
  }
  // Resumed once the game shows a frame again; a still screen is not
  // presented again (platform/host/display.cpp), so the frames shown tell.
  if (mWaking && (sequence != mWakeSequence || HostFramesShown() != mWakeFrames)) {
    mWaking = false;
    force = true;
  }
  if (!force && sequence == mShownSequence) return;
  mShownSequence = sequence;
  // What the window adds (the banners, the volume, a notice, the overlay)
  // goes into a copy, so the game's frame stays as the engine showed it.
  const uint32_t now = SDL_GetTicks();
  mVolumeShown = mVolume.Draw(nullptr, now);
  std::vector<banner::Line> notice;
  const std::vector<banner::Line> lines = Banner(now, &notice);
  constexpr std::size_t PIXELS = HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT;
  if (lines.empty() && notice.empty() && !mVolumeShown && !mOverlay.Visible()) {
    mPresenter.Show(frame, force);
    return;
  }
  mDecorated.resize(PIXELS);
  std::memcpy(mDecorated.data(), frame, PIXELS * 4);  // the library's copy: assign's loop is scalar
  if (!lines.empty()) {
    banner::Dim(mDecorated.data());
    banner::DrawLines(mDecorated.data(), lines, BANNER_Y);
  }
  mVolume.Draw(mDecorated.data(), now);
  banner::DrawLines(mDecorated.data(), notice, NOTICE_Y);
  mOverlay.Draw(mDecorated.data());
  mPresenter.Show(mDecorated.data(), true);
}

void Window::SetFullscreen(bool full) {
  SDL_SetWindowFullscreen(mWindow, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(full ? SDL_DISABLE : SDL_ENABLE);
  Draw(true);
}
