// The short fades that keep a sound from clicking where it is cut: a step
// from a sample value to silence (or back) is heard as a click, a ramp of a
// few milliseconds is not.
#pragma once

#include <cstdint>

constexpr int FADE_FRAMES = 220;  // 5 ms at 44100 Hz

// Scales `count` stereo frames of `values` by a straight ramp: frame i of the
// fade (counted from `done` frames already faded) gets (FADE_FRAMES - k) /
// (FADE_FRAMES + 1) of its value when fading out and (k + 1) / (FADE_FRAMES
// + 1) when fading in, with k = done + i. Frames past the fade's end are
// silent (out) or untouched (in).
void FadeOut(int16_t* values, int count, int done);
void FadeIn(int16_t* values, int count, int done);
