// The sound libraries under SDL on POSIX systems (the desktop's only: the
// browser has none of them).
#include <dlfcn.h>

#include "platform/host/os/os.h"

namespace {

extern "C" void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

namespace host {
namespace os {

// ALSA's error printer is replaced through the library SDL already has loaded
// (nothing is linked or loaded for it here; without ALSA there is nothing to
// quiet).
void QuietSoundLibraries() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) return;
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(SilentAlsaError);
  dlclose(alsa);
}

}  // namespace os
}  // namespace host
