// What the files of the desktop services share among themselves.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace host {

// The services' own state lives outside the program's heap, as the system's
// does on the handheld: it neither counts against the 18 MiB nor shows in
// the heap's figures.

// The one T, made in static storage on first use and never destroyed
// (threads may use it up to the end of the process).
template <typename T>
T& Resident() {
  alignas(T) static unsigned char storage[sizeof(T)];
  static T* object = new (storage) T();
  return *object;
}

// A standard allocator over the C library's allocator, for the services'
// containers.
template <typename T>
struct SystemAllocator {
  using value_type = T;
  SystemAllocator() = default;
  template <typename U>
  SystemAllocator(const SystemAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (void* block = std::malloc(n * sizeof(T))) return static_cast<T*>(block);
    throw std::bad_alloc();
  }
  void deallocate(T* block, std::size_t) { std::free(block); }
  template <typename U>
  bool operator==(const SystemAllocator<U>&) const { return true; }
  template <typename U>
  bool operator!=(const SystemAllocator<U>&) const { return false; }
};

// A thread that reaches a point where the program may not go on (a frame
// shown after the exit request, a second end of the process) sleeps here.
[[noreturn]] void SleepForever();

// Copies the shown frame again for the presenter (the debug screen printed
// into it).
void RefreshPresentedFrame();

// Calls the frame listeners with the number of frames shown so far.
void RunFrameListeners(uint64_t framesShown);
// Calls the redraw listeners (the debug screen printed into the shown frame).
void RunRedrawListeners(uint64_t framesShown);

// Converts one row of width pixels of a frame buffer in format 0 to 3 into
// 8888 pixels (red in the low byte, alpha 0xFF); any other format gives black.
void ConvertRowTo8888(uint32_t* out, const void* row, int width, int format);

// Bytes per pixel of a display format (2 for 0 to 2, 4 for 3), 0 for others.
int PixelBytes(int format);

}  // namespace host
