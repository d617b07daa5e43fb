// The headless demo of `make run`: the program, with a demo folder and no
// display, plays one game with its autopilot from the title screen to the
// game-over screen, says so line by line, leaves a picture of each screen
// and ends by itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/game/image_compare.h"

namespace fs = std::filesystem;

namespace {

TEST(DemoTest, PlaysOneGameAndSavesEachScreen) {
  char pattern[] = "/tmp/demo_test.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  fs::copy_file(WUMBLEZ_PROGRAM, dir + "/wumblez");
  fs::create_directory_symlink(RES_DIR, dir + "/Res");
  const std::string log = dir + "/demo.log";

  const pid_t pid = fork();
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    if (!std::freopen(log.c_str(), "w", stdout)) _exit(126);
    dup2(fileno(stdout), fileno(stderr));
    execl((dir + "/wumblez").c_str(), "wumblez", "--demo-dir", (dir + "/demo").c_str(), nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  std::ifstream in(log);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

  // One line per screen, in order, the score at the end.
  const std::regex lines(
      "demo: title screen\n"
      "demo: playing, from [0-9.]+ s\n"
      "demo: game over after [0-9.]+ s of play, score ([0-9]+)\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(output, match, lines)) << output;
  const int score = std::stoi(match[1]);
  EXPECT_GT(score, 0);

  // A picture of each screen; the game-over screen is plain red around its text.
  for (const char* name : {"title.png", "playing.png", "gameover.png"}) {
    RgbaImage shot;
    ASSERT_TRUE(ReadPng(dir + "/demo/" + name, &shot)) << name;
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 272);
  }
  RgbaImage over;
  ASSERT_TRUE(ReadPng(dir + "/demo/gameover.png", &over));
  const uint8_t* corner = &over.pixels[0];
  EXPECT_TRUE(corner[0] == 255 && corner[1] == 0 && corner[2] == 0) << "red game-over screen";

  // The game's best score was kept beside the program.
  std::ifstream best(dir + "/score.bin");
  int stored = 0;
  best >> stored;
  EXPECT_EQ(stored, score);

  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
