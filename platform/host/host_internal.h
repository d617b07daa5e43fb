// What the files of the desktop services share among themselves.
#pragma once

#include <cstdint>

namespace host {

// A thread that reaches a point where the program may not go on (a frame
// shown after the exit request, a second end of the process) sleeps here.
[[noreturn]] void SleepForever();

// Copies the shown frame again for the presenter (the debug screen printed
// into it).
void RefreshPresentedFrame();

// Calls the frame listeners with the number of frames shown so far.
void RunFrameListeners(uint64_t framesShown);

// Converts one row of width pixels of a frame buffer in format 0 to 3 into
// 8888 pixels (red in the low byte, alpha 0xFF); any other format gives black.
void ConvertRowTo8888(uint32_t* out, const void* row, int width, int format);

// Bytes per pixel of a display format (2 for 0 to 2, 4 for 3), 0 for others.
int PixelBytes(int format);

}  // namespace host
