// Replay and record files, the autopilot source, and the keyboard and
// controller mapping.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/input_sources.h"
#include "host/live_input.h"
#include "platform/heap.h"
#include "host/volume.h"

namespace {

// ParseSampleLine must take exactly three fields separated by spaces or tabs: buttons in hex with
// an optional 0x prefix and at most 32 bits, then X and Y as unsigned decimal bytes. Spaces
// before, after and between the fields are accepted, and so is a final carriage return. These
// cases are refused: two or four fields, a stick of 256, a sign on a stick, a non-hex digit, nine
// hex digits (100000000 needs 33 bits), letters after a number, and a bare 0x.
TEST(ReplayLine, ParsesButtonsInHexAndSticksInDecimal) {
  // When ok is false the expected values are unused; the line only has to be refused.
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
    // Each case starts from a fresh zeroed sample, so no case sees fields left by the one before.
    SceCtrlData sample{};
    EXPECT_EQ(ParseSampleLine(c.line, &sample), c.ok) << "'" << c.line << "'";
    // What a refused line leaves in the sample is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(sample.Buttons, c.buttons) << c.line;
    EXPECT_EQ(sample.Lx, c.x) << c.line;
    EXPECT_EQ(sample.Ly, c.y) << c.line;
  }
}

// CROSS together with START is written as 4008: the buttons in hex with no 0x prefix, then the
// sticks in decimal. Parsing that text gives the same three fields back.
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

// Binary mode keeps carriage returns and any other bytes exactly as given, which the replay cases
// rely on. The temporary stream is flushed and closed when the statement ends, and a failed write
// is not reported.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Returns the whole file as bytes; a file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Frames count from 0, so frame 1 gets the second line. Frame 3 is past the three lines and gets
// the idle controller: no buttons and both sticks at 128. Lines may end in a newline or in a
// carriage return and a newline. Input is static and takes the replay as its context pointer, the
// same shape as CountingSource below.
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
  // Lx must go back to 128 although the previous read gave 255, so a frame past the end overwrites
  // the sample rather than leaving it as it was.
  ReplaySource::Input(&sample, 3, &replay);
  EXPECT_EQ(sample.Buttons, 0u);
  EXPECT_EQ(sample.Lx, 128);
  EXPECT_EQ(sample.Ly, 128);
}

// A failed Load puts a message naming the file into error; for a bad line it also gives
// file:line:, with lines counted from 1. The same ReplaySource is reused after two failed loads
// and then loads an empty file as zero frames.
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

// Replays as editors leave them: a byte-order mark before the first line,
// blank lines after the last (never between two frames).
TEST(ReplaySource, TakesAByteOrderMarkAndTrailingBlankLines) {
  struct Case {
    const char* name;
    const char* text;
    uint64_t frames;  // 0: refused
  };
  const Case cases[] = {
      {"mark", "\xEF\xBB\xBF" "4000 255 128\n2000 128 0\n", 2},
      {"one blank line", "4000 255 128\n2000 128 0\n\n", 2},
      {"blank lines with returns", "4000 255 128\r\n2000 128 0\r\n\r\n \r\n", 2},
      {"mark and blank lines", "\xEF\xBB\xBF" "4000 255 128\n2000 128 0\n\n\n", 2},
      {"a mark after the start", "4000 255 128\n\xEF\xBB\xBF" "2000 128 0\n", 0},
  };
  // Only the last case puts the mark after the start of the file, and that replay is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("replay_edited.txt", c.text);
    ReplaySource replay;
    std::string error;
    ASSERT_EQ(replay.Load("replay_edited.txt", &error), c.frames > 0) << error;
    if (c.frames == 0) continue;
    EXPECT_EQ(replay.FrameCount(), c.frames);
    // Read twice: going back to an earlier frame starts after the mark again.
    for (int pass = 0; pass < 2; ++pass) {
      SceCtrlData sample{};
      ReplaySource::Input(&sample, 0, &replay);
      EXPECT_EQ(sample.Buttons, 0x4000u);
      EXPECT_EQ(sample.Lx, 255);
      ReplaySource::Input(&sample, 1, &replay);
      EXPECT_EQ(sample.Buttons, 0x2000u);
      // Frame 2 is past the two frames, so it must be idle however many blank lines follow.
      ReplaySource::Input(&sample, 2, &replay);
      EXPECT_EQ(sample.Buttons, 0u) << "a blank line is no frame";
    }
  }
}

// A replay longer than the game's heap could hold (2.5 hours is about 5 MB of
// text) is read as the frames come: loading it takes no heap.
TEST(ReplaySource, AReplayOfAnyLengthIsStreamed) {
  // With this many frames the file runs to several megabytes, so a loader that held the whole text
  // on the heap would fail the 64 KiB checks below.
  const uint64_t frames = 600000;  // close to 3 hours
  {
    std::ofstream out("replay_long.txt", std::ios::binary);
    // Line f holds the low 16 bits of f in hex, f mod 256 as X, and 7 as Y, so the expected sample
    // for any frame follows from its number alone. The ofstream closes at the end of the block,
    // before Load opens the file.
    for (uint64_t f = 0; f < frames; ++f) out << std::hex << (f & 0xFFFF) << std::dec << " " << (f % 256) << " 7\n";
  }
  // The heap is measured before Load and checked after it and again after the reads, so neither
  // step may keep the file's text.
  const std::size_t heapBefore = HeapBytesInUse();
  ReplaySource replay;
  std::string error;
  ASSERT_TRUE(replay.Load("replay_long.txt", &error)) << error;
  EXPECT_LT(HeapBytesInUse() - heapBefore, 64u * 1024);
  EXPECT_EQ(replay.FrameCount(), frames);
  SceCtrlData sample{};
  // The order repeats a frame, steps forward, jumps ahead, reaches the last frame, goes back to
  // frame 5, and ends one past the last. Input must therefore serve frames in either direction,
  // and the frame numbered frames must read as idle.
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
  // Only this multi-megabyte file is removed; the other test files stay in the working folder.
  std::remove("replay_long.txt");
}

TEST(ReplaySource, AnEndlessLineIsMalformedAndAFolderIsRefused) {
  // 1 << 20 is 1048576 spaces.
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
  // context points at the caller's counter. The frame number is ignored, so Buttons shows how many
  // times the source has been asked.
  int& calls = *static_cast<int*>(context);
  sample->Buttons = static_cast<uint32_t>(++calls);
}

// RecordingSource passes on samples from the source given to Open and writes frames as replay
// lines. Peeks 0, 0, 1, 3, 3 give 1, 1, 2, 3, 3, so a second peek of a frame does not ask the
// source again. Frame 2 is never peeked, yet the file has four lines, the third repeating frame
// 1's value 2. The sticks are written as 128, though CountingSource sets only Buttons.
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
  // The file is only read after Finish.
  recording.Finish();
  EXPECT_EQ(ReadFile("recorded.txt"), "1 128 128\n2 128 128\n2 128 128\n3 128 128\n");

  // Finished: later samples still flow but are not written.
  SceCtrlData sample{};
  // The counter goes on from 3 to 4, so the source is still called after Finish. The second Finish
  // leaves the file as it was.
  RecordingSource::Input(&sample, 4, &recording);
  EXPECT_EQ(sample.Buttons, 4u);
  recording.Finish();
  EXPECT_EQ(ReadFile("recorded.txt"), "1 128 128\n2 128 128\n2 128 128\n3 128 128\n");
}

// With a null source and context, Open on a path in a folder that does not exist just returns
// false, and the error names the path.
TEST(RecordingSource, RefusesAFileItCannotWrite) {
  RecordingSource recording;
  std::string error;
  EXPECT_FALSE(recording.Open("no/such/folder/rec.txt", nullptr, nullptr, &error));
  EXPECT_NE(error.find("no/such/folder/rec.txt"), std::string::npos);
}

// Each mapping has three bit sets: PSP buttons, stick directions and host commands. The arrow keys
// press the d-pad and push the stick, while W, A, S and D only push the stick. Several keys can
// share a button, Q is both the left trigger and the quit command, and K is bound to nothing, so
// all three of its sets are 0.
TEST(Controls, DefaultKeysAndControllerInputs) {
  struct Case {
    SDL_Scancode key;
    uint32_t buttons;
    uint32_t directions;
    uint32_t commands;
  };
  const Case keys[] = {
      {SDL_SCANCODE_LEFT, PSP_CTRL_LEFT, KEY_STICK_LEFT, 0},
      {SDL_SCANCODE_RIGHT, PSP_CTRL_RIGHT, KEY_STICK_RIGHT, 0},
      {SDL_SCANCODE_UP, PSP_CTRL_UP, KEY_STICK_UP, 0},
      {SDL_SCANCODE_DOWN, PSP_CTRL_DOWN, KEY_STICK_DOWN, 0},
      {SDL_SCANCODE_A, 0, KEY_STICK_LEFT, 0},
      {SDL_SCANCODE_D, 0, KEY_STICK_RIGHT, 0},
      {SDL_SCANCODE_W, 0, KEY_STICK_UP, 0},
      {SDL_SCANCODE_S, 0, KEY_STICK_DOWN, 0},
      {SDL_SCANCODE_X, PSP_CTRL_CROSS, 0, 0},
      {SDL_SCANCODE_SPACE, PSP_CTRL_CROSS, 0, 0},
      {SDL_SCANCODE_RETURN, PSP_CTRL_CROSS, 0, 0},
      {SDL_SCANCODE_KP_ENTER, PSP_CTRL_CROSS, 0, 0},
      {SDL_SCANCODE_O, PSP_CTRL_CIRCLE, 0, 0},
      {SDL_SCANCODE_BACKSPACE, PSP_CTRL_CIRCLE, 0, 0},
      {SDL_SCANCODE_Z, PSP_CTRL_SQUARE, 0, 0},
      {SDL_SCANCODE_T, PSP_CTRL_TRIANGLE, 0, 0},
      {SDL_SCANCODE_Q, PSP_CTRL_LTRIGGER, 0, COMMAND_QUIT},  // quits only while paused
      {SDL_SCANCODE_E, PSP_CTRL_RTRIGGER, 0, 0},
      {SDL_SCANCODE_P, PSP_CTRL_START, 0, 0},
      {SDL_SCANCODE_ESCAPE, 0, 0, COMMAND_PAUSE},
      {SDL_SCANCODE_TAB, PSP_CTRL_SELECT, 0, 0},
      {SDL_SCANCODE_F11, 0, 0, COMMAND_FULLSCREEN},
      {SDL_SCANCODE_F12, 0, 0, COMMAND_SCREENSHOT},
      {SDL_SCANCODE_MINUS, 0, 0, COMMAND_VOLUME_DOWN},
      {SDL_SCANCODE_EQUALS, 0, 0, COMMAND_VOLUME_UP},
      {SDL_SCANCODE_M, 0, 0, COMMAND_MUTE},
      {SDL_SCANCODE_K, 0, 0, 0},
  };
  // A default-constructed Controls holds the default mapping that Apply edits.
  const Controls controls;
  for (const Case& c : keys) {
    const KeyMapping& mapping = controls.ForKey(c.key);
    EXPECT_EQ(mapping.buttons, c.buttons) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(mapping.directions, c.directions) << SDL_GetScancodeName(c.key);
    EXPECT_EQ(mapping.commands, c.commands) << SDL_GetScancodeName(c.key);
  }
  // Controller inputs reuse the Case table by being cast to SDL_Scancode, the type ForPad takes.
  // PAD_LEFT_TRIGGER and PAD_RIGHT_TRIGGER sit among the controller buttons.
  const Case pad[] = {
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_A), PSP_CTRL_CROSS, 0, 0},
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_B), PSP_CTRL_CIRCLE, 0, 0},
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_BACK), PSP_CTRL_SELECT, 0, 0},
      // The d-pad drives the stick as the arrow keys do.
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_DPAD_LEFT), PSP_CTRL_LEFT, KEY_STICK_LEFT, 0},
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), PSP_CTRL_RIGHT, KEY_STICK_RIGHT, 0},
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_DPAD_UP), PSP_CTRL_UP, KEY_STICK_UP, 0},
      {SDL_Scancode(SDL_CONTROLLER_BUTTON_DPAD_DOWN), PSP_CTRL_DOWN, KEY_STICK_DOWN, 0},
      {SDL_Scancode(PAD_LEFT_TRIGGER), PSP_CTRL_LTRIGGER, 0, 0},
      {SDL_Scancode(PAD_RIGHT_TRIGGER), PSP_CTRL_RTRIGGER, 0, 0},
  };
  // Commands are not checked for the controller.
  for (const Case& c : pad) {
    const KeyMapping& mapping = controls.ForPad(c.key);
    EXPECT_EQ(mapping.buttons, c.buttons) << c.key;
    EXPECT_EQ(mapping.directions, c.directions) << c.key;
  }
}

// Apply reads an ini-style text with [keyboard] and [controller] sections, where each line names
// an action and a comma list of inputs. Naming an action moves it: its default inputs in that
// section lose it, while their other bindings stay. X no longer gives cross, and the left arrow
// keeps its d-pad button. A listed input keeps what it had, so Y gives both cross and triangle.
// Names are taken in upper or lower case. A line with any unusable name changes nothing: square
// stays on X although b was valid.
TEST(Controls, AFileRemapsWhatItListsAndReportsWhatItCannotUse) {
  Controls controls;
  std::vector<std::string> problems;
  controls.Apply(
      "early = 1\n"
      "# my keys\n"
      "[keyboard]\n"
      "cross = K, Space\n"
      "STICK_LEFT = J\n"
      "circle = Nonsense\n"
      "jump = X\n"
      "[controller]\n"
      "cross = y\n"
      "mute = guide\n"
      "square = b, wrong\n"
      "[sound]\n"
      "volume = 3\n"
      "no equals sign here\n",
      &problems);
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_K).buttons, PSP_CTRL_CROSS);
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_SPACE).buttons, PSP_CTRL_CROSS);
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_X).buttons, 0u) << "cross left its default keys";
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_J).directions, KEY_STICK_LEFT);
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_A).directions, 0u);
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_LEFT).directions, 0u);
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_LEFT).buttons, PSP_CTRL_LEFT) << "the d-pad button stays";
  EXPECT_EQ(controls.ForKey(SDL_SCANCODE_O).buttons, PSP_CTRL_CIRCLE) << "a bad line changes nothing";
  EXPECT_EQ(controls.ForPad(SDL_CONTROLLER_BUTTON_Y).buttons, PSP_CTRL_CROSS | PSP_CTRL_TRIANGLE);
  EXPECT_EQ(controls.ForPad(SDL_CONTROLLER_BUTTON_A).buttons, 0u);
  EXPECT_EQ(controls.ForPad(SDL_CONTROLLER_BUTTON_GUIDE).commands, COMMAND_MUTE);
  EXPECT_EQ(controls.ForPad(SDL_CONTROLLER_BUTTON_X).buttons, PSP_CTRL_SQUARE);
  const std::vector<std::string> expected = {
      "line 1: 'early' is outside [keyboard] and [controller]",
      "line 6: no key is called 'Nonsense'",
      "line 7: no action is called 'jump'",
      "line 11: no controller input is called 'wrong'",
      // A section of another name is said once, its lines not at all.
      "line 12: no section is called [sound] (there are [keyboard] and [controller]); its lines are "
      "left out",
      "line 14: expected 'name = value'",
  };
  EXPECT_EQ(problems, expected);
}

// DefaultFileText read back through Apply must give no problems and the constructor's mapping for
// every keyboard scancode. The controller mapping is not compared.
TEST(Controls, TheWrittenDefaultsReadBackAsTheDefaults) {
  Controls fromFile;
  std::vector<std::string> problems;
  fromFile.Apply(Controls::DefaultFileText(), &problems);
  // The message, and with it problems.front(), is evaluated only when the check fails, which is
  // when the list is not empty.
  EXPECT_TRUE(problems.empty()) << problems.front();
  const Controls defaults;
  for (int key = 0; key < SDL_NUM_SCANCODES; ++key) {
    const KeyMapping& a = fromFile.ForKey(SDL_Scancode(key));
    const KeyMapping& b = defaults.ForKey(SDL_Scancode(key));
    EXPECT_TRUE(a.buttons == b.buttons && a.directions == b.directions && a.commands == b.commands)
        << SDL_GetScancodeName(SDL_Scancode(key));
  }
}

// The controls fuzzer's seeds, and any input that ever crashed it, applied
// again (under the sanitizers in their runs).
TEST(Controls, EveryKeptControlsFileApplies) {
  // Counts the files applied across both folders. A folder that does not exist is skipped, and the
  // test fails only if neither folder gives a file.
  int applied = 0;
  for (const char* folder : {"/fuzz/corpus/controls/", "/tests/corpus/controls/"}) {
    const std::string path = std::string(KENGINE_SOURCE_DIR) + folder;
    DIR* dir = opendir(path.c_str());
    if (!dir) continue;
    while (dirent* entry = readdir(dir)) {
      // Skips . and .. along with any hidden file.
      if (entry->d_name[0] == '.') continue;
      Controls controls;
      std::vector<std::string> problems;
      // Problems are gathered and dropped; the check is only that Apply returns.
      controls.Apply(ReadFile(path + entry->d_name), &problems);
      ++applied;
    }
    closedir(dir);
  }
  EXPECT_GT(applied, 0) << "the controls seeds are missing";
}

// Builds a key event with only its type and scancode set; every other field stays zeroed.
SDL_Event KeyEvent(uint32_t type, SDL_Scancode key) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = key;
  return event;
}

// LiveInput turns events into samples. A press released before the next Sample is latched, so that
// frame still sees it. A second Sample of the same frame gives the same answer, and the latch is
// gone on the following frame. ReleaseAll drops held and latched inputs alike.
TEST(LiveInput, ATapBetweenTwoSamplesShowsInTheNextOne) {
  const Controls controls;
  LiveInput input(controls);
  // Frame 0 is sampled first, so the tap below falls between two frames.
  EXPECT_EQ(input.Sample(0).Buttons, 0u);
  // Down and up again (5 ms) before frame 1 samples.
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
  input.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE));
  EXPECT_EQ(input.Sample(1).Buttons, PSP_CTRL_CROSS);
  EXPECT_EQ(input.Sample(1).Buttons, PSP_CTRL_CROSS) << "every peek of the frame agrees";
  EXPECT_EQ(input.Sample(2).Buttons, 0u) << "then it is gone";

  // A tapped direction pushes the stick for one frame too.
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_D));
  input.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_D));
  // D is a stick-right key, so the tap sets Lx to 255 for frame 3 only; 128 is the centre.
  EXPECT_EQ(input.Sample(3).Lx, 255);
  EXPECT_EQ(input.Sample(4).Lx, 128);

  // A held key stays; losing the focus lets go of everything.
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_X));
  EXPECT_EQ(input.Sample(5).Buttons, PSP_CTRL_CROSS);
  EXPECT_EQ(input.Sample(6).Buttons, PSP_CTRL_CROSS);
  // O is pressed but not yet sampled when ReleaseAll runs, and X is held; frame 7 must show
  // neither.
  input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_O));
  input.ReleaseAll();
  EXPECT_EQ(input.Sample(7).Buttons, 0u) << "nothing held or latched after the focus is lost";
}

// Controller buttons take the same route as keys: A tapped between frames shows as cross on frame
// 1 only. DPAD_RIGHT is pressed and never released, giving the d-pad right button and the stick at
// 255 together.
TEST(LiveInput, AControllerButtonTapIsLatchedToo) {
  const Controls controls;
  LiveInput input(controls);
  SDL_Event down{};
  down.type = SDL_CONTROLLERBUTTONDOWN;
  down.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  SDL_Event up = down;
  up.type = SDL_CONTROLLERBUTTONUP;
  input.HandleEvent(down);
  input.HandleEvent(up);
  EXPECT_EQ(input.Sample(1).Buttons, PSP_CTRL_CROSS);
  EXPECT_EQ(input.Sample(2).Buttons, 0u);
  down.cbutton.button = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
  input.HandleEvent(down);
  const SceCtrlData tapped = input.Sample(3);
  EXPECT_EQ(tapped.Buttons, PSP_CTRL_RIGHT);
  EXPECT_EQ(tapped.Lx, 255) << "the d-pad pushes the stick";
}

// SDL axes run from -32768 to 32767, and stick bytes run from 0 to 255 with 128 as the centre. The
// four points fit 256 axis values per stick step, with -1 falling just under the centre at 127.
TEST(LiveInput, ControllerAxesBecomeStickBytes) {
  EXPECT_EQ(AxisToStick(-32768), 0);
  EXPECT_EQ(AxisToStick(-1), 127);
  EXPECT_EQ(AxisToStick(0), 128);
  EXPECT_EQ(AxisToStick(32767), 255);
}

// ComposeSample joins key state with each controller's PadState, and buttons from keys and
// controllers combine. A key direction drives its axis to an end, 0 or 255, and opposite keys
// leave it at 128. A key or d-pad direction overrides the controllers' sticks on that axis only.
// Otherwise each axis takes the pad value farthest from 128. X gets 230 (102 off) over 100 (28
// off), and Y gets 20 (108 off) over 128, so one result can mix two controllers.
TEST(LiveInput, KeysAndControllersCombine) {
  // A PadState with its stick unset counts as centred, as the Y of 128 in its cases shows.
  PadState pushedRight;
  pushedRight.buttons = PSP_CTRL_CIRCLE;
  pushedRight.stickX = 230;
  PadState slightlyLeft;
  slightlyLeft.stickX = 100;
  slightlyLeft.stickY = 20;
  const PadState both[] = {slightlyLeft, pushedRight};
  PadState dpadLeft;
  dpadLeft.buttons = PSP_CTRL_LEFT;
  dpadLeft.directions = KEY_STICK_LEFT;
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
      {"a d-pad direction overrides the stick like a key", 0, 0, {dpadLeft, pushedRight},
       PSP_CTRL_CIRCLE | PSP_CTRL_LEFT, 0, 128},
  };
  for (const Case& c : cases) {
    // An empty pads vector passes its data() with a count of 0.
    const SceCtrlData sample = ComposeSample(c.keyButtons, c.keyDirections, c.pads.data(),
                                             static_cast<int>(c.pads.size()));
    EXPECT_EQ(sample.Buttons, c.buttons) << c.what;
    EXPECT_EQ(sample.Lx, c.x) << c.what;
    EXPECT_EQ(sample.Ly, c.y) << c.what;
  }
}

}  // namespace

namespace {

// Volume steps by 10 percent between 0 and 100 and stays at either end. Command returns false for
// a command it does not handle. After mute at time 1000, Draw returns true until 2499 and false
// from 2500. A new Volume loading the same path gets 20 percent and muted, so the setting reached
// the file. Turning the volume while muted turns the sound back on.
TEST(Volume, KeysStepClampMuteAndTheSettingIsKept) {
  char folder[] = "/tmp/volume_test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The file sits in a subfolder that mkdtemp did not make, so saving the setting has to create
  // it.
  const std::string file = std::string(folder) + "/wumblez/volume.ini";
  Volume volume;
  volume.Load("test", file);
  EXPECT_EQ(volume.Text(), "Volume 100%") << "full volume without a file";
  EXPECT_FALSE(volume.Command(COMMAND_FULLSCREEN, 0));
  EXPECT_TRUE(volume.Command(COMMAND_VOLUME_UP, 0));
  EXPECT_EQ(volume.Percent(), 100) << "held at the top";
  // Twelve steps down from 100 reach 0 after ten; the last two are held at 0.
  for (int i = 0; i < 12; ++i) volume.Command(COMMAND_VOLUME_DOWN, 0);
  EXPECT_EQ(volume.Percent(), 0) << "held at the bottom";
  volume.Command(COMMAND_VOLUME_UP, 0);
  volume.Command(COMMAND_VOLUME_UP, 0);
  volume.Command(COMMAND_MUTE, 1000);
  EXPECT_EQ(volume.Text(), "Sound off");
  EXPECT_TRUE(volume.Draw(nullptr, 2499)) << "shown for a moment";
  EXPECT_FALSE(volume.Draw(nullptr, 2500));

  Volume again;
  again.Load("test", file);
  EXPECT_EQ(again.Percent(), 20);
  EXPECT_TRUE(again.Muted());
  again.Command(COMMAND_VOLUME_DOWN, 0);
  EXPECT_FALSE(again.Muted()) << "turning it brings the sound back";
  EXPECT_EQ(again.Text(), "Volume 10%");

  // A volume value that cannot be read falls back to 100 percent.
  WriteFile(file, "volume = loud\n");
  Volume odd;
  odd.Load("test", file);
  EXPECT_EQ(odd.Percent(), 100) << "a setting it cannot use is left out";
  // rmdir removes only empty folders, so the file goes first, then the subfolder, then the
  // temporary folder.
  std::remove(file.c_str());
  rmdir((std::string(folder) + "/wumblez").c_str());
  rmdir(folder);
}

}  // namespace
