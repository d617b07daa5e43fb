// The desktop host's contract between the desktop program (host/) and the
// desktop implementation of the system services (platform/host/). The program
// chooses the back ends here before it calls the module entry; the services
// read them. Nothing in engine/ or game/ includes this header: programs plug
// their autopilot and demo in through platform/program_hooks.h.
#pragma once

#include <cstdint>

#include "platform/ctrl.h"
#include "platform/program_hooks.h"

// How frames reach the user.
enum HostVideoMode {
  HOST_VIDEO_HEADLESS = 0,  // no display; the clock is virtual (1/60 s per shown frame)
  HOST_VIDEO_WINDOW = 1,    // a window shows the shown frame buffer at every vertical blank
};

// Called when the program is about to end (sceKernelExitGame), before the
// process exits, in reverse order of registration.
using HostShutdownFn = void (*)(void* context);

extern "C" {

void HostSetVideoMode(HostVideoMode mode);
HostVideoMode HostGetVideoMode(void);

// The virtual clock of headless mode, in microseconds; advances exactly
// 1000000/60 at every shown frame. In window mode it follows the real clock.
uint64_t HostClockMicros(void);

void HostSetInputSource(HostInputFn fn, void* context);
// Called on the engine's main thread when the debug screen printed into the
// frame already shown (the engine's debug text), with the frames shown so far.
void HostAddRedrawListener(HostFrameFn fn, void* context);
void HostAddShutdownHook(HostShutdownFn fn, void* context);

}  // extern "C"
