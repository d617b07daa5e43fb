// Bands: one display list drawn by several threads at once, with the bits of
// one thread, while the thread that records the list goes on.
//
// The frame is cut into horizontal bands of whole rows, one per drawing
// thread. Every thread runs every command of the list on its own copy of the
// processor's state, but draws only the rows of its band (State::bandTop,
// bandBottom; DrawClip). So each pixel is touched by exactly the draws, in
// exactly the order, that a single thread would give it, and the rasterizer
// works out each row from the primitive alone: the frame is the same on any
// number of threads. A primitive wholly outside a band costs that band only
// its vertices' reading. Where the bands' edges lie changes nothing but the
// speed: they move, from one list to the next, to where the last list's work
// (pixels and spans counted per row, weighed by how long each band took)
// would have ended in every band at once.
//
// Draws read what earlier draws wrote only through textures. So the bands
// meet (each waits until all have drawn what came before) before the first
// draw after a change of the frame buffer, depth buffer or drawing region: a
// picture drawn into one buffer is whole when another buffer samples it. A
// draw that samples the very buffer it draws into (which rows of which band
// would it see?) is drawn whole by the first band, after the bands meet,
// while the others only follow its state, up to the next such change.
//
// A list is drawn as it is recorded: the list's writer hands the bands its
// words as they are written, and they draw those while the writer goes on,
// so recording and drawing overlap, as on the handheld, whose processor
// starts on a list as soon as it is opened. There is one thread fewer than
// bands: the last band is drawn by the writer once the list is whole and it
// waits for it (or by a thread done with its own), so a list with several
// buffers, where every band must reach each change, is finished only when
// its writer waits. The band drawn late is given fewer rows: band edges
// follow when each band ended, counted from the list's start. WaitForDrawing
// takes the list as handed so far for whole and is the point where the
// caller's view of video memory and of the processor's state is whole again
// (sceGuSync, the buffer swap, the next list in the same memory, any command
// run at once); the list's writer hands over what it has recorded first
// (display_list.h). With one band, each part of a list handed over is drawn
// at once, on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ge {

// Draws words[0, count) on the processor's state, in bands: returns at once
// when threads draw it. With `more`, the list goes on: the next call hands
// the words that follow these (words + count), until one without `more`.
// Anything else first waits for the list being drawn.
void DrawInBands(const uint32_t* words, size_t count, bool more);
// Returns when no list is being drawn (a list still being handed over ends
// with what it has).
void WaitForDrawing();
// Waits only when the list being drawn lies in [memory, memory + bytes).
void WaitForDrawingIn(const void* memory, size_t bytes);

// The number of bands (threads drawing a list), held to 1..MAX_BANDS. Setting
// it waits for the list being drawn.
constexpr int MAX_BANDS = 16;
int SetBandCount(int bands);
int BandCount();

}  // namespace ge
