// Screenshots: every display pixel format converted to RGB, only the visible
// 480 columns written, the renderer's own frame captured, and write failures
// turned into a failed screenshot without a partial file.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>

#include "graphics_test_support.h"
#include "platform/ge.h"

namespace {

bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

class ScreenShotTest : public RendererTest {
 protected:
  void TearDown() override {
    std::remove(mFile.c_str());
    RendererTest::TearDown();
  }
  std::string mFile = ::testing::UnitTest::GetInstance()->current_test_info()->name() + std::string(".png");
};

// A display frame of the given format in video memory past the frame buffers.
struct FormatCase {
  const char* name;
  int format;
  std::vector<uint32_t> pixels;             // raw pixel values, in bits of the format
  std::vector<std::array<uint8_t, 3>> rgb;  // what each becomes
};

TEST_F(ScreenShotTest, EveryPixelFormatConverts) {
  const FormatCase cases[] = {
      {"565",
       PSP_DISPLAY_PIXEL_FORMAT_565,
       {0xF800, 0x001F, 0x07E0, 0xFFFF, 0x0821},
       {{{0, 0, 248}}, {{248, 0, 0}}, {{0, 252, 0}}, {{248, 252, 248}}, {{8, 4, 8}}}},
      {"5551",
       PSP_DISPLAY_PIXEL_FORMAT_5551,
       {0x7C00, 0x03E0, 0x001F, 0x8000, 0xFFFF},
       {{{0, 0, 248}}, {{0, 248, 0}}, {{248, 0, 0}}, {{0, 0, 0}}, {{248, 248, 248}}}},
      {"4444",
       PSP_DISPLAY_PIXEL_FORMAT_4444,
       {0x0F00, 0x00F0, 0x000F, 0xF000, 0x1234},
       {{{0, 0, 240}}, {{0, 240, 0}}, {{240, 0, 0}}, {{0, 0, 0}}, {{0x40, 0x30, 0x20}}}},
      {"8888",
       PSP_DISPLAY_PIXEL_FORMAT_8888,
       {0xFF0000FF, 0x00123456, 0x80FFFFFF, 0xFF000000, 0x0000FF00},
       {{{255, 0, 0}}, {{0x56, 0x34, 0x12}}, {{255, 255, 255}}, {{0, 0, 0}}, {{0, 255, 0}}}},
  };
  constexpr int stride = 512;
  auto* frame = static_cast<uint8_t*>(sceGeEdramGetAddr()) + 0x110000;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int bytes = c.format == PSP_DISPLAY_PIXEL_FORMAT_8888 ? 4 : 2;
    // Background: all bits set, also in the 32 hidden columns of each row.
    std::memset(frame, 0xFF, size_t(stride) * 272 * bytes);
    auto put = [&](int x, int y, uint32_t value) { std::memcpy(frame + (size_t(y) * stride + x) * bytes, &value, bytes); };
    // Sample i at (40 i + 3, 30 i + 1); the last one also at the far corner.
    for (size_t i = 0; i < c.pixels.size(); ++i) put(int(40 * i + 3), int(30 * i + 1), c.pixels[i]);
    put(479, 271, c.pixels.back());
    sceDisplaySetFrameBuf(frame, stride, c.format, PSP_DISPLAY_SETBUF_IMMEDIATE);

    ASSERT_EQ(mRenderer->ScreenShot(mFile.c_str()), 0);
    const DecodedPng png = ReadPngFile(mFile);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, 480u);
    EXPECT_EQ(png.height, 272u);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.bitDepth, 8);
    for (size_t i = 0; i < c.pixels.size(); ++i) {
      const uint8_t* p = png.At(int(40 * i + 3), int(30 * i + 1));
      EXPECT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), c.rgb[i]) << "sample " << i;
    }
    const uint8_t* corner = png.At(479, 271);
    EXPECT_EQ((std::array<uint8_t, 3>{corner[0], corner[1], corner[2]}), c.rgb.back());
  }
}

TEST_F(ScreenShotTest, ClearedRedFrameIsRed) {
  mRenderer->BeginScene();
  mRenderer->ClearScreen(0xFF0000FF);
  mRenderer->EndScene();
  ASSERT_EQ(mRenderer->ScreenShot(mFile.c_str()), 0);
  const DecodedPng png = ReadPngFile(mFile);
  ASSERT_TRUE(png.ok);
  ASSERT_EQ(png.width, 480u);
  ASSERT_EQ(png.height, 272u);
  size_t wrong = 0;
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) {
      const uint8_t* p = png.At(x, y);
      wrong += !(p[0] == 255 && p[1] == 0 && p[2] == 0);
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(ScreenShotTest, CapturesTheShownFrameNotTheOneBeingDrawn) {
  // After two frames the green one is the next draw buffer and the blue one
  // is shown.
  mRenderer->BeginScene();
  mRenderer->ClearScreen(0xFF00FF00);
  mRenderer->EndScene();
  mRenderer->BeginScene();
  mRenderer->ClearScreen(0xFFFF0000);
  mRenderer->EndScene();
  ASSERT_EQ(mRenderer->ScreenShot(mFile.c_str()), 0);
  const DecodedPng png = ReadPngFile(mFile);
  ASSERT_TRUE(png.ok);
  const uint8_t* p = png.At(240, 136);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0);
  EXPECT_EQ(p[2], 255);
}

TEST_F(ScreenShotTest, FileThatCannotBeMadeFails) {
  EXPECT_EQ(mRenderer->ScreenShot("no-such-folder/shot.png"), 0);
  EXPECT_FALSE(FileExists("no-such-folder/shot.png"));
}

TEST_F(ScreenShotTest, FullDeviceFailsWithoutEndingTheProgram) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Whether libpng's own write or the final close meets the error depends on
  // buffering; either way the shot fails and the program goes on.
  const int result = mRenderer->ScreenShot("/dev/full");
  EXPECT_TRUE(result == 0 || result == EOF) << result;
  // The device is not a file of ours: it stays.
  EXPECT_TRUE(FileExists("/dev/full"));
  EXPECT_EQ(mRenderer->ScreenShot(mFile.c_str()), 0);
  EXPECT_TRUE(ReadPngFile(mFile).ok);
}

TEST_F(ScreenShotTest, RunningOutOfSpaceRemovesThePartialFile) {
  // A file size limit stands in for a full disk: writes past it fail with
  // EFBIG once SIGXFSZ is ignored.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit limited = saved;
  limited.rlim_cur = 300;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  // Noise in the shown frame does not compress, so libpng's own writes run
  // into the limit (not just the final flush).
  mRenderer->BeginScene();
  mRenderer->EndScene();
  ShownFrame frame = ShownFrame::Get();
  ASSERT_NE(frame.pixels, nullptr);
  uint32_t noise = 12345;
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) {
      noise = noise * 1664525u + 1013904223u;
      const_cast<uint32_t*>(frame.pixels)[y * frame.stride + x] = noise;
    }
  }
  const int result = mRenderer->ScreenShot(mFile.c_str());

  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(FileExists(mFile));

  // And the next screenshot works.
  EXPECT_EQ(mRenderer->ScreenShot(mFile.c_str()), 0);
  EXPECT_TRUE(ReadPngFile(mFile).ok);
}

}  // namespace
