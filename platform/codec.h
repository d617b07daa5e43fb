// The system's audio-visual modules and its hardware audio decoder.
//
// The decoder is driven through a control block of SCE_AUDIOCODEC_BLOCK_WORDS
// words, 64-byte aligned and cleared before the first call. The caller sets
// the words below before each decode; every other word belongs to the
// decoder, which keeps its state in work memory that the block refers to, so
// one block is one decoder from sceAudiocodecGetEDRAM to
// sceAudiocodecReleaseEDRAM. A word holds an address, so it is as wide as a
// pointer. Every call returns 0 or more on success and a negative code on
// failure.
#pragma once

#include <cstdint>

using SceAudiocodecWord = uintptr_t;

enum {
  SCE_AUDIOCODEC_BLOCK_WORDS = 65,
  SCE_AUDIOCODEC_MP3 = 0x1002,

  // Words the caller sets before sceAudiocodecDecode.
  SCE_AUDIOCODEC_WORD_INPUT = 6,          // address of one compressed frame
  SCE_AUDIOCODEC_WORD_INPUT_BYTES = 7,    // its length in bytes
  SCE_AUDIOCODEC_WORD_OUTPUT = 8,         // address of the output buffer
  SCE_AUDIOCODEC_WORD_OUTPUT_BYTES = 9,   // bytes of output expected
  SCE_AUDIOCODEC_WORD_FRAME_BYTES = 10,   // the frame's length again
};

enum {
  PSP_AV_MODULE_AVCODEC = 0,
  PSP_AV_MODULE_MPEGBASE = 3,
};

extern "C" {
// Loads and starts one of the firmware's audio-visual modules.
int sceUtilityLoadAvModule(int module);
int sceMpegInit(void);

// Whether the decoder for codecType can run, and how much work memory it needs.
int sceAudiocodecCheckNeedMem(SceAudiocodecWord* block, int codecType);
// Reserves the decoder's work memory and binds it to the block.
int sceAudiocodecGetEDRAM(SceAudiocodecWord* block, int codecType);
// Makes the decoder ready to take the first frame of a stream.
int sceAudiocodecInit(SceAudiocodecWord* block, int codecType);
// Decodes the one frame the block points to. An MP3 frame gives 1152 stereo
// frames (MPEG-1) or 576 (MPEG-2 and 2.5) of signed 16-bit values at the
// stream's own rate, left then right; a mono stream comes out on both sides.
// The decoder's state carries over to the next call; sceAudiocodecInit
// clears it for a new stream.
int sceAudiocodecDecode(SceAudiocodecWord* block, int codecType);
// Returns the work memory; the block no longer refers to a decoder.
int sceAudiocodecReleaseEDRAM(SceAudiocodecWord* block);
}
