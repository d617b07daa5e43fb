#include "host/live_input.h"

#include <vector>

namespace {

constexpr uint8_t STICK_MIN = 0;
constexpr uint8_t STICK_CENTRE = 128;
constexpr uint8_t STICK_MAX = 255;
// A trigger pulled past half way counts as the shoulder button.
constexpr int16_t TRIGGER_PRESSED = 16384;

uint8_t KeyAxis(bool toMin, bool toMax) {
  if (toMin == toMax) return STICK_CENTRE;
  return toMin ? STICK_MIN : STICK_MAX;
}

int Distance(uint8_t stick) { return stick > STICK_CENTRE ? stick - STICK_CENTRE : STICK_CENTRE - stick; }

PadState ReadPad(SDL_GameController* pad) {
  struct ButtonMap {
    SDL_GameControllerButton button;
    uint32_t bit;
  };
  static constexpr ButtonMap BUTTONS[] = {
      {SDL_CONTROLLER_BUTTON_A, PSP_CTRL_CROSS},
      {SDL_CONTROLLER_BUTTON_B, PSP_CTRL_CIRCLE},
      {SDL_CONTROLLER_BUTTON_X, PSP_CTRL_SQUARE},
      {SDL_CONTROLLER_BUTTON_Y, PSP_CTRL_TRIANGLE},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PSP_CTRL_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PSP_CTRL_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PSP_CTRL_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PSP_CTRL_RIGHT},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PSP_CTRL_LTRIGGER},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PSP_CTRL_RTRIGGER},
      {SDL_CONTROLLER_BUTTON_START, PSP_CTRL_START},
      {SDL_CONTROLLER_BUTTON_BACK, PSP_CTRL_SELECT},
  };
  PadState state;
  for (const ButtonMap& entry : BUTTONS) {
    if (SDL_GameControllerGetButton(pad, entry.button)) state.buttons |= entry.bit;
  }
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_PRESSED)
    state.buttons |= PSP_CTRL_LTRIGGER;
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_PRESSED)
    state.buttons |= PSP_CTRL_RTRIGGER;
  state.stickX = AxisToStick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  state.stickY = AxisToStick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  return state;
}

}  // namespace

KeyMapping MapKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LEFT: return {PSP_CTRL_LEFT, KEY_STICK_LEFT};
    case SDLK_RIGHT: return {PSP_CTRL_RIGHT, KEY_STICK_RIGHT};
    case SDLK_UP: return {PSP_CTRL_UP, KEY_STICK_UP};
    case SDLK_DOWN: return {PSP_CTRL_DOWN, KEY_STICK_DOWN};
    case SDLK_a: return {0, KEY_STICK_LEFT};
    case SDLK_d: return {0, KEY_STICK_RIGHT};
    case SDLK_w: return {0, KEY_STICK_UP};
    case SDLK_s: return {0, KEY_STICK_DOWN};
    case SDLK_x:
    case SDLK_SPACE:
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return {PSP_CTRL_CROSS, 0};
    case SDLK_o:
    case SDLK_BACKSPACE: return {PSP_CTRL_CIRCLE, 0};
    case SDLK_z: return {PSP_CTRL_SQUARE, 0};
    case SDLK_t: return {PSP_CTRL_TRIANGLE, 0};
    case SDLK_q: return {PSP_CTRL_LTRIGGER, 0};
    case SDLK_e: return {PSP_CTRL_RTRIGGER, 0};
    case SDLK_p:
    case SDLK_ESCAPE: return {PSP_CTRL_START, 0};
    case SDLK_TAB: return {PSP_CTRL_SELECT, 0};
    default: return {0, 0};
  }
}

uint8_t AxisToStick(int16_t axis) { return static_cast<uint8_t>((int{axis} + 32768) >> 8); }

SceCtrlData ComposeSample(uint32_t keyButtons, uint32_t keyDirections, const PadState* pads,
                          int padCount) {
  SceCtrlData sample{};
  sample.Buttons = keyButtons;
  sample.Lx = STICK_CENTRE;
  sample.Ly = STICK_CENTRE;
  for (int i = 0; i < padCount; ++i) {
    sample.Buttons |= pads[i].buttons;
    if (Distance(pads[i].stickX) > Distance(sample.Lx)) sample.Lx = pads[i].stickX;
    if (Distance(pads[i].stickY) > Distance(sample.Ly)) sample.Ly = pads[i].stickY;
  }
  if (keyDirections & (KEY_STICK_LEFT | KEY_STICK_RIGHT))
    sample.Lx = KeyAxis(keyDirections & KEY_STICK_LEFT, keyDirections & KEY_STICK_RIGHT);
  if (keyDirections & (KEY_STICK_UP | KEY_STICK_DOWN))
    sample.Ly = KeyAxis(keyDirections & KEY_STICK_UP, keyDirections & KEY_STICK_DOWN);
  return sample;
}

LiveInput::~LiveInput() { CloseControllers(); }

void LiveInput::CloseControllers() {
  for (auto& entry : mPads) SDL_GameControllerClose(entry.second);
  mPads.clear();
  Publish();
}

bool LiveInput::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      if (event.key.repeat) return true;
      const KeyMapping mapping = MapKey(event.key.keysym.sym);
      if (mapping.buttons || mapping.directions) mHeldKeys[event.key.keysym.sym] = mapping;
      break;
    }
    case SDL_KEYUP:
      mHeldKeys.erase(event.key.keysym.sym);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
        if (mPads.count(id)) {
          SDL_GameControllerClose(pad);  // already open (announced twice at start-up)
        } else {
          mPads[id] = pad;
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED: {
      auto it = mPads.find(event.cdevice.which);
      if (it != mPads.end()) {
        SDL_GameControllerClose(it->second);
        mPads.erase(it);
      }
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return false;
      mHeldKeys.clear();
      break;
    default:
      return false;
  }
  Publish();
  return true;
}

void LiveInput::ReleaseAll() {
  mHeldKeys.clear();
  Publish();
}

void LiveInput::Publish() {
  uint32_t buttons = 0;
  uint32_t directions = 0;
  for (const auto& entry : mHeldKeys) {
    buttons |= entry.second.buttons;
    directions |= entry.second.directions;
  }
  std::vector<PadState> pads;
  pads.reserve(mPads.size());
  for (const auto& entry : mPads) pads.push_back(ReadPad(entry.second));
  const SceCtrlData sample =
      ComposeSample(buttons, directions, pads.data(), static_cast<int>(pads.size()));
  mPacked.store(uint64_t{sample.Buttons} | (uint64_t{sample.Lx} << 32) |
                (uint64_t{sample.Ly} << 40));
}

void LiveInput::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  const uint64_t packed = static_cast<LiveInput*>(context)->mPacked.load();
  sample->Buttons = static_cast<uint32_t>(packed);
  sample->Lx = static_cast<uint8_t>(packed >> 32);
  sample->Ly = static_cast<uint8_t>(packed >> 40);
}
