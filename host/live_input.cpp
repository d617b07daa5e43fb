/*
 * Turns SDL keyboard and controller events into packed atomic words that the engine thread reads.
 * HandleEvent, on the main thread, tracks held keys and open controllers, ORs each press into a
 * latch, and calls Publish, which polls every controller and stores the held state. Sample, on the
 * engine thread, takes the latch once per frame, combines it with the held word, and ComposeSample
 * resolves the stick.
 */
#include "host/live_input.h"

#include <vector>

namespace {

constexpr uint8_t STICK_MIN = 0;
constexpr uint8_t STICK_CENTRE = 128;
constexpr uint8_t STICK_MAX = 255;
// A trigger pulled past half way counts as pressed.
constexpr int16_t TRIGGER_PRESSED = 16384;

uint8_t KeyAxis(bool toMin, bool toMax) {
  // Both pressed or neither gives the centre, which is how opposite directions cancel.
  if (toMin == toMax) return STICK_CENTRE;
  return toMin ? STICK_MIN : STICK_MAX;
}

// 0 is 128 from the centre and 255 is 127, so a stick pushed full left beats one pushed full
// right.
int Distance(uint8_t stick) { return stick > STICK_CENTRE ? stick - STICK_CENTRE : STICK_CENTRE - stick; }

PadState ReadPad(SDL_GameController* pad, const Controls& controls) {
  PadState state;
  auto press = [&](int input) {
    state.buttons |= controls.ForPad(input).buttons;
    state.directions |= controls.ForPad(input).directions;
  };
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    if (SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(button)))
      press(button);
  }
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > TRIGGER_PRESSED)
    press(PAD_LEFT_TRIGGER);
  if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > TRIGGER_PRESSED)
    press(PAD_RIGHT_TRIGGER);
  state.stickX = AxisToStick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
  state.stickY = AxisToStick(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
  return state;
}

}  // namespace

// Adding 32768 maps -32768..32767 onto 0..65535, and the shift gives 0..255: -32768 gives 0, 0
// gives 128, and 32767 gives 255.
uint8_t AxisToStick(int16_t axis) { return static_cast<uint8_t>((int{axis} + 32768) >> 8); }

SceCtrlData ComposeSample(uint32_t keyButtons, uint32_t keyDirections, const PadState* pads,
                          int padCount) {
  SceCtrlData sample{};
  sample.Buttons = keyButtons;
  sample.Lx = STICK_CENTRE;
  sample.Ly = STICK_CENTRE;
  uint32_t directions = keyDirections;
  for (int i = 0; i < padCount; ++i) {
    sample.Buttons |= pads[i].buttons;
    directions |= pads[i].directions;
    // The comparison is strict and starts at the centre, so a centred pad changes nothing and, on
    // a tie, the earlier pad wins.
    if (Distance(pads[i].stickX) > Distance(sample.Lx)) sample.Lx = pads[i].stickX;
    if (Distance(pads[i].stickY) > Distance(sample.Ly)) sample.Ly = pads[i].stickY;
  }
  // Any direction on an axis replaces the pads' stick on that axis: with left and right both held,
  // Lx is 128 however far a pad is pushed.
  if (directions & (KEY_STICK_LEFT | KEY_STICK_RIGHT))
    sample.Lx = KeyAxis(directions & KEY_STICK_LEFT, directions & KEY_STICK_RIGHT);
  if (directions & (KEY_STICK_UP | KEY_STICK_DOWN))
    sample.Ly = KeyAxis(directions & KEY_STICK_UP, directions & KEY_STICK_DOWN);
  return sample;
}

LiveInput::~LiveInput() { CloseControllers(); }

void LiveInput::CloseControllers() {
  for (auto& entry : mPads) SDL_GameControllerClose(entry.second);
  mPads.clear();
  Publish();
}

void LiveInput::Latch(const KeyMapping& mapping) {
  // Directions go in the high half, the layout that Sample takes apart.
  mLatched.fetch_or(uint64_t{mapping.buttons} | (uint64_t{mapping.directions} << 32));
}

bool LiveInput::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN: {
      // Key auto-repeat is ignored, so a held key latches only once.
      if (event.key.repeat) return true;
      const SDL_Scancode key = event.key.keysym.scancode;
      const KeyMapping& mapping = mControls.ForKey(key);
      // Keys that give no buttons or directions are not tracked; the event still counts as
      // handled.
      if (!mapping.buttons && !mapping.directions) return true;
      mHeldKeys[key] = mapping;
      Latch(mapping);
      break;
    }
    case SDL_KEYUP:
      // Only the held entry goes; a latched press remains until the next sample takes it.
      mHeldKeys.erase(event.key.keysym.scancode);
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
      // For removal SDL gives the instance ID, the key of mPads; for addition it gives a device
      // index, which is why the ID is looked up above.
      auto it = mPads.find(event.cdevice.which);
      if (it != mPads.end()) {
        SDL_GameControllerClose(it->second);
        mPads.erase(it);
      }
      break;
    }
    // A press is latched here; a held button is read by polling in Publish.
    case SDL_CONTROLLERBUTTONDOWN:
      Latch(mControls.ForPad(event.cbutton.button));
      break;
    // These change nothing stored but still run Publish, so stick moves and releases reach the
    // engine.
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONUP:
      break;
    case SDL_WINDOWEVENT:
      // Of the window events, only losing focus is handled.
      if (event.window.event != SDL_WINDOWEVENT_FOCUS_LOST) return false;
      mHeldKeys.clear();
      mLatched.store(0);
      break;
    default:
      return false;
  }
  Publish();
  return true;
}

void LiveInput::ReleaseAll() {
  mHeldKeys.clear();
  mLatched.store(0);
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
  for (const auto& entry : mPads) {
    const PadState pad = ReadPad(entry.second, mControls);
    buttons |= pad.buttons;
    directions |= pad.directions;
    pads.push_back(pad);
    // The pad's buttons and directions are already in the totals, so this ComposeSample call only
    // picks the stick.
    pads.back().buttons = 0;
    pads.back().directions = 0;
  }
  // The controllers' stick alone; directions are applied over it per sample.
  const SceCtrlData stick = ComposeSample(0, 0, pads.data(), static_cast<int>(pads.size()));
  // Only four direction bits exist, so masking with 0xF loses none.
  mHeld.store(uint64_t{buttons} | (uint64_t{stick.Lx} << 32) | (uint64_t{stick.Ly} << 40) |
              (uint64_t{directions & 0xF} << 48));
}

SceCtrlData LiveInput::Sample(uint64_t frame) {
  // The latch is taken and cleared on the first call of a frame; later calls in that frame reuse
  // mFrameLatch, and a press arriving meanwhile waits for the next frame.
  if (!mSampled || frame != mSampledFrame) {
    mFrameLatch = mLatched.exchange(0);
    mSampled = true;
    mSampledFrame = frame;
  }
  const uint64_t held = mHeld.load();
  PadState stick;
  stick.stickX = static_cast<uint8_t>(held >> 32);
  stick.stickY = static_cast<uint8_t>(held >> 40);
  const uint32_t buttons = static_cast<uint32_t>(held) | static_cast<uint32_t>(mFrameLatch);
  const uint32_t directions =
      static_cast<uint32_t>((held >> 48) & 0xF) | static_cast<uint32_t>(mFrameLatch >> 32);
  // A single pad carrying the stored stick and no buttons lets ComposeSample apply the directions
  // over it.
  return ComposeSample(buttons, directions, &stick, 1);
}

void LiveInput::Input(SceCtrlData* sample, uint64_t frame, void* context) {
  const SceCtrlData fresh = static_cast<LiveInput*>(context)->Sample(frame);
  // Only Buttons, Lx and Ly are written; the sample's other fields are left as the caller set
  // them.
  sample->Buttons = fresh.Buttons;
  sample->Lx = fresh.Lx;
  sample->Ly = fresh.Ly;
}
