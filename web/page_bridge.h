// Where the program meets its page. The page's script (page.js) runs on the
// browser's main thread and calls the exported functions below; the engine
// runs on threads of its own. Nothing here blocks the browser's main thread:
// the controller is one atomic word, the picture a triple buffer the engine
// publishes into and the page takes from, and power events are queued for
// the callback thread.
#pragma once

#include <cstdint>

#include "platform/ctrl.h"

class Screenshots;

namespace PageBridge {

// Shows the presented frames to the page (in a headless run, only as many as
// the page takes) and lets its screenshot key ask screenshots for the next
// frame. Called after the video mode is chosen.
void Attach(Screenshots* screenshots);

// HostInputFn: the page's controller (keyboard and game controllers).
void Input(SceCtrlData* sample, uint64_t frame, void* context);

}  // namespace PageBridge

extern "C" {

// The page's controller: PSP_CTRL_ button bits and the stick bytes.
void web_set_controller(uint32_t buttons, uint32_t stickX, uint32_t stickY);
// The newest frame (480 x 272 pixels, red in the low byte) when one was
// shown since the last call, else null. The pixels stay put until the next
// call.
const uint32_t* web_take_frame(void);
// The tab was hidden (0) or shown again (1): the system's suspend and
// resume-complete power events, as the desktop sends on minimise and restore.
void web_set_visible(int visible);
// The screenshot key: the next frame is saved under the program's
// screenshots/ folder (the page offers the file as a download).
void web_request_screenshot(void);

}  // extern "C"
