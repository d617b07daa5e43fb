// --watch: objects made from resource files are reloaded in place when their
// file changes, keep their old contents when the new file cannot be loaded,
// and are forgotten when deleted. Each file is rewritten with a modification
// time a second later, so the change shows whatever the file system's clock
// granularity.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/files/KFileSystem.h"
#include "engine/files/KResourceWatch.h"
#include "engine/graphics/KRenderer.h"
#include "engine/graphics/vram.h"
#include "engine/sound/wav_sample.h"
#include "engine/text/KBitmapFont.h"
#include "platform/host/host_control.h"
#include "tests/images/image_fixtures.h"
#include "tests/sound/sound_fixtures.h"

namespace {

Bytes Png(int width, int height, uint32_t rgba) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    for (int shift = 0; shift < 32; shift += 8) pixels.push_back(static_cast<uint8_t>(rgba >> shift));
  }
  return EncodeRgbaPng(width, height, pixels.data());
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

WavSpec Wav(int bytes) {
  WavSpec spec;
  spec.data.assign(static_cast<size_t>(bytes), 0x11);
  return spec;
}

class ResourceWatchTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    KRenderer::Destroy();
    VramResetForTests();
    mRenderer = KRenderer::GetInstance();
    HostSetWatchResources(true);
  }
  void TearDown() override {
    HostSetWatchResources(false);
    KRenderer::Destroy();
    VramResetForTests();
    SoundSystemTest::TearDown();
  }
  // Rewrites a resource as an editor would save it: new bytes, a newer time.
  void Edit(const std::string& name, const Bytes& bytes) {
    mResources.Write(name, bytes);
    const std::string path = mResources.Root() + name;
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    mSeconds = std::max<long>(mSeconds, info.st_mtim.tv_sec) + 1;
    const timespec times[2] = {{mSeconds, 0}, {mSeconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  KRenderer* mRenderer = nullptr;
  long mSeconds = 0;
};

TEST_F(ResourceWatchTest, APictureIsReloadedIntoTheSameTexture) {
  mResources.Write("pic.png", Png(4, 4, 0xFF0000FF));
  KTexture* texture = mRenderer->LoadTexture("pic.png", TEXTURE_MAIN_MEMORY);
  ASSERT_NE(texture, nullptr);
  const int firstId = texture->mTexId;

  KResourceWatch::ReloadChanged();  // nothing changed
  EXPECT_EQ(texture->mTexId, firstId);

  Edit("pic.png", Png(8, 2, 0xFF00FF00));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(texture->mWidth, 8);
  EXPECT_EQ(texture->mHeight, 2);
  EXPECT_NE(texture->mTexId, firstId);  // sent to the graphics processor again
  EXPECT_EQ(texture->mBits[0], 0xFF00FF00u);
  const int secondId = texture->mTexId;

  // A file that cannot be loaded leaves the texture as it was...
  Edit("pic.png", Text("not a picture"));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(texture->mWidth, 8);
  EXPECT_EQ(texture->mTexId, secondId);
  EXPECT_EQ(texture->mBits[0], 0xFF00FF00u);
  // ...and a good one later is taken.
  Edit("pic.png", Png(2, 2, 0xFFFF0000));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(texture->mWidth, 2);
  EXPECT_EQ(texture->mBits[0], 0xFFFF0000u);

  // A deleted texture is forgotten.
  delete texture;
  Edit("pic.png", Png(4, 4, 0xFF0000FF));
  KResourceWatch::ReloadChanged();
}

TEST_F(ResourceWatchTest, ASoundIsReloadedIntoTheSameSample) {
  KSample* sample = LoadWav("beep.wav", Wav(1000));
  ASSERT_EQ(sample->mData->frames, 250u);
  ASSERT_GE(mSound->PlaySample(sample), 0);

  Edit("beep.wav", BuildWav(Wav(2000)));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(sample->mData->frames, 500u);
  EXPECT_GE(mSound->PlaySample(sample), 0);

  Edit("beep.wav", Text("RIFF but nothing else"));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(sample->mData->frames, 500u);
  delete sample;
  Edit("beep.wav", BuildWav(Wav(400)));
  KResourceWatch::ReloadChanged();
}

TEST_F(ResourceWatchTest, AFontTakesItsNewGlyphsAndKeepsItsSettings) {
  mResources.Write("f.png", Png(8, 8, 0xFFFFFFFF));
  mResources.Write("f.fnt", Text("[HGEFONT]\nBitmap=f.png\nChar=41,0,0,2,3,0,0\n"));
  KBitmapFont font("f.fnt");
  font.SetColor(0xFF0000FF);
  ASSERT_NE(font.GetGlyph('A'), nullptr);
  ASSERT_EQ(font.GetGlyph('B'), nullptr);

  Edit("f.fnt", Text("[HGEFONT]\nBitmap=f.png\nChar=42,0,0,4,5,0,0\n"));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(font.GetGlyph('A'), nullptr);
  ASSERT_NE(font.GetGlyph('B'), nullptr);
  EXPECT_EQ(font.GetGlyph('B')->mColor[0], 0xFF0000FFu);
  EXPECT_EQ(font.GetHeight(), 5.0f);

  // The font's picture is watched on its own: the glyphs keep their texture.
  const KTexture* picture = font.GetTexture();
  Edit("f.png", Png(16, 8, 0xFFFFFFFF));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(font.GetTexture(), picture);
  EXPECT_EQ(picture->mWidth, 16);

  // A description without glyphs keeps the old font.
  Edit("f.fnt", Text("[HGEFONT]\n"));
  KResourceWatch::ReloadChanged();
  EXPECT_NE(font.GetGlyph('B'), nullptr);
}

TEST_F(ResourceWatchTest, NothingIsWatchedWithoutWatchOn) {
  HostSetWatchResources(false);
  mResources.Write("pic.png", Png(4, 4, 0xFF0000FF));
  KTexture* texture = mRenderer->LoadTexture("pic.png", TEXTURE_MAIN_MEMORY);
  ASSERT_NE(texture, nullptr);
  HostSetWatchResources(true);
  Edit("pic.png", Png(8, 8, 0xFF00FF00));
  KResourceWatch::ReloadChanged();
  EXPECT_EQ(texture->mWidth, 4);
  delete texture;
}

}  // namespace
