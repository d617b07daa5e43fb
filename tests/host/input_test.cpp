// Replay and record files, the autopilot source, and the keyboard and
// controller mapping.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/input_sources.h"
#include "host/live_input.h"
#include "platform/heap.h"

namespace {

TEST(ReplayLine, ParsesButtonsInHexAndSticksInDecimal) {
  struct Case {
    const char* line;
    bool ok;
    uint32_t buttons;
    uint8_t x, y;
  };
  const Case cases[] = {
      {"4000 128 128", true, 0x4000, 128, 128},
      {"0x6000 0 255", true, 0x6000, 0, 255},
      {"FFFFFFFF 1 2\r", true, 0xFFFFFFFF, 1, 2},
      {"  a \t 10   20  ", true, 0xA, 10, 20},
      {"", false, 0, 0, 0},
      {"4000 128", false, 0, 0, 0},
      {"4000 128 128 5", false, 0, 0, 0},
      {"4000 256 0", false, 0, 0, 0},
      {"4000 -1 0", false, 0, 0, 0},
      {"4000 +1 0", false, 0, 0, 0},
      {"g 1 1", false, 0, 0, 0},
      {"100000000 1 1", false, 0, 0, 0},
      {"4000 1x 1", false, 0, 0, 0},
      {"0x 1 1", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SceCtrlData sample{};
    EXPECT_EQ(ParseSampleLine(c.line, &sample), c.ok) << "'" << c.line << "'";
    if (!c.ok) continue;
    EXPECT_EQ(sample.Buttons, c.buttons) << c.line;
    EXPECT_EQ(sample.Lx, c.x) << c.line;
    EXPECT_EQ(sample.Ly, c.y) << c.line;
  }
}

TEST(ReplayLine, WrittenLinesReadBack) {
  SceCtrlData sample{};
  sample.Buttons = PSP_CTRL_CROSS | PSP_CTRL_START;
  sample.Lx = 3;
  sample.Ly = 250;
  EXPECT_EQ(FormatSampleLine(sample), "4008 3 250");
  SceCtrlData back{};
  ASSERT_TRUE(ParseSampleLine(FormatSampleLine(sample), &back));
  EXPECT_EQ(back.Buttons, sample.Buttons);
  EXPECT_EQ(back.Lx, sample.Lx);
  EXPECT_EQ(back.Ly, sample.Ly);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ReplaySource, GivesLineNOnFrameNAndTheIdleControllerAfter) {
  WriteFile("replay_ok.txt", "0 0 128\n4000 255 128\r\n2000 128 0\n");
  ReplaySource replay;
  std::string error;
  ASSERT_TRUE(replay.Load("replay_ok.txt", &error)) << error;
  EXPECT_EQ(replay.FrameCount(), 3u);
  SceCtrlData sample{};
  ReplaySource::Input(&sample, 1, &replay);
  EXPECT_EQ(sample.Buttons, 0x4000u);
  EXPECT_EQ(sample.Lx, 255);
  ReplaySource::Input(&sample, 3, &replay);
  EXPECT_EQ(sample.Buttons, 0u);
  EXPECT_EQ(sample.Lx, 128);
  EXPECT_EQ(sample.Ly, 128);
}

TEST(ReplaySource, RefusesMissingAndMalformedFiles) {
  ReplaySource replay;
  std::string error;
  EXPECT_FALSE(replay.Load("no_such_replay.txt", &error));
  EXPECT_NE(error.find("no_such_replay.txt"), std::string::npos) << error;

  WriteFile("replay_bad.txt", "4000 1 1\n\n4000 1 1\n");
  EXPECT_FALSE(replay.Load("replay_bad.txt", &error));
  EXPECT_NE(error.find("replay_bad.txt:2:"), std::string::npos) << error;

  WriteFile("replay_empty.txt", "");
  ASSERT_TRUE(replay.Load("replay_empty.txt", &error));
  EXPECT_EQ(replay.FrameCount(), 0u);
}

// A replay longer than the game's heap could hold (2.5 hours is about 5 MB of
// text) is read as the frames come: loading it takes no heap.
TEST(ReplaySource, AReplayOfAnyLengthIsStreamed) {
  const uint64_t frames = 600000;  // close to 3 hours
  {
    std::ofstream out("replay_long.txt", std::ios::binary);
    for (uint64_t f = 0; f < frames; ++f) out << std::hex << (f & 0xFFFF) << std::dec << " " << (f % 256) << " 7\n";
  }
  const std::size_t heapBefore = HeapBytesInUse();
  ReplaySource replay;
  std::string error;
  ASSERT_TRUE(replay.Load("replay_long.txt", &error)) << error;
  EXPECT_LT(HeapBytesInUse() - heapBefore, 64u * 1024);
  EXPECT_EQ(replay.FrameCount(), frames);
  SceCtrlData sample{};
  for (uint64_t f : {uint64_t{0}, uint64_t{0}, uint64_t{1}, uint64_t{70000}, frames - 1, uint64_t{5}, frames}) {
    ReplaySource::Input(&sample, f, &replay);
    if (f < frames) {
      EXPECT_EQ(sample.Buttons, f & 0xFFFF) << f;
      EXPECT_EQ(sample.Lx, f % 256) << f;
    } else {
      EXPECT_EQ(sample.Buttons, 0u);
      EXPECT_EQ(sample.Lx, 128);
    }
  }
  EXPECT_LT(HeapBytesInUse() - heapBefore, 64u * 1024);
  std::remove("replay_long.txt");
}

TEST(ReplaySource, AnEndlessLineIsMalformedAndAFolderIsRefused) {
  WriteFile("replay_endless.txt", "0 0 0" + std::string(1 << 20, ' ') + "1\n");
  ReplaySource replay;
  std::string error;
  EXPECT_FALSE(replay.Load("replay_endless.txt", &error));
  EXPECT_NE(error.find("replay_endless.txt:1:"), std::string::npos) << error;
  EXPECT_FALSE(replay.Load(".", &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// A source that answers each call with the number of calls so far.
void CountingSource(SceCtrlData* sample, uint64_t, void* context) {
  int& calls = *static_cast<int*>(context);
  sample->Buttons = static_cast<uint32_t>(++calls);
}

TEST(RecordingSource, WritesOneLinePerFrameFromTheFramesFirstSample) {
  int calls = 0;
  RecordingSource recording;
  std::string error;
  ASSERT_TRUE(recording.Open("recorded.txt", &CountingSource, &calls, &error)) << error;
  const uint64_t peeks[] = {0, 0, 1, 3, 3};  // frame 2 shown without a peek
  std::vector<uint32_t> seen;
  for (uint64_t frame : peeks) {
    SceCtrlData sample{};
    RecordingSource::Input(&sample, frame, &recording);
    seen.push_back(sample.Buttons);
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 1, 2, 3, 3}));
  recording.Finish();
  EXPECT_EQ(ReadFile("recorded.txt"), "1 128 128\n2 128 128\n2 128 128\n3 128 128\n");

  // Finished: later samples still flow but are not written.
  SceCtrlData sample{};
  RecordingSource::Input(&sample, 4, &recording);
  EXPECT_EQ(sample.Buttons, 4u);
  recording.Finish();
  EXPECT_EQ(ReadFile("recorded.txt"), "1 128 128\n2 128 128\n2 128 128\n3 128 128\n");
}

TEST(RecordingSource, RefusesAFileItCannotWrite) {
  RecordingSource recording;
  std::string error;
  EXPECT_FALSE(recording.Open("no/such/folder/rec.txt", nullptr, nullptr, &error));
  EXPECT_NE(error.find("no/such/folder/rec.txt"), std::string::npos);
}

TEST(LiveInput, KeysMapToButtonsAndStickDirections) {
  struct Case {
    SDL_Keycode key;
    uint32_t buttons;
    uint32_t directions;
  };
  const Case cases[] = {
      {SDLK_LEFT, PSP_CTRL_LEFT, KEY_STICK_LEFT},  {SDLK_RIGHT, PSP_CTRL_RIGHT, KEY_STICK_RIGHT},
      {SDLK_UP, PSP_CTRL_UP, KEY_STICK_UP},        {SDLK_DOWN, PSP_CTRL_DOWN, KEY_STICK_DOWN},
      {SDLK_a, 0, KEY_STICK_LEFT},                 {SDLK_d, 0, KEY_STICK_RIGHT},
      {SDLK_w, 0, KEY_STICK_UP},                   {SDLK_s, 0, KEY_STICK_DOWN},
      {SDLK_x, PSP_CTRL_CROSS, 0},                 {SDLK_SPACE, PSP_CTRL_CROSS, 0},
      {SDLK_RETURN, PSP_CTRL_CROSS, 0},            {SDLK_o, PSP_CTRL_CIRCLE, 0},
      {SDLK_BACKSPACE, PSP_CTRL_CIRCLE, 0},        {SDLK_z, PSP_CTRL_SQUARE, 0},
      {SDLK_t, PSP_CTRL_TRIANGLE, 0},              {SDLK_q, PSP_CTRL_LTRIGGER, 0},
      {SDLK_e, PSP_CTRL_RTRIGGER, 0},              {SDLK_p, PSP_CTRL_START, 0},
      {SDLK_ESCAPE, PSP_CTRL_START, 0},            {SDLK_TAB, PSP_CTRL_SELECT, 0},
      {SDLK_F12, 0, 0},                            {SDLK_m, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyMapping mapping = MapKey(c.key);
    EXPECT_EQ(mapping.buttons, c.buttons) << SDL_GetKeyName(c.key);
    EXPECT_EQ(mapping.directions, c.directions) << SDL_GetKeyName(c.key);
  }
}

TEST(LiveInput, ControllerAxesBecomeStickBytes) {
  EXPECT_EQ(AxisToStick(-32768), 0);
  EXPECT_EQ(AxisToStick(-1), 127);
  EXPECT_EQ(AxisToStick(0), 128);
  EXPECT_EQ(AxisToStick(32767), 255);
}

TEST(LiveInput, KeysAndControllersCombine) {
  PadState pushedRight;
  pushedRight.buttons = PSP_CTRL_CIRCLE;
  pushedRight.stickX = 230;
  PadState slightlyLeft;
  slightlyLeft.stickX = 100;
  slightlyLeft.stickY = 20;
  const PadState both[] = {slightlyLeft, pushedRight};
  struct Case {
    const char* what;
    uint32_t keyButtons, keyDirections;
    std::vector<PadState> pads;
    uint32_t buttons;
    uint8_t x, y;
  };
  const Case cases[] = {
      {"nothing held", 0, 0, {}, 0, 128, 128},
      {"keys push the stick to its ends", PSP_CTRL_CROSS, KEY_STICK_LEFT | KEY_STICK_DOWN, {},
       PSP_CTRL_CROSS, 0, 255},
      {"opposite keys cancel", 0, KEY_STICK_LEFT | KEY_STICK_RIGHT | KEY_STICK_UP, {}, 0, 128, 0},
      {"a controller's stick and buttons", PSP_CTRL_CROSS, 0, {pushedRight},
       PSP_CTRL_CROSS | PSP_CTRL_CIRCLE, 230, 128},
      {"a held key overrides the controller on its axis", 0, KEY_STICK_LEFT, {pushedRight},
       PSP_CTRL_CIRCLE, 0, 128},
      {"the stick farthest from the centre wins", 0, 0, {both[0], both[1]}, PSP_CTRL_CIRCLE, 230,
       20},
  };
  for (const Case& c : cases) {
    const SceCtrlData sample = ComposeSample(c.keyButtons, c.keyDirections, c.pads.data(),
                                             static_cast<int>(c.pads.size()));
    EXPECT_EQ(sample.Buttons, c.buttons) << c.what;
    EXPECT_EQ(sample.Lx, c.x) << c.what;
    EXPECT_EQ(sample.Ly, c.y) << c.what;
  }
}

}  // namespace
