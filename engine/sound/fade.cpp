/*
 * Applies the click-free ramps in place to interleaved stereo 16-bit frames, giving a frame's left
 * and right values the same gain.
 */
#include "engine/sound/fade.h"

void FadeOut(int16_t* values, int count, int done) {
  for (int i = 0; i < count; ++i) {
    const int k = done + i;
    const int32_t gain = k < FADE_FRAMES ? FADE_FRAMES - k : 0;
    // The product is taken in 32 bits before the division. For example, 1000 at k = 0 becomes 1000
    // * 220 / 221 = 995, and at k = 220 it becomes 0.
    values[2 * i] = static_cast<int16_t>(values[2 * i] * gain / (FADE_FRAMES + 1));
    values[2 * i + 1] = static_cast<int16_t>(values[2 * i + 1] * gain / (FADE_FRAMES + 1));
  }
}

void FadeIn(int16_t* values, int count, int done) {
  for (int i = 0; i < count && done + i < FADE_FRAMES; ++i) {
    const int32_t gain = done + i + 1;
    values[2 * i] = static_cast<int16_t>(values[2 * i] * gain / (FADE_FRAMES + 1));
    values[2 * i + 1] = static_cast<int16_t>(values[2 * i + 1] * gain / (FADE_FRAMES + 1));
  }
}
