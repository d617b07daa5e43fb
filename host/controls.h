// What each key and controller button does: the handheld's buttons, the
// stick's directions and the window's own commands, with the defaults and
// the controls file (controls.ini) that remaps them.
//
// Keys go by their place on the keyboard (SDL scancodes, named as on a US
// keyboard), so W A S D and the other letters sit in the same place on
// AZERTY and QWERTZ keyboards. Controller buttons go by their place too
// (a is the south face button, b east, x west, y north).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

// Stick directions: a key or d-pad direction pushes the stick to its end.
enum : uint32_t {
  KEY_STICK_LEFT = 1u << 0,
  KEY_STICK_RIGHT = 1u << 1,
  KEY_STICK_UP = 1u << 2,
  KEY_STICK_DOWN = 1u << 3,
};

// The window's own commands.
enum : uint32_t {
  COMMAND_VOLUME_DOWN = 1u << 0,
  COMMAND_VOLUME_UP = 1u << 1,
  COMMAND_MUTE = 1u << 2,
  COMMAND_FULLSCREEN = 1u << 3,
  COMMAND_SCREENSHOT = 1u << 4,
  COMMAND_OVERLAY = 1u << 5,
  COMMAND_PAUSE = 1u << 6,  // pauses the game as leaving the window does, and goes on
  COMMAND_QUIT = 1u << 7,   // ends the program, while it is paused
};

struct KeyMapping {
  uint32_t buttons = 0;     // PSP_CTRL_... bits
  uint32_t directions = 0;  // KEY_STICK_... bits
  uint32_t commands = 0;    // COMMAND_... bits
};

// The controller's inputs: SDL's buttons, then the two triggers (pulled past
// half way).
enum : int {
  PAD_LEFT_TRIGGER = SDL_CONTROLLER_BUTTON_MAX,
  PAD_RIGHT_TRIGGER,
  PAD_INPUTS,
};

class Controls {
 public:
  Controls();  // the defaults

  // Applies a controls file's text: each action it lists takes exactly the
  // keys (in [keyboard]) or controller inputs (in [controller]) given, and
  // keeps its defaults in the section that does not list it. Lines it cannot
  // use are skipped, each with a reason in problems ("line 3: ...").
  void Apply(const std::string& text, std::vector<std::string>* problems);

  const KeyMapping& ForKey(SDL_Scancode key) const;
  const KeyMapping& ForPad(int input) const;  // SDL_GameControllerButton or PAD_..._TRIGGER
  // The name of the first key that gives the command ("Escape"); empty when
  // no key does.
  std::string KeyFor(uint32_t command) const;

  // The defaults as a documented controls file (what --write-config writes).
  static std::string DefaultFileText();

 private:
  KeyMapping mKeys[SDL_NUM_SCANCODES];
  KeyMapping mPad[PAD_INPUTS];
};

// Where the user's settings live: $XDG_CONFIG_HOME/wumblez, else
// ~/.config/wumblez; empty when neither can be told.
std::string ConfigFolder();
