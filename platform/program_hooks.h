// What a program may offer the host it runs on, whichever host that is (the
// desktop program or the web page): an autopilot that plays for the player,
// listeners told of every frame shown, and the folder of a headless demo.
// The game's launcher registers its autopilot and demo through these calls;
// each host implements them.
#pragma once

#include <cstdint>

#include "platform/ctrl.h"

// A source of controller samples. Called on the thread that samples the
// controller (the engine's main thread) with the index of the frame being
// played (the number of frames shown so far).
using HostInputFn = void (*)(SceCtrlData* sample, uint64_t frame, void* context);

// Called on the engine's main thread right after a frame has been shown
// (after the buffer swap), with the number of frames shown so far.
using HostFrameFn = void (*)(uint64_t framesShown, void* context);

extern "C" {

// The autopilot a program offers (the game registers its own from its
// launcher); the host uses it when the user asks for it.
void HostRegisterAutopilot(HostInputFn fn, void* context);

void HostAddFrameListener(HostFrameFn fn, void* context);

// The folder for the headless demo, or null when none was asked for or when
// a picture is shown to a player.
const char* HostDemoDir(void);

}  // extern "C"
