#include "web/page_bridge.h"

#include <emscripten/emscripten.h>

#include <atomic>

#include "host/screenshots.h"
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

void OnPresent(void*) {
  const uint64_t sequence = HostCopyPresentedFrame(gFrames[gBack], gSequence);
  if (sequence == gSequence) return;
  gSequence = sequence;
  gBack = gMiddle.exchange(gBack | FRESH) & ~FRESH;
}

}  // namespace

void PageBridge::Attach(Screenshots* screenshots) {
  gScreenshots = screenshots;
  HostSetPresenter(&OnPresent, nullptr);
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
