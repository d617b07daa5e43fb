// The hardware MP3 decoder on the desktop, on libmpg123 in feed mode.
//
// sceAudiocodecGetEDRAM binds a control block to one decoder ("work
// memory"): word 3 of the block holds its number, 1 to kDecoders. The decoder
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
#include "platform/host/audio/host_codec.h"

namespace {

constexpr int kErrorUnavailable = -1;  // the module or the decoder is missing
constexpr int kErrorArgument = -2;     // a bad block, codec type or word
constexpr int kErrorNoMemory = -3;     // no work memory left
constexpr int kErrorDecode = -4;       // the frame could not be decoded

constexpr int kWordWorkMemory = 3;  // 1-based number of the bound decoder
constexpr int kWordNeededMemory = 4;
constexpr int kDecoders = 4;
constexpr SceAudiocodecWord kWorkMemoryBytes = 0x5100;

std::mutex gLock;
bool gAvailable = true;
bool gAvCodecLoaded = false;
mpg123_handle* gDecoders[kDecoders] = {};

// The decoder bound to block, or null. Called with gLock held.
mpg123_handle* BoundDecoder(const SceAudiocodecWord* block) {
  if (!block) return nullptr;
  const SceAudiocodecWord n = block[kWordWorkMemory];
  if (n < 1 || n > kDecoders) return nullptr;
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
  if (!gAvailable) return kErrorUnavailable;
  if (module == PSP_AV_MODULE_AVCODEC) {
    gAvCodecLoaded = true;
  } else if (module != PSP_AV_MODULE_MPEGBASE) {
    return kErrorArgument;
  }
  return 0;
}

int sceMpegInit(void) { return 0; }

int sceAudiocodecCheckNeedMem(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  if (!block || codecType != SCE_AUDIOCODEC_MP3) return kErrorArgument;
  if (!gAvailable || !gAvCodecLoaded) return kErrorUnavailable;
  block[kWordNeededMemory] = kWorkMemoryBytes;
  return 0;
}

int sceAudiocodecGetEDRAM(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  if (!block || codecType != SCE_AUDIOCODEC_MP3 || BoundDecoder(block)) return kErrorArgument;
  if (!gAvailable || !gAvCodecLoaded) return kErrorUnavailable;
  for (int i = 0; i < kDecoders; ++i) {
    if (gDecoders[i]) continue;
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) return kErrorNoMemory;
    if (!ConfigureDecoder(h)) {
      mpg123_delete(h);
      return kErrorNoMemory;
    }
    gDecoders[i] = h;
    block[kWordWorkMemory] = static_cast<SceAudiocodecWord>(i + 1);
    return 0;
  }
  return kErrorNoMemory;
}

int sceAudiocodecInit(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  mpg123_handle* h = BoundDecoder(block);
  if (!h || codecType != SCE_AUDIOCODEC_MP3) return kErrorArgument;
  return mpg123_open_feed(h) == MPG123_OK ? 0 : kErrorUnavailable;
}

int sceAudiocodecDecode(SceAudiocodecWord* block, int codecType) {
  std::lock_guard<std::mutex> held(gLock);
  mpg123_handle* h = BoundDecoder(block);
  if (!h || codecType != SCE_AUDIOCODEC_MP3) return kErrorArgument;
  const auto* in = reinterpret_cast<const unsigned char*>(block[SCE_AUDIOCODEC_WORD_INPUT]);
  const size_t inBytes = block[SCE_AUDIOCODEC_WORD_INPUT_BYTES];
  auto* out = reinterpret_cast<unsigned char*>(block[SCE_AUDIOCODEC_WORD_OUTPUT]);
  const size_t outBytes = block[SCE_AUDIOCODEC_WORD_OUTPUT_BYTES];
  if (!in || inBytes == 0 || !out || outBytes == 0) return kErrorArgument;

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
    return kErrorDecode;
  }
  return 0;
}

int sceAudiocodecReleaseEDRAM(SceAudiocodecWord* block) {
  std::lock_guard<std::mutex> held(gLock);
  if (!block) return kErrorArgument;
  const SceAudiocodecWord n = block[kWordWorkMemory];
  if (n < 1 || n > kDecoders || !gDecoders[n - 1]) return kErrorArgument;
  mpg123_delete(gDecoders[n - 1]);
  gDecoders[n - 1] = nullptr;
  block[kWordWorkMemory] = 0;
  return 0;
}

}  // extern "C"
