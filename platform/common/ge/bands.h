// Bands: one display list drawn by several threads at once, with the bits of
// one thread, while the thread that finished the list goes on.
//
// The frame is cut into horizontal bands of whole rows, one per drawing
// thread. Every thread runs every command of the list on its own copy of the
// processor's state, but draws only the rows of its band (State::bandTop,
// bandBottom; DrawClip). So each pixel is touched by exactly the draws, in
// exactly the order, that a single thread would give it, and the rasterizer
// works out each row from the primitive alone: the frame is the same on any
// number of threads. A primitive wholly outside a band costs that band only
// its vertices' reading. Where the bands' edges lie changes nothing but the
// speed: they move, from one list to the next, to where they split the last
// list's work (pixels and spans counted per row) evenly.
//
// Draws read what earlier draws wrote only through textures. So the list is
// cut wherever it changes the frame buffer, depth buffer or drawing region,
// and all bands finish the stretch before the cut before any draws after it:
// a picture drawn into one buffer is whole when another buffer samples it. A
// stretch that samples the very buffer it draws into (which rows of which
// band would it see?) is drawn whole by the first band while the others only
// follow its state, with every band waiting at its start and its end.
//
// With more than one band a finished list is drawn by the band threads while
// its caller goes on, and by the caller too once it waits: there is one
// thread fewer than bands. (So a list with cuts, where every band must reach
// each cut, is finished only when its caller waits.) WaitForDrawing is the
// point where the caller's view of video memory and of the processor's state
// is whole again (sceGuSync, the buffer swap, the next list in the same
// memory, any command run at once). With one band the list is drawn at once,
// on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {

// Draws words[0, count) on the processor's state, in bands: returns at once
// when threads draw it, after waiting for any list still being drawn.
void ExecuteInBands(const uint32_t* words, size_t count);
// Returns when no list is being drawn.
void WaitForDrawing();
// Waits only when the list being drawn lies in [memory, memory + bytes).
void WaitForDrawingIn(const void* memory, size_t bytes);

// The number of bands (threads drawing a list), held to 1..MAX_BANDS. Setting
// it waits for the list being drawn.
constexpr int MAX_BANDS = 16;
int SetBandCount(int bands);
int BandCount();

}  // namespace ge
