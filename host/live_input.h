// The keyboard and the game controllers as the handheld's controller, by the
// controls table (host/controls.h): keys and controller buttons give buttons
// and push the stick to the end of its axis (a held key or d-pad direction
// wins over the analog stick on its axis; opposite ones cancel); the left
// stick of the controller farthest from its centre is the stick.
//
// The SDL events are handled on the process's main thread; the engine thread
// reads the newest state through Input, without a lock. A press that went
// down and up again between two samples still shows in the next sample
// (it is latched), so a short tap is never lost.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <map>

#include "host/controls.h"
#include "platform/ctrl.h"

// One game controller's state.
struct PadState {
  uint32_t buttons = 0;
  uint32_t directions = 0;  // KEY_STICK_... from its d-pad (or what the controls give)
  uint8_t stickX = 128;
  uint8_t stickY = 128;
};

// A controller axis (-32768 to 32767) as a stick byte (0 to 255, centre 128).
uint8_t AxisToStick(int16_t axis);

// The sample from the keys held (their buttons and directions) and the
// controllers: buttons of all are combined; on each axis a held key or d-pad
// direction pushes the stick to its end (opposite ones cancel), otherwise the
// controller whose stick is farthest from the centre gives it.
SceCtrlData ComposeSample(uint32_t keyButtons, uint32_t keyDirections, const PadState* pads,
                          int padCount);

class LiveInput {
 public:
  explicit LiveInput(const Controls& controls) : mControls(controls) {}
  ~LiveInput();
  // Handles keyboard, controller and focus events; returns true when the
  // event was one of them.
  bool HandleEvent(const SDL_Event& event);
  void ReleaseAll();  // focus lost or suspended: nothing stays held or latched
  void CloseControllers();

  // The sample of the engine's frame: what is held, and what was pressed
  // since the previous frame's sample. Every call within one frame gives the
  // same sample.
  SceCtrlData Sample(uint64_t frame);
  static void Input(SceCtrlData* sample, uint64_t frame, void* context);

 private:
  void Latch(const KeyMapping& mapping);
  void Publish();

  const Controls& mControls;
  std::map<SDL_Scancode, KeyMapping> mHeldKeys;
  std::map<SDL_JoystickID, SDL_GameController*> mPads;
  // Held: buttons in bits 0-31, the controllers' stick X and Y in 32-47,
  // directions in 48-51. Latched: buttons in 0-31, directions in 32-35.
  std::atomic<uint64_t> mHeld{(uint64_t{128} << 32) | (uint64_t{128} << 40)};
  std::atomic<uint64_t> mLatched{0};
  // The engine thread's own: the frame last sampled and what it latched.
  bool mSampled = false;
  uint64_t mSampledFrame = 0;
  uint64_t mFrameLatch = 0;
};
