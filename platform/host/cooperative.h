// The hooks the system services give the cooperative scheduler of the
// single-threaded web build (platform/web/cooperative_threads.cpp), where the
// system's threads take turns on one browser thread. Elsewhere, where threads
// are the host's own, every hook is empty.
#pragma once

#include <stddef.h>

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define HOST_COOPERATIVE 1
#else
#define HOST_COOPERATIVE 0
#endif

#if HOST_COOPERATIVE
extern "C" {
// The priority of the next thread made (the handheld's: lower runs first).
void HostCoopNextThreadPriority(int priority);
// A variable that each thread has a copy of: without threads, thread_local
// is one global, so the scheduler saves and restores it on every switch. A
// new thread starts with the value the variable held when registered.
void HostCoopRegisterLocal(void* variable, size_t bytes);
// A point where the calling thread gives way to ready threads of its own
// priority or above, and where the browser gets its turn when it is due.
void HostCoopYield(void);
}
#define HOST_THREAD_LOCAL_REGISTER(variable)                               \
  static const bool variable##Registered [[maybe_unused]] =                \
      (HostCoopRegisterLocal(&variable, sizeof variable), true)
#else
#define HOST_THREAD_LOCAL_REGISTER(variable)
inline void HostCoopNextThreadPriority(int) {}
inline void HostCoopYield() {}
#endif
