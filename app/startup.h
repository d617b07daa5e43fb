// The program's start-up: the module entry starts the main thread, whose
// runtime start-up builds the argument vector and moves to the program's
// folder before it calls the main routine; the main routine starts the
// callback thread, makes the launcher, the engine and the application, runs
// the frame loop and takes everything down again.
#pragma once

#include <mutex>

#include "platform/types.h"

class KApp;
class KEngine;

// Most strings the argument vector takes from the start-argument block.
constexpr int MAX_ARGUMENTS = 19;

// The engine and the application as the main routine holds them; null before
// they are made and after they are released. Written and read under
// gHandlerLock, which the main routine holds while it releases them, so a
// handler never reaches an engine or application being taken down.
extern KEngine* gEngine;
extern KApp* gApp;
extern std::mutex gHandlerLock;

// Fills argv with the NUL-terminated strings of the block (at most
// MAX_ARGUMENTS, then a null entry) and returns their count. A last string
// without its terminator inside the block is not taken.
int BuildArgumentVector(SceSize argSize, const void* argp, char* argv[MAX_ARGUMENTS + 1]);

// Makes the folder of the program path (the text up to and including its
// last '/') the working directory; false when the path has no folder or the
// folder cannot be entered.
bool EnterProgramFolder(const char* programPath);

// The main thread "user_main": the runtime start-up, then the main routine.
int MainThreadEntry(SceSize argSize, void* argp);

// The main routine. Ends the program through sceKernelExitGame.
int AppMain(int argc, char* argv[]);

// The callback thread "update_thread" and its handlers.
int CallbackThread(SceSize argSize, void* argp);
int ExitHandler(int arg1, int arg2, void* common);
int PowerHandler(int unknown, int powerInfo, void* common);
// Creates and starts the callback thread; its id, negative when it could not
// be created (it is then not started).
SceUID StartCallbackThread();
