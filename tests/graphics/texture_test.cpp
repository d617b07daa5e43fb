// Textures: power-of-two sizes, the swizzled layout, and where CreateTexture
// puts a buffer and how deleting a texture gives it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/KRenderer.h"
#include "engine/graphics/KTexture.h"
#include "engine/graphics/vram.h"
#include "platform/ge.h"
#include "platform/heap.h"

#include "graphics_test_support.h"

namespace {

TEST(NextPowerOfTwo, Table) {
  const struct {
    int n, expected;
  } cases[] = {
      {0, 1},    {1, 1},     {2, 2},     {3, 4},       {64, 64},         {65, 128},       {272, 512},
      {480, 512}, {512, 512}, {513, 1024}, {-1, 1},    {-70000, 1},      {1 << 30, 1 << 30}, {(1 << 30) + 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << "n = " << c.n;
}

TEST(Swizzle, PixelOfTwentyByTenTextureLandsAtHandWorkedOffset) {
  // 20 x 10 pixels -> a 32 x 16 buffer, rows of 128 bytes. Pixel (5, 9) is
  // byte column 20 of row 9: 4 + (1 * 8 + 1) * 128 + 1 * 16 = 1172.
  std::vector<uint8_t> buffer(32 * 16 * 4, 0);
  SetSwizzledPixel(buffer.data(), 0x44332211u, 20, 9, 128);
  const uint8_t expected[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(std::memcmp(buffer.data() + 1172, expected, 4), 0);
  size_t nonZero = 0;
  for (uint8_t b : buffer) nonZero += b != 0;
  EXPECT_EQ(nonZero, 4u);
}

TEST(Swizzle, BlocksOfFourPixelsByEightRows) {
  // An 8 x 16 image of pixels numbered y * 8 + x: two blocks per block row,
  // two block rows. Words 0-31 are block (0, 0), 32-63 block (1, 0), ...
  const int width = 8, height = 16;
  std::vector<uint32_t> plain(width * height), swizzled(width * height, 0xDEADBEEFu);
  for (int i = 0; i < width * height; ++i) plain[i] = static_cast<uint32_t>(i);
  SwizzleTexture(swizzled.data(), plain.data(), width * 4, height);
  const struct {
    int x, y, word;
  } cases[] = {
      {0, 0, 0}, {3, 0, 3}, {0, 1, 4}, {3, 7, 31}, {4, 0, 32}, {7, 7, 63}, {0, 8, 64}, {3, 8, 67}, {4, 9, 100}, {7, 15, 127},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(swizzled[c.word], static_cast<uint32_t>(c.y * width + c.x)) << c.x << "," << c.y;
  }
}

TEST(Swizzle, OnlyWholeBlocksMove) {
  const struct {
    const char* name;
    unsigned rowBytes, height;
  } cases[] = {
      {"four rows: no whole band", 32, 4},
      {"two pixels wide: no whole block column", 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> plain(c.rowBytes * c.height, 0x11), swizzled(c.rowBytes * c.height, 0xAB);
    SwizzleTexture(swizzled.data(), plain.data(), c.rowBytes, c.height);
    for (uint8_t b : swizzled) ASSERT_EQ(b, 0xAB);
  }
}

TEST(Swizzle, UpdatePixelsWritesWhatSwizzleTextureWrites) {
  // The same 32 x 16 picture, once through plain rows and SwizzleTexture and
  // once written by UpdatePixels in two rectangles, must match word for word.
  const int width = 32, height = 16;
  std::vector<uint32_t> plain(width * height);
  for (int i = 0; i < width * height; ++i) plain[i] = 0x01000000u * (i % 251) + static_cast<uint32_t>(i);
  std::vector<uint32_t> expected(width * height);
  SwizzleTexture(expected.data(), plain.data(), width * 4, height);

  KTexture texture;
  texture.mWidth = texture.mTexWidth = width;
  texture.mHeight = texture.mTexHeight = height;
  texture.mBits = static_cast<PixelColor*>(HeapAlignedAlloc(16, width * height * 4));
  ASSERT_NE(texture.mBits, nullptr);
  std::memset(texture.mBits, 0, width * height * 4);

  // Left 13 columns, then the other 19: the split crosses a block.
  std::vector<uint32_t> left, right;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) (x < 13 ? left : right).push_back(plain[y * width + x]);
  }
  texture.UpdatePixels(0, 0, 13, height, left.data());
  texture.UpdatePixels(13, 0, width - 13, height, right.data());
  EXPECT_EQ(std::memcmp(texture.mBits, expected.data(), width * height * 4), 0);
}

TEST(Swizzle, UpdatePixelsAtAnOffsetTouchesOnlyItsRectangle) {
  KTexture texture;
  texture.mWidth = 20;
  texture.mHeight = 10;
  texture.mTexWidth = 32;
  texture.mTexHeight = 16;
  texture.mBits = static_cast<PixelColor*>(HeapAlignedAlloc(16, 32 * 16 * 4));
  ASSERT_NE(texture.mBits, nullptr);
  std::memset(texture.mBits, 0, 32 * 16 * 4);
  const PixelColor pixels[4] = {1, 2, 3, 4};  // (5, 9), (6, 9), (5, 10), (6, 10)
  texture.UpdatePixels(5, 9, 2, 2, pixels);
  // Byte offsets worked out by hand: 1172, 1176, 1172 + 16, 1176 + 16.
  const struct {
    int byteOffset;
    PixelColor value;
  } cases[] = {{1172, 1}, {1176, 2}, {1188, 3}, {1192, 4}};
  for (const auto& c : cases) EXPECT_EQ(texture.mBits[c.byteOffset / 4], c.value) << c.byteOffset;
  int nonZero = 0;
  for (int i = 0; i < 32 * 16; ++i) nonZero += texture.mBits[i] != 0;
  EXPECT_EQ(nonZero, 4);
}

class CreateTextureTest : public RendererTest {};

bool InVideoMemory(const void* p) {
  const auto* base = static_cast<const uint8_t*>(sceGeEdramGetAddr());
  const auto* q = static_cast<const uint8_t*>(p);
  return q >= base && q < base + sceGeEdramGetSize();
}

bool AllZero(const KTexture* t) {
  const size_t words = size_t(t->mTexWidth) * t->mTexHeight;
  for (size_t i = 0; i < words; ++i) {
    if (t->mBits[i] != 0) return false;
  }
  return true;
}

TEST_F(CreateTextureTest, RendererTakesTheFirstOneAndAQuarterMegabytes) {
  EXPECT_EQ(mRenderer->mVideoMemoryOffset, 0x110000);
  EXPECT_EQ(VramFreeBytes(), 0x200000u - 0x110000u);
}

TEST_F(CreateTextureTest, FullScreenTextureFallsBackToMainMemory) {
  // 480 x 272 needs a 512 x 512 buffer (1 MiB); only 960 KiB of video memory
  // is left after the frame buffers.
  KTexture* t = mRenderer->CreateTexture(480, 272, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->mWidth, 480);
  EXPECT_EQ(t->mHeight, 272);
  EXPECT_EQ(t->mTexWidth, 512);
  EXPECT_EQ(t->mTexHeight, 512);
  EXPECT_FALSE(t->mInVideoRam);
  EXPECT_FALSE(InVideoMemory(t->mBits));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t->mBits) % 16, 0u);
  EXPECT_TRUE(AllZero(t));
  EXPECT_EQ(VramFreeBytes(), 0x200000u - 0x110000u);
  delete t;
}

TEST_F(CreateTextureTest, VideoMemoryTextureGivesItsBlocksBack) {
  const unsigned before = VramFreeBytes();
  KTexture* t = mRenderer->CreateTexture(50, 60, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->mInVideoRam);
  EXPECT_TRUE(InVideoMemory(t->mBits));
  // The first texture lands right after the frame buffers.
  EXPECT_EQ(static_cast<uint8_t*>(static_cast<void*>(t->mBits)) - static_cast<uint8_t*>(sceGeEdramGetAddr()),
            0x110000);
  EXPECT_EQ(VramFreeBytes(), before - 64 * 64 * 4);
  EXPECT_TRUE(AllZero(t));
  delete t;
  EXPECT_EQ(VramFreeBytes(), before);
}

TEST_F(CreateTextureTest, MainMemoryTextureGivesItsHeapBlockBack) {
  const size_t before = HeapBytesInUse();
  KTexture* t = mRenderer->CreateTexture(100, 3, TEXTURE_MAIN_MEMORY);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->mInVideoRam);
  EXPECT_EQ(t->mTexWidth, 128);
  EXPECT_EQ(t->mTexHeight, 4);
  EXPECT_GE(HeapBytesInUse(), before + 128 * 4 * 4);
  EXPECT_TRUE(AllZero(t));
  delete t;
  EXPECT_EQ(HeapBytesInUse(), before);
}

TEST_F(CreateTextureTest, TexturesWithoutWholeSwizzleBlocksAreWrittenAsPlainRows) {
  // Under 4 pixels wide or 8 rows high a buffer holds no whole block; the
  // processor reads it as plain rows, so UpdatePixels writes plain rows. The
  // last pixel's byte offset is worked out by hand for each layout.
  const struct {
    int width, height, lastByte;
  } cases[] = {
      {1, 1, 0},
      {2, 2, 3 * 4},                     // plain: pixel 3
      {3, 5, (8 * 4 - 1) * 4},           // 4 x 8 buffer: swizzled, (3, 7) = 12 + 7 * 16
      {16, 2, (2 * 16 - 1) * 4},         // plain
      {2, 16, (16 * 2 - 1) * 4},         // plain
      {8, 8, 12 + 128 + 7 * 16},         // swizzled: (7, 7) in the second block
  };
  for (int placement : {TEXTURE_MAIN_MEMORY, TEXTURE_VIDEO_MEMORY}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " placement " +
                   std::to_string(placement));
      KTexture* t = mRenderer->CreateTexture(c.width, c.height, placement);
      ASSERT_NE(t, nullptr);
      std::vector<PixelColor> pixels(size_t(t->mTexWidth) * t->mTexHeight);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xA0000000u + PixelColor(i);
      t->UpdatePixels(0, 0, t->mTexWidth, t->mTexHeight, pixels.data());
      EXPECT_EQ(t->mBits[c.lastByte / 4], pixels.back());
      delete t;
    }
  }
}

TEST_F(CreateTextureTest, IdsAreFreshAndNeverReused) {
  KTexture* a = mRenderer->CreateTexture(8, 8, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(a, nullptr);
  const int first = a->mTexId;
  void* address = a->mBits;
  delete a;
  // Same size again: same address, but a new id, so the renderer's texture
  // cache cannot take it for the old one.
  KTexture* b = mRenderer->CreateTexture(8, 8, TEXTURE_VIDEO_MEMORY);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<void*>(b->mBits), address);
  EXPECT_EQ(b->mTexId, first + 1);
  EXPECT_EQ(mRenderer->mNextTextureId, first + 2);
  delete b;
}

TEST_F(CreateTextureTest, NoMemoryAnywhereGivesNullAndTakesNoId) {
  const int nextId = mRenderer->mNextTextureId;
  const struct {
    const char* name;
    int width, height, placement;
  } cases[] = {
      {"4 GiB asked of video memory", 1 << 15, 1 << 15, TEXTURE_VIDEO_MEMORY},
      {"64 MiB asked of main memory", 4096, 4096, TEXTURE_MAIN_MEMORY},
      {"no power of two that large", (1 << 30) + 1, 1, TEXTURE_MAIN_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t heapBefore = HeapBytesInUse();
    const unsigned vramBefore = VramFreeBytes();
    KTexture* t = mRenderer->CreateTexture(c.width, c.height, c.placement);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(HeapBytesInUse(), heapBefore);
    EXPECT_EQ(VramFreeBytes(), vramBefore);
    EXPECT_EQ(mRenderer->mNextTextureId, nextId);
    delete t;
  }
}

}  // namespace
