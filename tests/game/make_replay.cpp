// Writes the replay of the whole-game test: the autopilot starts a game from
// the title screen, steers for REPLAY_STEERING_SECONDS and then lets the
// rest fall; on the game-over screen it presses Cross, and the replay ends
// when the title screen has been back for a second.
//
//   build/tests/game/make_game_replay tests/game/data/game.replay
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "game/autopilot.h"
#include "tests/game/headless_game.h"

namespace {

constexpr float REPLAY_STEERING_SECONDS = 20.0f;
constexpr int TITLE_AGAIN_FRAMES = 60;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_game_replay FILE\n");
    return 2;
  }
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::fprintf(stderr, "make_game_replay: cannot create %s\n", argv[1]);
    return 1;
  }
  // The game keeps its best score in the working directory: give it a
  // scratch one (the game's course does not depend on it).
  char scratch[] = "/tmp/make_game_replay.XXXXXX";
  if (!mkdtemp(scratch) || chdir(scratch) != 0) {
    std::fprintf(stderr, "make_game_replay: cannot make a scratch folder\n");
    return 1;
  }
  HeadlessGame run;
  Autopilot pilot;
  pilot.SetGame(&run.Game());
  pilot.SetSteeringLimit(REPLAY_STEERING_SECONDS);
  bool restarted = false;
  int titleFrames = 0;
  for (uint64_t frame = 0; titleFrames < TITLE_AGAIN_FRAMES && frame < 60 * 600; frame++) {
    SceCtrlData sample;
    Autopilot::Input(&sample, frame, &pilot);
    std::fprintf(out, "%x %u %u\n", static_cast<unsigned>(sample.Buttons), sample.Lx, sample.Ly);
    run.Play(sample);
    const GameState state = run.Frames().back().state;
    if (state == StateRestart) restarted = true;
    if (restarted && state == StateTitle) titleFrames++;
  }
  std::fclose(out);
  std::remove("score.bin");
  rmdir(scratch);
  std::printf("make_game_replay: %zu frames\n", run.Frames().size());
  return 0;
}
