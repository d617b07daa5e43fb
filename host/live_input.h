// The keyboard and the game controllers as the handheld's controller.
//
// Keyboard: arrows move the stick to its ends and press the direction
// buttons; W A S D move the stick only. X, Space and Enter are Cross; O and
// Backspace Circle; Z Square; T Triangle; Q and E the L and R triggers; P and
// Esc Start; Tab Select. Game controllers: the left stick is the stick, the
// face buttons go by position (south Cross, east Circle, west Square, north
// Triangle), the d-pad the direction buttons, shoulders and triggers L and
// R, Start and Back Start and Select.
//
// The SDL events are handled on the process's main thread; the engine thread
// reads the newest sample through Input, without a lock.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <map>

#include "platform/ctrl.h"

// Stick directions held on the keyboard.
enum : uint32_t {
  KEY_STICK_LEFT = 1u << 0,
  KEY_STICK_RIGHT = 1u << 1,
  KEY_STICK_UP = 1u << 2,
  KEY_STICK_DOWN = 1u << 3,
};

struct KeyMapping {
  uint32_t buttons;     // PSP_CTRL_... bits
  uint32_t directions;  // KEY_STICK_... bits
};

// What a key does; zeros for keys that do nothing.
KeyMapping MapKey(SDL_Keycode key);

// One game controller's state.
struct PadState {
  uint32_t buttons = 0;
  uint8_t stickX = 128;
  uint8_t stickY = 128;
};

// A controller axis (-32768 to 32767) as a stick byte (0 to 255, centre 128).
uint8_t AxisToStick(int16_t axis);

// The sample from the keys held (their buttons and directions) and the
// controllers: buttons of all are combined; on each axis a held key pushes
// the stick to its end (opposite keys cancel), otherwise the controller whose
// stick is farthest from the centre gives it.
SceCtrlData ComposeSample(uint32_t keyButtons, uint32_t keyDirections, const PadState* pads,
                          int padCount);

class LiveInput {
 public:
  ~LiveInput();
  // Handles keyboard, controller and focus events; returns true when the
  // event was one of them.
  bool HandleEvent(const SDL_Event& event);
  void ReleaseAll();  // focus lost: nothing stays held
  void CloseControllers();

  static void Input(SceCtrlData* sample, uint64_t frame, void* context);

 private:
  void Publish();

  std::map<SDL_Keycode, KeyMapping> mHeldKeys;
  std::map<SDL_JoystickID, SDL_GameController*> mPads;
  // buttons in the low 32 bits, stick X and Y above them
  std::atomic<uint64_t> mPacked{(uint64_t{128} << 32) | (uint64_t{128} << 40)};
};
