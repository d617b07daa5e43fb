// The back-end choice of the desktop audio library.
//
// The choice is made before the library starts (the program calls it before
// the module entry). Choosing another back end while the channels run is
// refused, as a device port could not swap its output under a playing
// channel either. The last chosen back end is closed when the program ends.
#include "platform/common/audio/host_audio.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/common/audio/audio_output.h"
#include "platform/host/host.h"

bool AudioDeviceOpen();
bool AudioCaptureOpen(const char* path);

namespace {

std::mutex gChoiceLock;
const AudioBackEnd* gChosen = &AUDIO_NULL_BACK_END;
std::once_flag gHookOnce;

void CloseAtShutdown(void*) {
  pspAudioEnd();
  std::lock_guard<std::mutex> held(gChoiceLock);
  gChosen->close();
  gChosen = &AUDIO_NULL_BACK_END;
}

// Switches to `next` after `open` succeeds; the previous back end is closed.
// Returns false, keeping the null sink, when the channels run or open fails.
template <typename Open>
bool Choose(const AudioBackEnd* next, Open open) {
  std::call_once(gHookOnce, [] { HostAddShutdownHook(CloseAtShutdown, nullptr); });
  if (AudioChannelsRunning()) return false;
  std::lock_guard<std::mutex> held(gChoiceLock);
  gChosen->close();
  gChosen = &AUDIO_NULL_BACK_END;
  if (!open()) return false;
  gChosen = next;
  return true;
}

// The manual back end asks for nothing by itself.
void Nothing() {}

}  // namespace

const AudioBackEnd AUDIO_MANUAL_BACK_END = {Nothing, Nothing, Nothing};

const AudioBackEnd* AudioChosenBackEnd() {
  std::lock_guard<std::mutex> held(gChoiceLock);
  return gChosen;
}

extern "C" {

bool HostAudioUseDevice(void) {
  return Choose(&AUDIO_DEVICE_BACK_END, [] {
    if (AudioDeviceOpen()) return true;
    std::fprintf(stderr, "no audio device: running silent\n");
    return false;
  });
}

void HostAudioUseNull(void) {
  Choose(&AUDIO_NULL_BACK_END, [] { return true; });
}

bool HostAudioUseCapture(const char* wavPath) {
  return Choose(&AUDIO_CAPTURE_BACK_END, [wavPath] { return AudioCaptureOpen(wavPath); });
}

void HostAudioUseManual(void) {
  Choose(&AUDIO_MANUAL_BACK_END, [] { return true; });
}

int HostAudioPump(int16_t* out, int periods) {
  if (AudioChosenBackEnd() != &AUDIO_MANUAL_BACK_END) return 0;
  int mixed = 0;
  for (; mixed < periods; ++mixed) {
    if (!AudioMixPeriod(out + static_cast<size_t>(mixed) * AUDIO_PERIOD_VALUES, -1)) break;
  }
  return mixed;
}

}  // extern "C"
