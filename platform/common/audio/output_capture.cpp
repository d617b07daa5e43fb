// The WAV capture sink: the mix of the four channels, paced by the clock, is
// appended to a 16-bit stereo 44100 Hz PCM WAV file. The header's sizes are
// written when the library ends and when the file is closed. The data chunk
// stops growing at the largest size its 32-bit size fields can state (6 h
// 45 min of sound): the capture then says so once, keeps what it holds, and
// the program's exit status becomes 2, as for any output not written whole.
//
// The file is written as a temporary file beside the target, which replaces
// it when the back end is closed and everything was written: a capture that
// fails (a full disk) says why, leaves the previous file as it was and makes
// the program's exit status 2.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/common/audio/audio_output.h"
#include "platform/common/audio/host_audio.h"
#include "platform/host/host_control.h"
#include "platform/host/safe_file.h"

namespace {

constexpr uint32_t HEADER_BYTES = 44;
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (HEADER_BYTES - 8);

std::mutex gFileLock;
host::SafeFile gFile;
std::string gPath;
uint64_t gDataBytes = 0;
uint64_t gDataLimit = MAX_DATA_BYTES;
bool gCutShort = false;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

void FormatHeader(uint8_t* h, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, dataBytes + HEADER_BYTES - 8);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);  // format chunk size
  Put16(h + 20, 1);   // PCM
  Put16(h + 22, 2);   // channels
  Put32(h + 24, PSP_AUDIO_SAMPLE_RATE);
  Put32(h + 28, PSP_AUDIO_SAMPLE_RATE * 4);  // bytes per second
  Put16(h + 32, 4);                          // block alignment
  Put16(h + 34, 16);                         // bits per sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

// Called with gFileLock held. A failed write is remembered by the file and
// reported when it is closed.
void UpdateHeader() {
  if (!gFile.IsOpen()) return;
  uint8_t header[HEADER_BYTES];
  FormatHeader(header, static_cast<uint32_t>(gDataBytes));
  std::fseek(gFile.Stream(), 0, SEEK_SET);
  gFile.Write(header, HEADER_BYTES);
  std::fseek(gFile.Stream(), 0, SEEK_END);
  std::fflush(gFile.Stream());
}

void Write(const int16_t* values, int frames) {
  std::lock_guard<std::mutex> held(gFileLock);
  if (!gFile.IsOpen() || gCutShort) return;
  const uint64_t room = (gDataLimit - gDataBytes) / 4;
  if (static_cast<uint64_t>(frames) > room) {
    frames = static_cast<int>(room);
    gCutShort = true;
    std::fprintf(stderr, "audio capture: %s stopped at %llu bytes of sound, the most a WAV file holds; the rest is not in it\n",
                 gPath.c_str(), static_cast<unsigned long long>(gDataBytes + static_cast<uint64_t>(frames) * 4));
    HostReportOutputFailure();
  }
  const uint64_t bytes = static_cast<uint64_t>(frames) * 4;
  uint8_t little[AUDIO_PERIOD_VALUES * 2];
  const int count = frames * 2;
  for (int i = 0; i < count; ++i) Put16(little + 2 * i, static_cast<uint16_t>(values[i]));
  if (gFile.Write(little, bytes)) gDataBytes += bytes;
}

void Start() { AudioPacerStart(Write); }

void Stop() {
  AudioPacerStop();
  std::lock_guard<std::mutex> held(gFileLock);
  UpdateHeader();
}

void Close() {
  std::lock_guard<std::mutex> held(gFileLock);
  if (!gFile.IsOpen()) return;
  UpdateHeader();
  std::string error;
  if (!gFile.Commit(&error)) {
    std::fprintf(stderr, "audio capture: %s\n", error.c_str());
    HostReportOutputFailure();
  }
}

}  // namespace

const AudioBackEnd AUDIO_CAPTURE_BACK_END = {Start, Stop, Close};

extern "C" void HostAudioSetCaptureLimit(uint64_t dataBytes) {
  std::lock_guard<std::mutex> held(gFileLock);
  gDataLimit = dataBytes == 0 || dataBytes > MAX_DATA_BYTES ? MAX_DATA_BYTES : dataBytes;
}

bool AudioCaptureOpen(const char* path) {
  std::lock_guard<std::mutex> held(gFileLock);
  std::string error;
  if (!path || !gFile.Begin(path, &error)) {
    std::fprintf(stderr, "audio capture: %s\n", path ? error.c_str() : "no file named");
    return false;
  }
  gDataBytes = 0;
  gCutShort = false;
  try {
    gPath = path;
  } catch (const std::bad_alloc&) {
    gPath.clear();
  }
  uint8_t header[HEADER_BYTES];
  FormatHeader(header, 0);
  gFile.Write(header, HEADER_BYTES);
  return true;
}
