// Thread names in the browser. A worker carries no name the program could
// set or read, so each thread keeps its own; only a thread's own name can be
// set or read (all the services do), any other reads as empty.
#include "platform/web/thread_names.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local char tName[16];
}

extern "C" int pthread_setname_np(pthread_t thread, const char* name) {
  if (!pthread_equal(thread, pthread_self())) return ESRCH;
  if (std::strlen(name) >= sizeof tName) return ERANGE;
  std::strcpy(tName, name);
  return 0;
}

extern "C" int pthread_getname_np(pthread_t thread, char* name, size_t size) {
  const char* own = pthread_equal(thread, pthread_self()) ? tName : "";
  if (std::strlen(own) >= size) return ERANGE;
  std::strcpy(name, own);
  return 0;
}
