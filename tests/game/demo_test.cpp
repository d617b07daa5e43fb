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
  const size_t title = output.find("demo: title screen\n");
  const size_t playing = output.find("demo: playing, from ");
  const size_t over = output.find("demo: game over after ");
  ASSERT_TRUE(title != std::string::npos && playing != std::string::npos &&
              over != std::string::npos && title < playing && playing < over)
      << output;
  double seconds = 0;
  int score = -1;
  ASSERT_EQ(std::sscanf(output.c_str() + over, "demo: game over after %lf s of play, score %d",
                        &seconds, &score), 2)
      << output;
  EXPECT_GT(seconds, 1.0);
  EXPECT_GT(score, 0);

  // A picture of each screen; the game-over screen is plain red around its text.
  for (const char* name : {"title.png", "playing.png", "gameover.png"}) {
    RgbaImage shot;
    ASSERT_TRUE(ReadPng(dir + "/demo/" + name, &shot)) << name;
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 272);
  }
  RgbaImage red;
  ASSERT_TRUE(ReadPng(dir + "/demo/gameover.png", &red));
  const uint8_t* corner = &red.pixels[0];
  EXPECT_TRUE(corner[0] == 255 && corner[1] == 0 && corner[2] == 0) << "red game-over screen";

  // The game's best score was kept beside the program.
  std::ifstream best(dir + "/score.bin");
  int stored = 0;
  best >> stored;
  EXPECT_EQ(stored, score);

  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
