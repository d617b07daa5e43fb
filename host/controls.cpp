/*
 * Keeps the tables that turn keyboard scancodes and controller inputs into game buttons, stick
 * pushes and window commands, built from the ACTIONS list and changed by a controls file. The
 * constructor fills both tables with each action's defaults. Apply then reads the file's
 * [keyboard] and [controller] sections and, for each listed action, replaces that action's inputs
 * in that section alone, reporting every bad line as text. ForKey and ForPad are the lookups for
 * input events, KeyFor names a key for a command, and DefaultFileText writes the defaults in the
 * form Apply reads.
 */
#include "host/controls.h"

#include <strings.h>

#include <cstdlib>

#include "host/ini_text.h"
#include "platform/ctrl.h"
#include "platform/host/os/os.h"
#include "platform/host/save_folder.h"

namespace {

// One row of the controls: the name used in the file, the bits it sets, and the help written above
// its keyboard line in the default file (empty for none).
struct Action {
  const char* name;
  KeyMapping does;
  const char* keys;  // default keys, by scancode name, comma-separated
  const char* pad;   // default controller inputs
  const char* about;
};

// Each puts its bits in just one of the three fields of a KeyMapping: buttons, directions or
// commands.
constexpr KeyMapping Button(uint32_t bits) { return {bits, 0, 0}; }
constexpr KeyMapping Stick(uint32_t bits) { return {0, bits, 0}; }
constexpr KeyMapping Command(uint32_t bits) { return {0, 0, bits}; }

// A key or input listed under several actions carries all of them, since Add ORs the bits. By
// default, Up presses both the d-pad up button and stick up, and Q is both the L trigger and quit.
const Action ACTIONS[] = {
    {"cross", Button(PSP_CTRL_CROSS), "X, Space, Return, Keypad Enter", "a", "Cross: start, play again"},
    {"circle", Button(PSP_CTRL_CIRCLE), "O, Backspace", "b", "Circle: leave from the game-over screen"},
    {"square", Button(PSP_CTRL_SQUARE), "Z", "x", "Square"},
    {"triangle", Button(PSP_CTRL_TRIANGLE), "T", "y", "Triangle"},
    {"l", Button(PSP_CTRL_LTRIGGER), "Q", "leftshoulder, lefttrigger", "L trigger"},
    {"r", Button(PSP_CTRL_RTRIGGER), "E", "rightshoulder, righttrigger", "R trigger"},
    {"start", Button(PSP_CTRL_START), "P", "start", "Start"},
    {"select", Button(PSP_CTRL_SELECT), "Tab", "back", "Select"},
    {"up", Button(PSP_CTRL_UP), "Up", "dpup", "d-pad buttons"},
    {"down", Button(PSP_CTRL_DOWN), "Down", "dpdown", ""},
    {"left", Button(PSP_CTRL_LEFT), "Left", "dpleft", ""},
    {"right", Button(PSP_CTRL_RIGHT), "Right", "dpright", ""},
    {"stick_up", Stick(KEY_STICK_UP), "Up, W", "dpup", "push the analog stick to its end"},
    {"stick_down", Stick(KEY_STICK_DOWN), "Down, S", "dpdown", ""},
    {"stick_left", Stick(KEY_STICK_LEFT), "Left, A", "dpleft", ""},
    {"stick_right", Stick(KEY_STICK_RIGHT), "Right, D", "dpright", ""},
    {"volume_down", Command(COMMAND_VOLUME_DOWN), "-", "", "the window's own commands"},
    {"volume_up", Command(COMMAND_VOLUME_UP), "=", "", ""},
    {"mute", Command(COMMAND_MUTE), "M", "", ""},
    {"fullscreen", Command(COMMAND_FULLSCREEN), "F11", "", "(Alt+Enter also toggles it)"},
    {"screenshot", Command(COMMAND_SCREENSHOT), "F12", "", ""},
    {"overlay", Command(COMMAND_OVERLAY), "F3", "", "frame times, draws and memory over the picture"},
    {"pause", Command(COMMAND_PAUSE), "Escape", "", "pause as leaving the window does; again to go on"},
    {"quit", Command(COMMAND_QUIT), "Q", "", "while paused: end the program"},
};

void Add(KeyMapping& to, const KeyMapping& what) {
  to.buttons |= what.buttons;
  to.directions |= what.directions;
  to.commands |= what.commands;
}

void Remove(KeyMapping& from, const KeyMapping& what) {
  from.buttons &= ~what.buttons;
  from.directions &= ~what.directions;
  from.commands &= ~what.commands;
}

// The controller input of a name; -1 when there is none.
int PadInput(const std::string& name) {
  // SDL treats the triggers as axes, so its button lookup does not know these two names; they have
  // entries of their own in the pad table. Any other unknown name gives SDL's invalid button,
  // which is negative.
  if (strcasecmp(name.c_str(), "lefttrigger") == 0) return PAD_LEFT_TRIGGER;
  if (strcasecmp(name.c_str(), "righttrigger") == 0) return PAD_RIGHT_TRIGGER;
  return SDL_GameControllerGetButtonFromString(name.c_str());
}

// Calls each for the names of a comma-separated list, spaces trimmed.
template <typename Fn>
void ForEachName(const std::string& list, Fn each) {
  std::size_t start = 0;
  // The <= lets the part after a final comma be read; it, like an empty list, yields an empty name
  // that is skipped, so 'A,' calls each only for 'A'.
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    const std::size_t first = name.find_first_not_of(" \t");
    if (first != std::string::npos) {
      name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
      each(name);
    }
    start = end + 1;
  }
}

const Action* FindAction(const std::string& name) {
  for (const Action& action : ACTIONS) {
    if (strcasecmp(action.name, name.c_str()) == 0) return &action;
  }
  return nullptr;
}

}  // namespace

Controls::Controls() {
  for (const Action& action : ACTIONS) {
    ForEachName(action.keys, [&](const std::string& key) {
      const SDL_Scancode code = SDL_GetScancodeFromName(key.c_str());
      // A default name SDL does not know is dropped silently, so scancode 0 (unknown) never gets
      // bits.
      if (code != SDL_SCANCODE_UNKNOWN) Add(mKeys[code], action.does);
    });
    ForEachName(action.pad, [&](const std::string& input) {
      const int index = PadInput(input);
      if (index >= 0) Add(mPad[index], action.does);
    });
  }
}

void Controls::Apply(const std::string& text, std::vector<std::string>* problems) {
  // problems must point to a vector; each message reads 'line N: why'.
  auto problem = [problems](int line, const std::string& why) {
    problems->push_back("line " + std::to_string(line) + ": " + why);
  };
  ReadIniText(
      text,
      [&](const std::string& section, const std::string& name, const std::string& value,
          int line) {
        const bool keyboard = strcasecmp(section.c_str(), "keyboard") == 0;
        const bool controller = strcasecmp(section.c_str(), "controller") == 0;
        if (!keyboard && !controller) {
          // The lines of a section of another name were said with it.
          if (section.empty())
            problem(line, "'" + PrintableText(name) + "' is outside [keyboard] and [controller]");
          return;
        }
        const Action* action = FindAction(name);
        if (!action) {
          problem(line, "no action is called '" + PrintableText(name) + "'");
          return;
        }
        // Check every name before changing anything, so a typo keeps the
        // action where it was rather than leaving it on no key.
        std::vector<int> inputs;
        bool ok = true;
        // Every unknown name on the line is reported, not just the first, before the line is
        // dropped.
        ForEachName(value, [&](const std::string& input) {
          const int index = keyboard ? static_cast<int>(SDL_GetScancodeFromName(input.c_str()))
                                     : PadInput(input);
          const bool known = keyboard ? index != SDL_SCANCODE_UNKNOWN : index >= 0;
          if (!known) {
            problem(line, std::string("no ") + (keyboard ? "key" : "controller input") +
                              " is called '" + PrintableText(input) + "'");
            ok = false;
          }
          inputs.push_back(index);
        });
        if (!ok) return;
        KeyMapping* table = keyboard ? mKeys : mPad;
        const int count = keyboard ? static_cast<int>(SDL_NUM_SCANCODES) : static_cast<int>(PAD_INPUTS);
        // Clears only this action's bits, and only in this section's table. For 'pause = F1' under
        // [keyboard], Escape loses pause but keeps any other action, F1 gains it, and the
        // controller is untouched. An empty list leaves the action on no input, and a later line
        // for the same action replaces an earlier one.
        for (int i = 0; i < count; ++i) Remove(table[i], action->does);
        for (int index : inputs) Add(table[index], action->does);
      },
      problem,
      [&](const std::string& section, int line) {
        // Reports a header that names neither section; the entry callback above skips that
        // section's lines without a report of their own.
        if (strcasecmp(section.c_str(), "keyboard") != 0 && strcasecmp(section.c_str(), "controller") != 0)
          problem(line, "no section is called [" + PrintableText(section) +
                            "] (there are [keyboard] and [controller]); its lines are left out");
      });
}

const KeyMapping& Controls::ForKey(SDL_Scancode key) const {
  // Static storage starts zeroed, so this mapping has no bits: scancode 0 (unknown) and
  // out-of-range values do nothing.
  static const KeyMapping NOTHING;
  return key > SDL_SCANCODE_UNKNOWN && key < SDL_NUM_SCANCODES ? mKeys[key] : NOTHING;
}

const KeyMapping& Controls::ForPad(int input) const {
  static const KeyMapping NOTHING;
  return input >= 0 && input < PAD_INPUTS ? mPad[input] : NOTHING;
}

std::string Controls::KeyFor(uint32_t command) const {
  // When several keys carry a bit of command, the lowest scancode wins; the result is empty when
  // no key has it, as after a file left the command on no key.
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
    if (mKeys[key].commands & command) return SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
  }
  return std::string();
}

std::string Controls::DefaultFileText() {
  std::string text =
      "# Controls of Wumblez (and of every program made on its engine).\n"
      "#\n"
      "# Each line gives an action the keys or controller inputs that do it,\n"
      "# separated by commas; an action listed here loses its defaults in that\n"
      "# section, one left out keeps them. Keys go by their place on the\n"
      "# keyboard and are named as on a US keyboard (so 'A' is the key right of\n"
      "# Caps Lock on any layout): letters, digits, Space, Return, Backspace,\n"
      "# Escape, Tab, Left, Right, Up, Down, F1 to F12, Keypad 0 to Keypad 9,\n"
      "# Keypad Enter, '-', '=' and the other names SDL gives keys.\n"
      "# Controller inputs go by place as well: a (south face button), b (east),\n"
      "# x (west), y (north), back, start, guide, leftstick, rightstick,\n"
      "# leftshoulder, rightshoulder, lefttrigger, righttrigger, dpup, dpdown,\n"
      "# dpleft, dpright. The left stick is always the analog stick.\n"
      "# More controllers can be described in gamecontrollerdb.txt beside this\n"
      "# file or in SDL_GAMECONTROLLERCONFIG (SDL's mapping lines).\n";
  // The keyboard section lists every action with its help above it; the controller section leaves
  // out actions with no default input, the window's commands.
  for (const char* section : {"keyboard", "controller"}) {
    text += std::string("\n[") + section + "]\n";
    const bool keyboard = section[0] == 'k';
    for (const Action& action : ACTIONS) {
      const char* list = keyboard ? action.keys : action.pad;
      if (!keyboard && !*list) continue;
      if (keyboard && *action.about) text += std::string("# ") + action.about + "\n";
      text += std::string(action.name) + " = " + list + "\n";
    }
  }
  return text;
}

std::string ConfigFolder() {
  // An empty user folder stays empty rather than becoming '/wumblez' at the root.
  if (host::os::SettingsBesideSaves()) return HostSaveFolder();
  const std::string config = host::os::UserConfigFolder();
  return config.empty() ? config : config + "/wumblez";
}
