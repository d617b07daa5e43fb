// The example programs, run headless as a user would start them. Each runs
// in a private folder (a copy of the program, which works in its own folder,
// beside a link to the examples' resources, so the files it writes land
// there) and is judged by a screenshot: a few pixels whose colour the
// example's drawing fixes.
#include <gtest/gtest.h>
#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "examples/assets/sprite_sheet.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Rgb {
  int r, g, b;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// A decoded screenshot: 480 x 272, RGB.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;

  Rgb At(int x, int y) const {
    const unsigned char* p = &rgb[(size_t(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Pixels of the rectangle close to colour c (each channel within tolerance).
  int Count(int x0, int y0, int x1, int y1, Rgb c, int tolerance = 24) const {
    int n = 0;
    for (int y = y0; y < y1; y++) {
      for (int x = x0; x < x1; x++) n += Near(At(x, y), c, tolerance);
    }
    return n;
  }
  static bool Near(Rgb a, Rgb b, int tolerance = 24) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
  }
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool ReadPicture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->width = int(image.width);
  picture->height = int(image.height);
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

class ExampleRun : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/examples_test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    // The example reads its resources from examples/Res/ beside the program.
    fs::create_directory_symlink(fs::path(EXAMPLES_DIR) / "examples", mFolder / "examples");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(mFolder, ignored);
  }

  // Runs the example headless in the private folder; its exit status.
  int Run(const std::string& name, std::vector<std::string> args) {
    const fs::path program = mFolder / name;
    std::error_code ignored;
    fs::copy_file(fs::path(EXAMPLES_DIR) / name, program, fs::copy_options::skip_existing, ignored);
    args.insert(args.begin(), {program.string(), "--headless"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The example's messages go to a log beside it, not into the test output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = (mFolder / (name + ".log")).string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Runs the example for frames frames and reads the screenshot taken at shotFrame.
  Picture RunAndShoot(const std::string& name, int frames, int shotFrame,
                      std::vector<std::string> extra = {}) {
    const std::string shot = (mFolder / (name + ".png")).string();
    std::vector<std::string> args = {"--frames", std::to_string(frames), "--screenshot-at",
                                     std::to_string(shotFrame) + ":" + shot};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(Run(name, args), 0) << name;
    Picture picture;
    EXPECT_TRUE(ReadPicture(shot, &picture)) << shot;
    EXPECT_EQ(picture.width, 480);
    EXPECT_EQ(picture.height, 272);
    if (picture.width != 480 || picture.height != 272) picture = Picture{480, 272, std::vector<unsigned char>(480 * 272 * 3)};
    return picture;
  }

  // A replay file: the buttons held on each frame, stick centred.
  std::string Replay(int frames, const std::function<unsigned(int)>& buttons) {
    const std::string path = (mFolder / "input.replay").string();
    std::ofstream out(path);
    char line[32];
    for (int f = 0; f < frames; f++) {
      std::snprintf(line, sizeof line, "%x 128 128\n", buttons(f));
      out << line;
    }
    return path;
  }

  fs::path mFolder;
};

constexpr unsigned CROSS = 0x4000;
constexpr unsigned SELECT = 0x0001;

TEST_F(ExampleRun, PrimitivesDrawsEveryShapeInItsCell) {
  const Picture p = RunAndShoot("example_primitives", 12, 10);
  const Rgb background{0x1A, 0x1E, 0x28}, blue{0x40, 0xA0, 0xF0}, orange{0xF0, 0x8C, 0x2A};
  EXPECT_TRUE(Picture::Near(p.At(1, 120), background)) << p.At(1, 120);
  // FillRect: the blue rectangle of the second row's first cell.
  EXPECT_TRUE(Picture::Near(p.At(20, 120), blue)) << p.At(20, 120);
  // FillGradientRect: red, green and yellow corners.
  EXPECT_GT(p.At(110, 115).r, 200);
  EXPECT_LT(p.At(110, 115).g, 60);
  EXPECT_GT(p.At(110, 167).g, 200);
  EXPECT_LT(p.At(110, 167).r, 60);
  EXPECT_TRUE(Picture::Near(p.At(178, 115), Rgb{255, 255, 0}, 50)) << p.At(178, 115);
  // FillCircle: an orange disc, its highlight in yellow.
  EXPECT_TRUE(Picture::Near(p.At(255, 235), orange)) << p.At(255, 235);
  // FillRoundRect spans 68 pixels, its corners outside the 48 x 32 box it is given.
  EXPECT_TRUE(Picture::Near(p.At(336, 213), blue)) << p.At(336, 213);
  EXPECT_FALSE(Picture::Near(p.At(303, 200), blue)) << "rounded corner";
  EXPECT_TRUE(Picture::Near(p.At(312, 200), blue)) << "top edge";
}

// Each cell's name stays inside its cell: nothing of the labels' grey lies
// in the gutters between the cells of a row (4 pixels wide) or in the 2
// pixels of each cell beside them, along the labels' band.
TEST_F(ExampleRun, PrimitivesLabelsFitTheirCells) {
  const Picture p = RunAndShoot("example_primitives", 12, 10);
  const Rgb label{0xC8, 0xC8, 0xC8};
  for (int row = 0; row < 3; row++) {
    const int top = 20 + row * 84;
    int inCells = 0;
    for (int column = 0; column < 5; column++) {
      inCells += p.Count(column * 96 + 2, top + 66, column * 96 + 94, top + 82, label, 40);
    }
    EXPECT_GT(inCells, 5 * 20) << "row " << row << " has its labels";
    for (int gutter = 0; gutter <= 5; gutter++) {
      const int x0 = std::max(0, gutter * 96 - 4), x1 = std::min(480, gutter * 96 + 4);
      EXPECT_EQ(p.Count(x0, top + 66, x1, top + 82, label, 60), 0) << "row " << row << ", gutter " << gutter;
    }
  }
}

// The sheet keeps its frames apart: every pixel outside the frames the
// example cuts is clear, so a turned frame samples nothing of a neighbour.
TEST(ExampleAssets, SpriteSheetFramesAreSeparatedByClearPixels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string path = std::string(EXAMPLES_DIR) + "/examples/Res/sprites.png";
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
  image.format = PNG_FORMAT_RGBA;
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
  ASSERT_EQ(int(image.width), SHEET_WIDTH);
  ASSERT_EQ(int(image.height), SHEET_HEIGHT);

  std::vector<SheetFrame> frames = {SHEET_ARROW, SHEET_STAR};
  for (int f = 0; f < SHEET_BALL_FRAMES; f++) frames.push_back(SheetBall(f));
  for (int f = 0; f < SHEET_SPARK_FRAMES; f++) frames.push_back(SheetSpark(f));
  std::vector<int> inked(frames.size(), 0);
  int strays = 0;
  for (int y = 0; y < SHEET_HEIGHT; y++) {
    for (int x = 0; x < SHEET_WIDTH; x++) {
      const int alpha = rgba[(size_t(y) * SHEET_WIDTH + x) * 4 + 3];
      int owner = -1;
      for (size_t i = 0; i < frames.size(); i++) {
        const SheetFrame& f = frames[i];
        if (x >= f.x && x < f.x + f.width && y >= f.y && y < f.y + f.height) owner = int(i);
      }
      if (owner < 0) {
        strays += alpha != 0;
      } else {
        inked[size_t(owner)] += alpha != 0;
      }
    }
  }
  EXPECT_EQ(strays, 0) << "pixels between the frames";
  for (size_t i = 0; i < frames.size(); i++) EXPECT_GT(inked[i], 20) << "frame " << i << " is drawn";
}

TEST_F(ExampleRun, SpritesFlipTintAndAnimate) {
  const Picture p = RunAndShoot("example_sprites", 30, 20);
  const Rgb green{80, 200, 120}, ballOrange{250, 120, 60};
  // Five balls in the top row.
  for (int i = 0; i < 5; i++) {
    const int x = 56 + i * 92;
    EXPECT_GT(p.Count(x - 16, 40, x + 16, 72, ballOrange, 40), 150) << "ball " << i;
  }
  // The plain arrow's head points right, the flipped one's left.
  EXPECT_TRUE(Picture::Near(p.At(84 + 8, 128 + 5), green));
  EXPECT_FALSE(Picture::Near(p.At(84 - 8, 128 + 5), green));
  EXPECT_TRUE(Picture::Near(p.At(188 - 8, 128 + 5), green));
  EXPECT_FALSE(Picture::Near(p.At(188 + 8, 128 + 5), green));
  // The white star tinted red (0x4040FF in red-low order), then green.
  EXPECT_GT(p.Count(132, 184, 164, 216, Rgb{255, 64, 64}, 30), 80);
  EXPECT_GT(p.Count(224, 184, 256, 216, Rgb{64, 255, 64}, 60), 60);
}

TEST_F(ExampleRun, TextDrawsBothFontsAndFillsTheGlyphCache) {
  const Picture p = RunAndShoot("example_text", 6, 4);
  const Rgb white{255, 255, 255}, heading{0xFF, 0xD0, 0x60};
  EXPECT_GT(p.Count(248, 60, 480, 170, white, 40), 400) << "Chinese body text";
  EXPECT_GT(p.Count(244, 28, 480, 58, heading, 40), 150) << "24-pixel heading";
  EXPECT_GT(p.Count(248, 166, 480, 186, Rgb{0xC0, 0xFF, 0x80}, 40), 100) << "prepared line";
  EXPECT_GT(p.Count(248, 198, 312, 262, white, 40), 150) << "glyphs in the cache texture";
  EXPECT_GT(p.Count(120, 26, 240, 46, white, 40), 80) << "ALIGN_LEFT starts at the guide";
  EXPECT_EQ(p.Count(0, 26, 118, 40, white, 40), 0) << "nothing left-aligned left of the guide";
}

// The tune plays, and X pauses it: the captured sound falls silent.
TEST_F(ExampleRun, MusicPlaysAndPausesOnCross) {
  const std::string wav = (mFolder / "music.wav").string();
  const std::string replay = Replay(150, [](int f) { return f == 90 ? CROSS : 0u; });
  const Picture p = RunAndShoot("example_music", 150, 140, {"--replay", replay, "--audio-out", wav});

  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u + 44100 * 4);
  const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + 44);
  const size_t frames = (bytes.size() - 44) / 4;
  auto rms = [&](double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(from * 44100); i < size_t(to * 44100) && i < frames; i++, n++) {
      sum += double(samples[2 * i]) * samples[2 * i] + double(samples[2 * i + 1]) * samples[2 * i + 1];
    }
    return n ? std::sqrt(sum / (2 * n)) : 0.0;
  };
  EXPECT_GT(rms(0.2, 1.4), 500) << "the tune plays";
  EXPECT_LT(rms(1.7, 2.4), 5) << "paused after X at 1.5 s";
  // The screen says so.
  EXPECT_EQ(p.Count(30, 100, 450, 122, Rgb{255, 255, 255}, 60), 0) << "no beat light lit while paused";
}

TEST_F(ExampleRun, ZipReadsTheEncipheredArchive) {
  const Picture p = RunAndShoot("example_zip", 6, 4);
  const Rgb good{0x50, 0xD0, 0x50};
  for (int line = 0; line < 5; line++) {
    EXPECT_TRUE(Picture::Near(p.At(214, 36 + 7 + 20 * line), good)) << "check " << line;
  }
  // The picture from the archive: its golden key.
  EXPECT_GT(p.Count(10, 40, 190, 220, Rgb{240, 200, 60}, 40), 300);
}

TEST_F(ExampleRun, ScreenshotKeySavesThePngAndShowsItBack) {
  const std::string replay = Replay(40, [](int f) { return f == 10 ? CROSS : f == 20 ? SELECT : 0u; });
  const Picture p = RunAndShoot("example_screenshot", 40, 36, {"--replay", replay});
  const std::string log = ReadText(mFolder / "example_screenshot.log");
  for (const char* name : {"shot-0001.png", "shot-0002.png"}) {
    const fs::path path = mFolder / "screenshots" / name;
    Picture shot;
    ASSERT_TRUE(ReadPicture(path.string(), &shot)) << name;
    EXPECT_EQ(shot.width, 480);
    EXPECT_EQ(shot.height, 272);
    EXPECT_NE(log.find("screenshot: saved " + path.string() + "\n"), std::string::npos) << log;
  }
  EXPECT_FALSE(fs::exists(mFolder / "screenshots" / "shot-0003.png"));
  // The thumbnail of the last shot, framed in white, bottom right.
  EXPECT_TRUE(Picture::Near(p.At(302, 150), Rgb{255, 255, 255}, 8)) << p.At(302, 150);
}

// SELECT in every example saves as the desktop's screenshot key (F12) does:
// the next free screenshots/shot-NNNN.png in the folder for saves, one line
// naming it; a shot already there is kept, and a shot that cannot be written
// (a file stands where its folder goes) gives one line with its name and why.
TEST_F(ExampleRun, SelectSavesLikeTheScreenshotKey) {
  struct Case {
    const char* example;
    bool oldShot;         // screenshots/shot-0001.png is there before the run
    bool blockedFolder;   // a plain file stands where the screenshots folder goes
    const char* shot;     // the shot the run names
    bool saved;
  } cases[] = {
      {"example_primitives", false, false, "shot-0001.png", true},
      {"example_sprites", true, false, "shot-0002.png", true},
      {"example_text", false, true, "shot-0001.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.example);
    const fs::path shots = mFolder / "screenshots";
    std::error_code ignored;
    fs::remove_all(shots, ignored);
    if (c.oldShot) {
      fs::create_directory(shots);
      std::ofstream(shots / "shot-0001.png") << "an older shot";
    }
    if (c.blockedFolder) std::ofstream(shots) << "not a folder";

    const std::string replay = Replay(12, [](int f) { return f == 4 ? SELECT : 0u; });
    EXPECT_EQ(Run(c.example, {"--frames", "12", "--replay", replay}), 0);
    const std::string log = ReadText(mFolder / (std::string(c.example) + ".log"));
    const std::string path = (shots / c.shot).string();
    const std::string line = c.saved ? "screenshot: saved " + path + "\n"
                                     : "screenshot: cannot make the folder " + shots.string() + ": ";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("screenshot:"), log.rfind("screenshot:")) << "one line: " << log;
    if (c.saved) {
      Picture shot;
      EXPECT_TRUE(ReadPicture(path, &shot));
    }
    if (c.oldShot) {
      EXPECT_EQ(ReadText(shots / "shot-0001.png"), "an older shot");
    }
  }
}

// The crate in the middle of the sky, in its start pose (X stops the spin on
// the first frame), with the small crate beside it on the right.
TEST_F(ExampleRun, CubeDrawsTheTexturedCrate) {
  const std::string replay = Replay(10, [](int f) { return f == 0 ? CROSS : 0u; });
  const Picture p = RunAndShoot("example_cube", 10, 8, {"--replay", replay});
  const Rgb sky{0x18, 0x28, 0x40};
  for (const auto& corner : {std::pair<int, int>{4, 24}, {475, 24}, {4, 230}, {475, 230}}) {
    EXPECT_TRUE(Picture::Near(p.At(corner.first, corner.second), sky, 4)) << p.At(corner.first, corner.second);
  }
  // Wood: red over green over blue, and nothing of the sky, across the big crate.
  auto wood = [](Rgb c) { return c.r > 80 && c.r > c.g && c.g > c.b && c.b < 90; };
  int woodPixels = 0;
  for (int y = 100; y < 190; y++) {
    for (int x = 195; x < 285; x++) woodPixels += wood(p.At(x, y));
  }
  EXPECT_GT(woodPixels, 90 * 90 * 9 / 10);
  int smallCrate = 0;
  for (int y = 115; y < 145; y++) {
    for (int x = 302; x < 325; x++) smallCrate += wood(p.At(x, y));
  }
  EXPECT_GT(smallCrate, 100);
}

}  // namespace
