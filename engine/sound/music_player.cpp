/*
 * Keeps the music channel's whole state in one global guarded by a mutex: the hardware codec block
 * and frame buffer that every played stream decodes with, the current stream, and the fade of the
 * music stopped last. Main-thread calls take the lock to start, pause, resume or detach the
 * current stream. MusicChannelFill takes the same lock, plays any pending fade first, then fills
 * the rest of the buffer from the current stream. The decoder must be initialised before a stream
 * is started with the shared codec.
 */
#include "engine/sound/music_player.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "engine/sound/fade.h"
#include "engine/sound/music_stream.h"
#include "platform/codec.h"

namespace {

struct MusicPlayer {
  std::mutex lock;
  bool decoderReady = false;
  bool workMemoryAcquired = false;
  MusicStream* current = nullptr;
  int16_t fade[2 * FADE_FRAMES];  // the fade out of the music stopped last
  int fadeFrames = 0;             // frames of it still to play, from fadeAt
  int fadeAt = 0;
  // The codec block and frame buffer are 64-byte aligned, since they are handed straight to the
  // hardware decoder.
  alignas(64) SceAudiocodecWord codecBlock[SCE_AUDIOCODEC_BLOCK_WORDS];
  alignas(64) uint8_t frameBuffer[MP3_MAX_FRAME_BYTES];
};

MusicPlayer gMusic;

// Called with the lock held.
void StopCurrentWithFade() {
  if (!gMusic.current) return;
  // StopWithFade expects a cleared buffer and may render fewer than FADE_FRAMES frames. Any fade
  // still pending from an earlier stop is replaced here.
  std::memset(gMusic.fade, 0, sizeof gMusic.fade);
  gMusic.fadeFrames = gMusic.current->StopWithFade(gMusic.fade);
  gMusic.fadeAt = 0;
}

}  // namespace

void InitMp3Decoder() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  // The module loads do not stop the set-up; the codec calls below decide.
  if (sceUtilityLoadAvModule(PSP_AV_MODULE_AVCODEC) >= 0) sceUtilityLoadAvModule(PSP_AV_MODULE_MPEGBASE);
  sceMpegInit();
  std::memset(gMusic.codecBlock, 0, sizeof gMusic.codecBlock);
  gMusic.fadeFrames = 0;
  // The steps run in order, and each failure leaves decoderReady false.
  if (sceAudiocodecCheckNeedMem(gMusic.codecBlock, SCE_AUDIOCODEC_MP3) < 0) return;
  if (sceAudiocodecGetEDRAM(gMusic.codecBlock, SCE_AUDIOCODEC_MP3) < 0) return;
  // This flag is set before the codec's init, so ReleaseMp3Decoder returns the work memory even
  // when the init fails.
  gMusic.workMemoryAcquired = true;
  if (sceAudiocodecInit(gMusic.codecBlock, SCE_AUDIOCODEC_MP3) < 0) return;
  gMusic.decoderReady = true;
}

void ReleaseMp3Decoder() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.workMemoryAcquired) sceAudiocodecReleaseEDRAM(gMusic.codecBlock);
  gMusic.workMemoryAcquired = false;
  gMusic.decoderReady = false;
  // The current stream is dropped here without a fade, because the channel is ending.
  gMusic.current = nullptr;
  gMusic.fadeFrames = 0;
}

bool MusicDecoderReady() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  return gMusic.decoderReady;
}

void PlayMusicStream(MusicStream* stream, bool loop) {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (!stream) return;
  StopCurrentWithFade();
  gMusic.current = stream;
  stream->Start(loop, Mp3Codec{gMusic.codecBlock, gMusic.frameBuffer});
}

void PauseMusicStream() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.current) gMusic.current->Pause();
}

void ResumeMusicStream() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.current) gMusic.current->Resume();
}

void DetachMusicStream(MusicStream* stream) {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (!stream || gMusic.current != stream) return;
  StopCurrentWithFade();
  gMusic.current = nullptr;
}

bool IsMusicStreamPlaying(const MusicStream* stream, bool* loop) {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (!stream || gMusic.current != stream || !stream->playing) return false;
  *loop = stream->loop;
  return true;
}

void MusicChannelFill(void* buffer, unsigned frames, void*) {
  int16_t* out = static_cast<int16_t*>(buffer);
  // The buffer is cleared before the lock is taken, so every path leaves silence wherever nothing
  // is written. The stream's Fill relies on a cleared buffer.
  std::memset(out, 0, static_cast<size_t>(frames) * 4);
  std::lock_guard<std::mutex> held(gMusic.lock);
  unsigned at = 0;
  if (gMusic.fadeFrames > 0) {
    // For example, with 220 fade frames left and a 128-frame buffer, 128 frames play now, and the
    // other 92 play from fadeAt = 128 in the next buffer.
    const int count = std::min<int>(gMusic.fadeFrames, static_cast<int>(frames));
    std::memcpy(out, gMusic.fade + 2 * gMusic.fadeAt, sizeof(int16_t) * 2 * count);
    gMusic.fadeAt += count;
    gMusic.fadeFrames -= count;
    at = static_cast<unsigned>(count);
  }
  // The rest of the same buffer comes from the current stream, so the new music follows the old
  // one's fade with no gap.
  if (gMusic.current && at < frames) gMusic.current->Fill(out + 2 * at, frames - at);
}
