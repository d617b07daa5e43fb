// The module's information record and its entry, the first code of the
// program that the system calls.
#include "app/startup.h"
#include "platform/kernel.h"
#include "platform/module.h"

namespace {

constexpr int MAIN_THREAD_PRIORITY = 32;
constexpr int MAIN_THREAD_STACK_BYTES = 0x40000;

}  // namespace

extern "C" {

// User mode, version 1.1.
const SceModuleInfo module_info = {0, {1, 1}, "KELApp_Title"};

int module_start(SceSize argSize, void* argp) {
  const SceUID thread = sceKernelCreateThread("user_main", &MainThreadEntry, MAIN_THREAD_PRIORITY,
                                              MAIN_THREAD_STACK_BYTES, 0, nullptr);
  if (thread >= 0) sceKernelStartThread(thread, argSize, argp);
  return 0;
}

}  // extern "C"
