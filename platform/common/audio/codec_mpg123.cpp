// The hardware MP3 decoder on the desktop, on libmpg123 in feed mode.
//
// sceAudiocodecGetEDRAM binds a control block to one decoder ("work
// memory"): word 3 of the block holds its number, 1 to DECODERS. The decoder
// keeps its state between decodes (the bit reservoir, the filter banks) as
// the hardware keeps it in its work memory. Each decode takes exactly the one
// frame the block points to and gives up to the expected output bytes of
// signed 16-bit stereo at the stream's own rate; mono streams come out on
// both sides. A frame that yields no output fails the call, and the decoder
// drops whatever it had buffered of it, so the next call starts clean.
#include <mpg123.h>

#include <cstring>
#include <mutex>

#include "platform/codec.h"
#include "platform/common/audio/host_codec.h"

namespace {

constexpr int ERROR_UNAVAILABLE = -1;  // the module or the decoder is missing
constexpr int ERROR_ARGUMENT = -2;     // a bad block, codec type or word
constexpr int ERROR_NO_MEMORY = -3;     // no work memory left
constexpr int ERROR_DECODE = -4;       // the frame could not be decoded

constexpr int WORD_WORK_MEMORY = 3;  // 1-based number of the bound decoder
constexpr int WORD_NEEDED_MEMORY = 4;
constexpr int DECODERS = 4;
constexpr SceAudiocodecWord WORK_MEMORY_BYTES = 0x5100;

std::mutex gLock;
bool gAvailable = true;
bool gAvCodecLoaded = false;
mpg123_handle* gDecoders[DECODERS] = {};

// The decoder bound to block, or null. Called with gLock held.
mpg123_handle* BoundDecoder(const SceAudiocodecWord* block) {
  if (!block) return nullptr;
  const SceAudiocodecWord n = block[WORD_WORK_MEMORY];
  if (n < 1 || n > DECODERS) return nullptr;
  return gDecoders[n - 1];
}

bool ConfigureDecoder(mpg123_handle* h) {
  // Whole frames are fed one at a time: decode each as soon as it arrives,
  // treat a LAME/Xing info frame as the silent frame it is, and trim nothing,
  // so every MPEG-1 Layer III frame gives 1152 stereo frames.
  const long flags = MPG123_FORCE_STEREO | MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME;
  if (mpg123_param(h, MPG123_FLAGS, flags, 0) != MPG123_OK) return false;
  if (mpg123_param(h, MPG123_RESYNC_LIMIT, 0, 0) != MPG123_OK) return false;
  if (mpg123_format_none(h) != MPG123_OK) return false;
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) {
    if (mpg123_format(h, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
  }
  return true;
}

}  // namespace

extern "C" {

void HostCodecSetAvailable(bool available) {
  std::lock_guard<std::mutex> held(gLock);
  gAvailable = available;
  if (!available) gAvCodecLoaded = false;
}

int sceUtilityLoadAvModule(int module) {
  std::lock_guard<std::mutex> held(gLock);
  if (!gAvailable) return ERROR_UNAVAILABLE;
  if (module == PSP_AV_MODULE_AVCODEC) {
    gAvCodecLoaded = true;
  } else if (module != PSP_AV_MODULE_MPEGBASE) {
    return ERROR_ARGUMENT;
  }
  return 0;
}

int sceMpegInit(void) { return 0; }

int sceAudiocodecCheckNeedMem(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  if (!block || codecType != SCE_AUDIOCODEC_MP3) return ERROR_ARGUMENT;
  if (!gAvailable || !gAvCodecLoaded) return ERROR_UNAVAILABLE;
  block[WORD_NEEDED_MEMORY] = WORK_MEMORY_BYTES;
  return 0;
}

int sceAudiocodecGetEDRAM(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  if (!block || codecType != SCE_AUDIOCODEC_MP3 || BoundDecoder(block)) return ERROR_ARGUMENT;
  if (!gAvailable || !gAvCodecLoaded) return ERROR_UNAVAILABLE;
  for (int i = 0; i < DECODERS; ++i) {
    if (gDecoders[i]) continue;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) return ERROR_NO_MEMORY;
    if (!ConfigureDecoder(h)) {
      mpg123_delete(h);
      return ERROR_NO_MEMORY;
    }
    gDecoders[i] = h;
    block[WORD_WORK_MEMORY] = static_cast<SceAudiocodecWord>(i + 1);
    return 0;
  }
  return ERROR_NO_MEMORY;
}

int sceAudiocodecInit(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  mpg123_handle* h = BoundDecoder(block);
  if (!h || codecType != SCE_AUDIOCODEC_MP3) return ERROR_ARGUMENT;
  return mpg123_open_feed(h) == MPG123_OK ? 0 : ERROR_UNAVAILABLE;
}

int sceAudiocodecDecode(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  mpg123_handle* h = BoundDecoder(block);
  if (!h || codecType != SCE_AUDIOCODEC_MP3) return ERROR_ARGUMENT;
  const auto* in = reinterpret_cast<const unsigned char*>(block[SCE_AUDIOCODEC_WORD_INPUT]);
  const size_t inBytes = block[SCE_AUDIOCODEC_WORD_INPUT_BYTES];
  auto* out = reinterpret_cast<unsigned char*>(block[SCE_AUDIOCODEC_WORD_OUTPUT]);
  const size_t outBytes = block[SCE_AUDIOCODEC_WORD_OUTPUT_BYTES];
  if (!in || inBytes == 0 || !out || outBytes == 0) return ERROR_ARGUMENT;

  size_t produced = 0;
  size_t done = 0;
  int result = mpg123_decode(h, in, inBytes, out, outBytes, &done);
  produced += done;
  // The first frame announces the output format before it gives any sound.
  while (result == MPG123_NEW_FORMAT && produced < outBytes) {
    result = mpg123_decode(h, nullptr, 0, out + produced, outBytes - produced, &done);
    produced += done;
  }
  if (produced == 0 || (result != MPG123_OK && result != MPG123_NEED_MORE && result != MPG123_NEW_FORMAT)) {
    mpg123_open_feed(h);
    return ERROR_DECODE;
  }
  return 0;
}

int sceAudiocodecReleaseEDRAM(SceAudiocodecWord* block) {
  std::lock_guard<std::mutex> held(gLock);
  if (!block) return ERROR_ARGUMENT;
  const SceAudiocodecWord n = block[WORD_WORK_MEMORY];
  if (n < 1 || n > DECODERS || !gDecoders[n - 1]) return ERROR_ARGUMENT;
  mpg123_delete(gDecoders[n - 1]);
  gDecoders[n - 1] = nullptr;
  block[WORD_WORK_MEMORY] = 0;
  return 0;
}

}  // extern "C"
