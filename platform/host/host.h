// The desktop host's contract between the desktop program (host/) and the
// desktop implementation of the system services (platform/host/). The program
// chooses the back ends here before it calls the module entry; the services
// read them. Nothing in engine/ or game/ includes this header, except the
// game's autopilot and demo hooks, which plug into the program through it.
#pragma once

#include <cstdint>

#include "platform/ctrl.h"

// How frames reach the user.
enum HostVideoMode {
  HOST_VIDEO_HEADLESS = 0,  // no display; the clock is virtual (1/60 s per shown frame)
  HOST_VIDEO_WINDOW = 1,    // a window shows the shown frame buffer at every vertical blank
};

// A source of controller samples. Called on the thread that samples the
// controller (the engine's main thread) with the index of the frame being
// played (the number of frames shown so far).
using HostInputFn = void (*)(SceCtrlData* sample, uint64_t frame, void* context);

// Called on the engine's main thread right after a frame has been shown
// (after the buffer swap), with the number of frames shown so far.
using HostFrameFn = void (*)(uint64_t framesShown, void* context);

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
void HostAddFrameListener(HostFrameFn fn, void* context);
// Called on the engine's main thread when the debug screen printed into the
// frame already shown (the engine's debug text), with the frames shown so far.
void HostAddRedrawListener(HostFrameFn fn, void* context);
void HostAddShutdownHook(HostShutdownFn fn, void* context);

// The autopilot a program offers for --autoplay (the game registers its own
// from its launcher); null when it offers none.
void HostRegisterAutopilot(HostInputFn fn, void* context);

// The folder for the headless demo (--demo-dir), or null when none was asked
// for or when a window is shown.
const char* HostDemoDir(void);

}  // extern "C"
