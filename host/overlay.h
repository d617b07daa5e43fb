// The F3 overlay: what a game developer wants to see while the game runs,
// drawn over the window only (never into the frame, screenshots or
// recordings): a graph of the last frame times against the 60 Hz budget,
// the draw commands of the last frame, video memory and heap in use.
//
// The engine thread notes every shown frame (OnFrameShown, a frame
// listener); the window's thread draws the newest figures under a lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

class Overlay {
 public:
  static constexpr int HISTORY = 120;  // frames in the graph: two seconds at 60 Hz

  void Toggle() { mVisible = !mVisible; }
  bool Visible() const { return mVisible; }
  // Draws over the window's own copy of the frame (480 x 272, red in the
  // low byte), never over the frame buffer itself.
  void Draw(uint32_t* pixels);

  static void OnFrameShown(uint64_t framesShown, void* context);

 private:
  void FrameShown();

  bool mVisible = false;  // window thread only

  std::mutex mLock;
  std::chrono::steady_clock::time_point mLast;
  bool mStarted = false;
  float mMillis[HISTORY] = {};  // ring, newest at mNext - 1
  int mNext = 0;
  uint32_t mDraws = 0;
  unsigned mVramInUse = 0;
  std::size_t mHeapInUse = 0;
};
