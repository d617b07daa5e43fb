// Kernel services: threads, callbacks, delays, leaving the program and the
// data cache.
#pragma once

#include "platform/types.h"

extern "C" {

using SceKernelThreadEntry = int (*)(SceSize argSize, void* argp);
using SceKernelCallbackFunction = int (*)(int arg1, int arg2, void* common);

// Returns the new thread's id, negative on failure. A lower priority number
// is more urgent. The thread does not run until sceKernelStartThread.
SceUID sceKernelCreateThread(const char* name, SceKernelThreadEntry entry, int initPriority,
                             int stackSize, SceUInt attr, void* option);
// Runs the thread; the argument block (argSize bytes at argp) is copied and the
// entry receives the copy. Returns 0, or a negative code for an unknown id.
int sceKernelStartThread(SceUID thid, SceSize argSize, void* argp);
// Ends the calling thread.
int sceKernelExitThread(int status);

// A callback belongs to the thread that creates it and runs on that thread
// while it sleeps in sceKernelSleepThreadCB.
SceUID sceKernelCreateCallback(const char* name, SceKernelCallbackFunction func, void* arg);
int sceKernelRegisterExitCallback(SceUID cbid);
// Sleeps for good, running the calling thread's callbacks as they are notified.
int sceKernelSleepThreadCB(void);

int sceKernelDelayThread(SceUInt microseconds);

// Ends the program (status 0) and returns to the system menu; never returns.
[[noreturn]] void sceKernelExitGame(void);

// Makes what the processor wrote visible to the graphics processor.
void sceKernelDcacheWritebackAll(void);

}  // extern "C"
