#include "engine/sound/music_player.h"

#include <cstring>
#include <mutex>

#include "engine/sound/mp3_stream.h"
#include "platform/codec.h"

namespace {

struct MusicPlayer {
  std::mutex lock;
  bool decoderReady = false;
  bool workMemoryAcquired = false;
  Mp3Stream* current = nullptr;
  alignas(64) SceAudiocodecWord codecBlock[SCE_AUDIOCODEC_BLOCK_WORDS];
  alignas(64) uint8_t frameBuffer[MP3_MAX_FRAME_BYTES];
  alignas(64) int16_t decodeBuffer[MP3_DECODED_BYTES / 2];
  alignas(64) int16_t ring[MP3_RING_VALUES];
};

MusicPlayer gMusic;

}  // namespace

void InitMp3Decoder() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  // The module loads do not stop the set-up; the codec calls below decide.
  if (sceUtilityLoadAvModule(PSP_AV_MODULE_AVCODEC) >= 0) sceUtilityLoadAvModule(PSP_AV_MODULE_MPEGBASE);
  sceMpegInit();
  std::memset(gMusic.codecBlock, 0, sizeof gMusic.codecBlock);
  if (sceAudiocodecCheckNeedMem(gMusic.codecBlock, SCE_AUDIOCODEC_MP3) < 0) return;
  if (sceAudiocodecGetEDRAM(gMusic.codecBlock, SCE_AUDIOCODEC_MP3) < 0) return;
  gMusic.workMemoryAcquired = true;
  if (sceAudiocodecInit(gMusic.codecBlock, SCE_AUDIOCODEC_MP3) < 0) return;
  gMusic.decoderReady = true;
}

void ReleaseMp3Decoder() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.workMemoryAcquired) sceAudiocodecReleaseEDRAM(gMusic.codecBlock);
  gMusic.workMemoryAcquired = false;
  gMusic.decoderReady = false;
  gMusic.current = nullptr;
}

bool MusicDecoderReady() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  return gMusic.decoderReady;
}

void PlayMusicStream(Mp3Stream* stream, bool loop) {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (!gMusic.decoderReady || !stream) return;
  gMusic.current = stream;
  stream->codecBlock = gMusic.codecBlock;
  stream->frameBuffer = gMusic.frameBuffer;
  stream->decodeBuffer = gMusic.decodeBuffer;
  stream->ring = gMusic.ring;
  stream->Start(loop);
}

void PauseMusicStream() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.current) gMusic.current->playing = false;
}

void ResumeMusicStream() {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.current && gMusic.current->CanResume()) gMusic.current->playing = true;
}

void DetachMusicStream(Mp3Stream* stream) {
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (!stream || gMusic.current != stream) return;
  stream->playing = false;
  gMusic.current = nullptr;
}

void MusicChannelFill(void* buffer, unsigned frames, void*) {
  std::memset(buffer, 0, static_cast<size_t>(frames) * 4);
  std::lock_guard<std::mutex> held(gMusic.lock);
  if (gMusic.current) gMusic.current->Fill(static_cast<int16_t*>(buffer), frames);
}
