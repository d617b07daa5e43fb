// Controls of the desktop services that only the desktop program (host/) and
// the tests use: pacing, the system's exit request and power events, the
// presenter of shown frames, the end of the process and a look at the
// threads. Game and engine code never include this header.
#pragma once

#include <cstdint>

#include "platform/host/host.h"

// The screen the presenter receives.
enum {
  HOST_SCREEN_WIDTH = 480,
  HOST_SCREEN_HEIGHT = 272,
};

// Called on the engine's main thread when a new frame was copied for the
// presenter.
using HostPresentFn = void (*)(void* context);

// Called when the end of the program has begun (see HostAttachFrontEnd).
using HostWakeFn = void (*)(void* context);

struct HostThreadInfo {
  char name[32];
  int priority;
  int stackSize;  // as asked for
  unsigned attributes;
  bool started;
};

extern "C" {

// Window mode: by default a buffer swap waits for the next vertical blank
// (60 Hz) so the window does not spin a core; uncapped runs flat out.
// Headless never waits.
void HostSetUncapped(bool uncapped);
bool HostGetUncapped(void);

// --watch: loaded resource files are watched and reloaded in place when they
// change (HostWatchResources, platform/resource_watch.h).
void HostSetWatchResources(bool watch);

// The folder HostDemoDir reports (copied); null clears it. False for a path
// of 4096 bytes or more.
bool HostSetDemoDir(const char* dir);

// Headless: moves the virtual clock ahead, as time that passes while no
// frame is shown (a suspend in a test). The window's clock is the real one.
void HostAdvanceVirtualClock(uint64_t micros);

// Frames shown so far: buffers that replaced a shown buffer (swaps); the
// first buffer after the display was off only turns it on.
uint64_t HostFramesShown(void);

// The system's exit request: notifies the registered exit callback on its
// thread; without one the program ends at once. From then on a thread that
// shows another frame stops there, so no frame follows the request.
void HostRequestExit(void);
bool HostExitRequested(void);
// A power event: notifies the callback of every registered power slot with
// the event bits (PSP_POWER_CB_...).
void HostNotifyPower(unsigned eventBits);
// Whether an exit callback, or a callback in the power slot, is registered.
bool HostHasExitCallback(void);
bool HostHasPowerCallback(int slot);
// Waits until every callback notified so far has run; false after timeoutMs.
bool HostWaitCallbacks(unsigned timeoutMs);

// The input source set with HostSetInputSource (null when none) and the
// autopilot registered with HostRegisterAutopilot (null when none).
HostInputFn HostGetInputSource(void** context);
HostInputFn HostGetAutopilot(void** context);

// The presenter: from now on every shown frame (and every change the debug
// screen prints into it) is copied under a lock into a buffer of its own,
// which HostCopyPresentedFrame and HostTakePresentedFrame hand out; fn is
// then called. Null stops it.
void HostSetPresenter(HostPresentFn fn, void* context);
// When the newest presented frame is newer than knownSequence, copies it
// (480 x 272 pixels, red in the low byte) into pixels. Returns the newest
// sequence number, 0 while none was presented.
uint64_t HostCopyPresentedFrame(uint32_t* pixels, uint64_t knownSequence);
// The newest presented frame without a copy, for one thread only (the
// window's): *pixels stays unchanged until that thread's next call, however
// many frames are presented meanwhile. Black before the first frame. Returns
// its sequence number, as HostCopyPresentedFrame does.
uint64_t HostTakePresentedFrame(const uint32_t** pixels);

// The front end that ends the process: when the end of the program begins
// (sceKernelExitGame, or an exit request nobody handles), wake is called on
// that thread, which then sleeps for good; the front end finishes and calls
// HostExitProcess. Without a front end the calling thread ends the process.
void HostAttachFrontEnd(HostWakeFn wake, void* context);
bool HostExitBegun(void);
// Waits until the end of the program has begun (the front end has been
// woken); false when timeoutMs passed first (a negative timeout waits for
// good).
bool HostWaitForExit(int timeoutMs);
// An output the user asked for (a screenshot, a recording, a sound capture)
// could not be written completely, and its writer has said why on standard
// error. The process then ends with status 2 where it would have ended with 0.
void HostReportOutputFailure(void);
bool HostOutputFailed(void);

// The player's screenshots (platform/screenshot.h), for the program's
// screenshot saver: whether one was asked for since the last call (clearing
// the request), and a shot it saved, which HostScreenshotsSaved then reports.
bool HostTakeScreenshotRequest(void);
void HostNoteScreenshotSaved(const char* path);

// Runs the shutdown hooks (once, newest first), flushes the standard streams
// and ends the process with status (2 instead of 0 after an output failure,
// which a hook may report), without static destructors or exit handlers
// (threads may still be running).
[[noreturn]] void HostExitProcess(int status);

// The thread made by sceKernelCreateThread with that name (the first one).
bool HostFindThread(const char* name, HostThreadInfo* info);

}  // extern "C"
