// Bands: one display list drawn by several threads at once, with the bits of
// one thread.
//
// Every thread runs every command of the list on its own copy of the
// processor's state, but draws only the rows of its band (State::band,
// ClipRect::HasRow). So each pixel is touched by exactly the draws, in
// exactly the order, that a single thread would give it, and the rasterizer
// works out each row from the primitive alone: the frame is the same on any
// number of threads.
//
// Draws read what earlier draws wrote only through textures. So the list is
// cut wherever it changes the frame buffer, depth buffer or drawing region,
// and all bands finish the stretch before the cut before any goes on: a
// picture drawn into one buffer is whole when another buffer samples it. A
// stretch that samples the very buffer it draws into (which rows of which
// band would it see?) is drawn by one thread, as are stretches that only set
// state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {

// Runs words[0, count) on the processor's state, in bands.
void ExecuteInBands(const uint32_t* words, size_t count);

// The number of bands (threads drawing a list, the caller among them), held
// to 1..MAX_BANDS.
constexpr int MAX_BANDS = 16;
int SetBandCount(int bands);
int BandCount();

}  // namespace ge
