// The whole game through the real program: the committed replay runs
// headless, reaches the game-over screen with its exact score, goes through
// the restart frame back to the title screen, and the screens it shows on
// the way equal the committed golden pictures. The sound it captures holds
// the bounce and loss sounds from the frames that started them.
//
// The expectations (which frame shows which screen, when each sound starts)
// come from playing the same replay through GameApp in this process, the
// way the headless program plays it.
//
// To accept an intended change of the pictures:
//   WUMBLEZ_REBASELINE=1 ctest --test-dir build -R WholeGame
//
// WUMBLEZ_TEST_PROGRAM names another build of the program to play (the
// Windows one), and WUMBLEZ_TEST_RUNNER the command that runs it (Wine, with
// its arguments separated by spaces): the same game must give the same
// pictures, score and sound there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/sound/wav_sample.h"
#include "game/HighScore.h"
#include "game/autopilot.h"
#include "tests/game/headless_game.h"
#include "tests/game/image_compare.h"

namespace fs = std::filesystem;

namespace {

// The score of the replay's game.
constexpr int REPLAY_SCORE = 525;

constexpr int SAMPLE_RATE = 44100;
constexpr int PERIOD_FRAMES = 1024;
// From PlaySample to the speaker: the rest of the period being made, plus
// the periods the audio library has filled ahead.
constexpr int MOST_PERIODS_LATE = 3;

struct Screenshot {
  const char* name;
  uint64_t frame;  // 0-based index of the frame shown
};

// The words that start the program before its own: a cross build's emulator
// (PROGRAM_EMULATOR, '|' between words), then WUMBLEZ_TEST_RUNNER's (a
// Windows program's Wine), if any.
std::vector<std::string> Runner() {
  std::vector<std::string> words;
#ifdef PROGRAM_EMULATOR
  const std::string joined = PROGRAM_EMULATOR;
  for (size_t start = 0; start <= joined.size();) {
    const size_t end = std::min(joined.find('|', start), joined.size());
    words.push_back(joined.substr(start, end - start));
    start = end + 1;
  }
#endif
  const char* runner = std::getenv("WUMBLEZ_TEST_RUNNER");
  std::string word;
  for (const char* c = runner ? runner : ""; ; ++c) {
    if (*c && *c != ' ') {
      word += *c;
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    if (!*c) break;
  }
  return words;
}

// Runs the program with its arguments; stdout and stderr go to logPath.
int RunProgram(const std::vector<std::string>& args, const std::string& logPath) {
  std::vector<std::string> command = Runner();
  command.insert(command.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    FILE* log = std::freopen(logPath.c_str(), "w", stdout);
    if (log) dup2(fileno(stdout), fileno(stderr));
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Stereo 16-bit frames of a PCM WAV file with the canonical 44-byte header.
struct Pcm {
  int channels = 0, rate = 0, bits = 0;
  std::vector<uint8_t> data;
};

bool ReadWav(const std::string& path, Pcm* pcm) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 36, "data", 4) != 0)
    return false;
  pcm->channels = bytes[22] | bytes[23] << 8;
  pcm->rate = bytes[24] | bytes[25] << 8 | bytes[26] << 16 | bytes[27] << 24;
  pcm->bits = bytes[34] | bytes[35] << 8;
  pcm->data.assign(bytes.begin() + 44, bytes.end());
  return true;
}

// How an effect channel plays a resource: as the loader converts it to 16-bit
// at 44100 Hz (the conversion itself is tested with the sound system), one
// value on both sides.
std::vector<int16_t> AsPlayed(const char* name) {
  KFileSystem::GetInstance()->SetResourceRoot(std::string(RES_DIR) + "/");
  WavData wav{};
  std::vector<int16_t> out;
  if (LoadWavData(&wav, name) && wav.channels == 1) out.assign(wav.data, wav.data + wav.frames);
  FreeWavData(&wav);
  return out;
}

class WholeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wholegame_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mDir = pattern;
    // The program runs in its own folder, where it keeps score.bin: give it
    // a folder of its own beside its resources.
    const char* other = std::getenv("WUMBLEZ_TEST_PROGRAM");
    const fs::path program = other && *other ? other : WUMBLEZ_PROGRAM;
    mProgram = mDir + "/" + program.filename().string();
    fs::copy_file(program, mProgram);
    // The libraries a Windows program takes from its folder.
    for (const auto& entry : fs::directory_iterator(program.parent_path()))
      if (entry.path().extension() == ".dll") fs::copy_file(entry.path(), fs::path(mDir) / entry.path().filename());
    fs::create_directory_symlink(RES_DIR, mDir + "/Res");
    ASSERT_EQ(chdir(mDir.c_str()), 0);  // the in-process game keeps its score.bin here too
  }
  void TearDown() override {
    ASSERT_EQ(chdir("/"), 0);
    if (!HasFailure()) fs::remove_all(mDir);
  }

  // Frames the program shows before the game's first one (the renderer may
  // show its cleared screen while it sets up): the autopilot presses Cross
  // in its 61st sample, so a recording of it shows where the game's frames
  // begin.
  uint64_t FirstGameFrame() {
    const std::string record = mDir + "/autopilot.replay";
    const std::string frames = std::to_string(Autopilot::SCREEN_PAUSE_FRAMES + 10);
    if (RunProgram({mProgram, "--headless", "--autoplay", "--record", record, "--frames", frames},
                   mDir + "/autopilot.log") != 0)
      return UINT64_MAX;
    std::vector<SceCtrlData> lines;
    if (!ReadReplay(record, &lines)) return UINT64_MAX;
    for (uint64_t i = Autopilot::SCREEN_PAUSE_FRAMES; i < lines.size(); i++)
      if (lines[i].Buttons & PSP_CTRL_CROSS) return i - Autopilot::SCREEN_PAUSE_FRAMES;
    return UINT64_MAX;
  }

  void CheckScreenshot(const Screenshot& shot) {
    const std::string actualPath = mDir + "/" + shot.name;
    const std::string goldenPath = std::string(GAME_GOLDEN_DIR) + "/" + shot.name;
    RgbaImage actual, golden;
    ASSERT_TRUE(ReadPng(actualPath, &actual)) << "no screenshot " << actualPath;
    if (std::getenv("WUMBLEZ_REBASELINE")) {
      fs::copy_file(actualPath, goldenPath, fs::copy_options::overwrite_existing);
      std::printf("REBASELINED %s (frame %llu)\n", shot.name,
                  static_cast<unsigned long long>(shot.frame));
      return;
    }
    ASSERT_TRUE(ReadPng(goldenPath, &golden)) << "no golden picture " << goldenPath;
    const ImageDifference d = CompareImages(golden, actual);
    if (d.pixels == 0) {
      std::printf("PASS %s (frame %llu)\n", shot.name, static_cast<unsigned long long>(shot.frame));
      return;
    }
    const std::string here = std::string(TEST_BINARY_DIR) + "/" + shot.name;
    WritePng(here + ".diff.png", MakeDiffPicture(golden, actual));
    fs::copy_file(actualPath, here + ".actual.png", fs::copy_options::overwrite_existing);
    std::printf("FAIL %s (frame %llu)\n", shot.name, static_cast<unsigned long long>(shot.frame));
    ADD_FAILURE() << shot.name << ": " << d.pixels << " pixels differ (largest channel difference "
                  << d.maxDelta << ") within (" << d.x0 << ", " << d.y0 << ")-(" << d.x1 << ", "
                  << d.y1 << "); golden | actual | difference in " << here
                  << ".diff.png. If the change is intended: WUMBLEZ_REBASELINE=1";
  }

  std::string mDir, mProgram;
};

TEST_F(WholeGameTest, ReplayPlaysToGameOverWithItsScoreScreensAndSounds) {
  std::vector<SceCtrlData> samples;
  const std::string replay = std::string(GAME_TEST_DATA) + "/game.replay";
  ASSERT_TRUE(ReadReplay(replay, &samples)) << replay;

  const uint64_t first = FirstGameFrame();
  ASSERT_LE(first, 2u) << "cannot tell where the game's frames begin; " << ReadText(mDir + "/autopilot.log");

  // Expectations from the same replay played in this process.
  HeadlessGame expected(first);
  for (size_t line = first; line < samples.size(); line++) expected.Play(samples[line]);
  std::remove(HIGH_SCORE_FILE);
  const std::vector<FrameRecord>& frames = expected.Frames();
  auto firstFrom = [&](uint64_t from, GameState state) {
    for (uint64_t i = from; i < frames.size(); i++)
      if (frames[i].state == state) return i;
    return static_cast<uint64_t>(frames.size());
  };
  const uint64_t playing = firstFrom(0, StatePlaying);
  const uint64_t gameOver = firstFrom(playing, StateGameOver);
  const uint64_t restart = firstFrom(gameOver, StateRestart);
  ASSERT_LT(restart + 12, frames.size()) << "the replay goes from the title to the game-over "
                                            "screen and through a restart back to the title";
  ASSERT_EQ(frames[restart + 1].state, StateTitle);
  EXPECT_EQ(frames[gameOver].score, REPLAY_SCORE);

  const Screenshot shots[] = {
      {"title.png", 30},
      {"playing.png", playing + 8 * 60},
      {"gameover.png", gameOver + 10},
      {"restart.png", restart},             // background, ground and pad, no text
      {"title_best.png", restart + 1 + 10}, // the new best score under the instructions
  };
  ASSERT_EQ(frames[shots[0].frame].state, StateTitle);
  ASSERT_EQ(frames[shots[1].frame].state, StatePlaying);

  std::vector<std::string> args = {mProgram, "--headless", "--replay", replay, "--frames",
                                   std::to_string(first + frames.size()), "--audio-out",
                                   mDir + "/capture.wav"};
  for (const Screenshot& s : shots) {
    args.push_back("--screenshot-at");
    args.push_back(std::to_string(first + s.frame + 1) + ":" + mDir + "/" + s.name);
  }
  const std::string log = mDir + "/program.log";
  ASSERT_EQ(RunProgram(args, log), 0) << ReadText(log);

  // The game's score, as the program stored it beside itself.
  EXPECT_EQ(ReadHighScoreFrom((mDir + "/score.bin").c_str()), REPLAY_SCORE);

  for (const Screenshot& s : shots) CheckScreenshot(s);

  // Sounds: each starts with the first period of output after its frame.
  Pcm capture;
  ASSERT_TRUE(ReadWav(mDir + "/capture.wav", &capture));
  ASSERT_EQ(capture.channels, 2);
  ASSERT_EQ(capture.rate, SAMPLE_RATE);
  const std::vector<int16_t> bounce = AsPlayed("weee.wav"), loss = AsPlayed("die1.wav");
  ASSERT_FALSE(bounce.empty());
  ASSERT_FALSE(loss.empty());
  const int16_t* out = reinterpret_cast<const int16_t*>(capture.data.data());
  const size_t outFrames = capture.data.size() / 4;

  struct Event {
    uint64_t frame;
    const std::vector<int16_t>* sound;
    const char* what;
  };
  std::vector<Event> events;
  for (uint64_t i = 0; i < frames.size(); i++) {
    for (int k = 0; k < frames[i].losses; k++) events.push_back({i, &loss, "loss"});
    for (int k = 0; k < frames[i].bounces; k++) events.push_back({i, &bounce, "bounce"});
  }
  ASSERT_FALSE(events.empty());

  // The output period in which the game's frame ran; output starts with the
  // sound system, before the game's first frame.
  auto periodOf = [first](uint64_t frame) {
    const uint64_t micros = (first + frame) * 1000000u / 60u - first * 1000000u / 60u;
    return static_cast<size_t>(micros * SAMPLE_RATE / 1000000u / PERIOD_FRAMES);
  };
  // Silent until the first sound.
  const size_t firstStart = std::min(periodOf(events[0].frame) * PERIOD_FRAMES, outFrames);
  for (size_t i = 0; i < firstStart * 2; i++) ASSERT_EQ(out[i], 0) << "sound before any event";

  // A sound that starts alone, with no other playing or starting around it,
  // is in the capture sample for sample, on both sides, from the start of an
  // output period shortly after its frame, after silence.
  const uint64_t apart = 40;  // frames: longer than either sound plus the latency
  int checked[2] = {0, 0};
  for (size_t e = 0; e < events.size(); e++) {
    const Event& ev = events[e];
    const bool alone = (e == 0 || events[e - 1].frame + apart < ev.frame) &&
                       (e + 1 == events.size() || ev.frame + apart < events[e + 1].frame);
    if (!alone) continue;
    size_t start = 0;
    for (size_t p = periodOf(ev.frame); p <= periodOf(ev.frame) + MOST_PERIODS_LATE && !start; p++) {
      const size_t at = p * PERIOD_FRAMES;
      if (at + ev.sound->size() > outFrames) break;
      bool same = true;
      for (size_t i = 0; i < ev.sound->size() && same; i++)
        same = out[(at + i) * 2] == (*ev.sound)[i] && out[(at + i) * 2 + 1] == (*ev.sound)[i];
      if (same) start = at;
    }
    ASSERT_NE(start, 0u) << ev.what << " of frame " << ev.frame << " not heard within "
                         << MOST_PERIODS_LATE << " periods of output";
    for (size_t i = (start - PERIOD_FRAMES) * 2; i < start * 2; i++)
      ASSERT_EQ(out[i], 0) << ev.what << " of frame " << ev.frame << ": sound before it";
    checked[ev.sound == &bounce ? 0 : 1]++;
  }
  EXPECT_GE(checked[0], 3) << "bounces heard alone";
  EXPECT_GE(checked[1], 1) << "losses heard alone";
}

}  // namespace
