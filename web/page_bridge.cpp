#include "web/page_bridge.h"

#include <emscripten/emscripten.h>

#include <atomic>
#include <mutex>

#include "host/screenshots.h"
#include "platform/host/host.h"
#include "platform/host/host_control.h"
#include "platform/power.h"

namespace {

constexpr int PIXELS = HOST_SCREEN_WIDTH * HOST_SCREEN_HEIGHT;
constexpr uint64_t STICK_CENTRE = 128;

// buttons in the low 32 bits, stick X and Y above them
std::atomic<uint64_t> gController{(STICK_CENTRE << 32) | (STICK_CENTRE << 40)};

// Three frames: the engine fills its back one and swaps it with the middle
// one, marking it fresh; the page swaps a fresh middle one with the one it
// shows. Neither side ever waits for the other.
constexpr int FRESH = 4;
uint32_t gFrames[3][PIXELS];
std::atomic<int> gMiddle{1};
int gBack = 0;   // engine thread only
int gFront = 2;  // page only
uint64_t gSequence = 0;  // engine thread only

Screenshots* gScreenshots = nullptr;
std::atomic<int> gVisible{1};

// On the virtual clock the program shows frames many times faster than the
// page can put them on the screen, and each frame handed over costs the
// display's conversion and a copy (as much as a third of drawing one). So a
// frame is handed over only when the page has taken the last one: the
// presenter is set from the first frame shown after the page took one until
// the next frame shown. Text drawn over a shown frame (the debug screen)
// comes after that frame's listeners, so once the program draws any, every
// frame is handed over again. In a window the program shows no more frames
// than the page does, and each is handed over at once.
//
// A frame's listeners and a redraw may run on different threads: the
// presenter's state changes under one lock, so the presenter set is always
// the one gPresenting says.
std::mutex gPresentLock;
bool gOnDemand = false;   // under gPresentLock
bool gPresenting = true;  // under gPresentLock

void OnPresent(void*) {
  const uint64_t sequence = HostCopyPresentedFrame(gFrames[gBack], gSequence);
  if (sequence == gSequence) return;
  gSequence = sequence;
  gBack = gMiddle.exchange(gBack | FRESH) & ~FRESH;
}

// gPresentLock held.
void Present(bool on) {
  if (gPresenting == on) return;
  gPresenting = on;
  HostSetPresenter(on ? &OnPresent : nullptr, nullptr);
}

void OnFrameShown(uint64_t, void*) {
  std::lock_guard<std::mutex> held(gPresentLock);
  if (gOnDemand) Present(!(gMiddle.load() & FRESH));
}

void OnRedrawn(uint64_t, void*) {
  std::lock_guard<std::mutex> held(gPresentLock);
  gOnDemand = false;
  Present(true);
}

}  // namespace

void PageBridge::Attach(Screenshots* screenshots) {
  gScreenshots = screenshots;
  HostSetPresenter(&OnPresent, nullptr);
  if (HostGetVideoMode() != HOST_VIDEO_HEADLESS) return;
  {
    std::lock_guard<std::mutex> held(gPresentLock);
    gOnDemand = true;
  }
  HostAddFrameListener(&OnFrameShown, nullptr);
  HostAddRedrawListener(&OnRedrawn, nullptr);
}

void PageBridge::Input(SceCtrlData* sample, uint64_t, void*) {
  const uint64_t packed = gController.load(std::memory_order_relaxed);
  sample->Buttons = static_cast<uint32_t>(packed);
  sample->Lx = static_cast<uint8_t>(packed >> 32);
  sample->Ly = static_cast<uint8_t>(packed >> 40);
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void web_set_controller(uint32_t buttons, uint32_t stickX, uint32_t stickY) {
  gController.store(buttons | (static_cast<uint64_t>(stickX & 0xFF) << 32) |
                    (static_cast<uint64_t>(stickY & 0xFF) << 40));
}

EMSCRIPTEN_KEEPALIVE const uint32_t* web_take_frame(void) {
  if (!(gMiddle.load() & FRESH)) return nullptr;
  gFront = gMiddle.exchange(gFront) & ~FRESH;
  return gFrames[gFront];
}

EMSCRIPTEN_KEEPALIVE void web_set_visible(int visible) {
  if (gVisible.exchange(visible ? 1 : 0) == (visible ? 1 : 0)) return;
  HostNotifyPower(visible ? PSP_POWER_CB_RESUME_COMPLETE : PSP_POWER_CB_SUSPENDING);
}

EMSCRIPTEN_KEEPALIVE void web_request_screenshot(void) {
  if (gScreenshots) gScreenshots->Request();
}

}  // extern "C"
