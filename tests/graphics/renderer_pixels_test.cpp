// Pixels the renderer's quads put on screen: texels reproduced one to one,
// texture functions and blending against values worked out by hand, strips
// that meet without gaps or double-blended seams, clipping, and textures
// changed within a frame.
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "graphics_test_support.h"
#include "platform/common/ge/ge_host.h"
#include "platform/gu.h"

namespace {

constexpr PixelColor BACKGROUND = 0xFF402010;  // r 0x10, g 0x20, b 0x40

PixelColor Rgba(int r, int g, int b, int a) {
  return PixelColor(r) | PixelColor(g) << 8 | PixelColor(b) << 16 | PixelColor(a) << 24;
}
int R(PixelColor c) { return c & 0xFF; }
int G(PixelColor c) { return (c >> 8) & 0xFF; }
int B(PixelColor c) { return (c >> 16) & 0xFF; }

// Distinct opaque texels, so that any misplaced texel shows.
PixelColor Texel(int x, int y) { return 0xFF000000u | ((x * 37 + y * 101) * 2654435761u >> 8 & 0xFFFFFF); }

class RendererPixelsTest : public RendererTest {
 protected:
  void TearDown() override {
    for (KTexture* t : mTextures) delete t;
    RendererTest::TearDown();
  }

  // A texture whose whole buffer holds fill(x, y).
  template <class Fill>
  KTexture* MakeTexture(int width, int height, Fill fill) {
    KTexture* t = mRenderer->CreateTexture(width, height, TEXTURE_VIDEO_MEMORY);
    EXPECT_NE(t, nullptr);
    std::vector<PixelColor> pixels;
    for (int y = 0; y < t->mTexHeight; ++y) {
      for (int x = 0; x < t->mTexWidth; ++x) pixels.push_back(fill(x, y));
    }
    t->UpdatePixels(0, 0, t->mTexWidth, t->mTexHeight, pixels.data());
    mTextures.push_back(t);
    return t;
  }

  // Opens a frame cleared to the background.
  void Begin(bool bilinear) {
    mRenderer->EnableTextureFilter(bilinear);
    mRenderer->BeginScene();
    mRenderer->ClearScreen(BACKGROUND);
  }
  ShownFrame End() {
    mRenderer->EndScene();
    return ShownFrame::Get();
  }

  std::vector<KTexture*> mTextures;
};

struct TexelCase {
  const char* name;
  int texWidth, texHeight;
  float mX, mY, width, height;
  bool hFlip, vFlip;
  int x, y;
};

TEST_F(RendererPixelsTest, UnturnedQuadAtWholePixelsReproducesItsTexels) {
  const TexelCase cases[] = {
      {"whole small texture", 16, 8, 0, 0, 16, 8, false, false, 37, 21},
      {"100 texels wide: across a strip boundary", 128, 4, 0, 0, 100, 4, false, false, 5, 200},
      {"130 texels wide: three strips", 256, 2, 0, 0, 130, 2, false, false, 300, 3},
      {"a sub-rectangle", 32, 16, 3, 2, 9, 5, false, false, 400, 260},
      {"at the origin", 16, 8, 0, 0, 16, 8, false, false, 0, 0},
      {"flipped left to right across strips", 128, 4, 0, 0, 100, 4, true, false, 60, 100},
      {"flipped top to bottom", 16, 8, 2, 1, 12, 6, false, true, 200, 40},
      {"flipped both ways", 16, 8, 0, 0, 16, 8, true, true, 250, 150},
  };
  for (const TexelCase& c : cases) {
    SCOPED_TRACE(c.name);
    KTexture* texture = MakeTexture(c.texWidth, c.texHeight, Texel);
    KQuad quad(texture, c.mX, c.mY, c.width, c.height);
    quad.mHFlipped = c.hFlip;
    quad.mVFlipped = c.vFlip;
    Begin(false);
    mRenderer->RenderQuad(&quad, float(c.x), float(c.y), 0, 1, 1);
    const ShownFrame frame = End();
    ASSERT_NE(frame.pixels, nullptr);

    int wrong = 0;
    const int w = int(c.width), h = int(c.height);
    for (int j = -1; j <= h; ++j) {
      for (int i = -1; i <= w; ++i) {
        const int sx = c.x + i, sy = c.y + j;
        if (sx < 0 || sy < 0 || sx >= 480 || sy >= 272) continue;
        PixelColor want = BACKGROUND;
        if (i >= 0 && j >= 0 && i < w && j < h) {
          want = Texel(int(c.mX) + (c.hFlip ? w - 1 - i : i), int(c.mY) + (c.vFlip ? h - 1 - j : j));
        }
        const PixelColor got = frame.At(sx, sy) | 0xFF000000u;
        if (got != want && wrong++ < 5) {
          ADD_FAILURE() << "pixel (" << sx << ", " << sy << "): got " << std::hex << got << " want " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

struct ShadeCase {
  const char* name;
  int texFunc;
  PixelColor texel, vertex;
  int src, dest;        // SetTexBlend
  PixelColor envColor;  // for the blend function
  int r, g, b;          // worked out by hand
};

TEST_F(RendererPixelsTest, TextureFunctionsAndBlendingMatchHandWorkedValues) {
  const PixelColor T = Rgba(200, 100, 40, 128);
  const PixelColor V = Rgba(128, 255, 64, 255);
  const ShadeCase cases[] = {
      // Source only (fixed factors one and zero): the texture function alone.
      // modulate: T x V / 255
      {"modulate", GU_TFX_MODULATE, T, V, BLEND_ONE, BLEND_ZERO, 0, 100, 100, 10},
      // decal: T x At + V x (1 - At), At = 128/255
      {"decal", GU_TFX_DECAL, T, V, BLEND_ONE, BLEND_ZERO, 0, 164, 177, 52},
      // blend: V x (1 - T) + env x T, env = (0, 0, 255)
      {"blend", GU_TFX_BLEND, T, V, BLEND_ONE, BLEND_ZERO, Rgba(0, 0, 255, 0), 28, 155, 94},
      {"replace", GU_TFX_REPLACE, T, V, BLEND_ONE, BLEND_ZERO, 0, 200, 100, 40},
      // add: T + V, saturated
      {"add", GU_TFX_ADD, T, V, BLEND_ONE, BLEND_ZERO, 0, 255, 255, 104},
      // Over the background (0x10, 0x20, 0x40) with source alpha.
      {"half alpha over the background", GU_TFX_MODULATE, Rgba(0, 0, 255, 128), 0xFFFFFFFF, GU_SRC_ALPHA,
       GU_ONE_MINUS_SRC_ALPHA, 0, 8, 16, 160},  // 0x10*127/255, 0x20*127/255, 0x40*127/255 + 128
      {"transparent texel leaves the background", GU_TFX_MODULATE, Rgba(255, 255, 255, 0), 0xFFFFFFFF,
       GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0x10, 0x20, 0x40},
      {"opaque texel replaces the background", GU_TFX_MODULATE, Rgba(1, 2, 3, 255), 0xFFFFFFFF, GU_SRC_ALPHA,
       GU_ONE_MINUS_SRC_ALPHA, 0, 1, 2, 3},
      {"vertex alpha fades an opaque texel", GU_TFX_MODULATE, Rgba(255, 255, 255, 255), Rgba(255, 255, 255, 64),
       GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 76, 88, 112},  // 255*64/255 + bg*191/255
      {"fixed one and one add to the background", GU_TFX_MODULATE, Rgba(100, 0, 250, 255), 0xFFFFFFFF, BLEND_ONE,
       BLEND_ONE, 0, 116, 32, 255},
  };
  for (const ShadeCase& c : cases) {
    SCOPED_TRACE(c.name);
    KTexture* texture = MakeTexture(8, 8, [&](int, int) { return c.texel; });
    KQuad quad(texture, 0, 0, 8, 8);
    quad.SetColor(c.vertex);
    quad.mBlend = c.texFunc;
    Begin(false);
    sceGuTexEnvColor(c.envColor);
    mRenderer->SetTexBlend(c.src, c.dest);
    mRenderer->RenderQuad(&quad, 50, 50, 0, 1, 1);
    const ShownFrame frame = End();
    ASSERT_NE(frame.pixels, nullptr);
    // The processor works in 8-bit products that may drop a fraction at
    // each step; two steps (texture function, then blend) lose up to 2.
    const PixelColor got = frame.At(53, 53);
    EXPECT_NEAR(R(got), c.r, 2);
    EXPECT_NEAR(G(got), c.g, 2);
    EXPECT_NEAR(B(got), c.b, 2);
  }
  mRenderer->SetTexBlend(GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA);
}

struct SeamCase {
  const char* name;
  float width;  // texels: 100 -> 2 strips, 200 -> 4 strips
  float x, y, scale, angle;
};

TEST_F(RendererPixelsTest, StripsMeetWithoutGapsOrDoubleBlendedSeams) {
  // A uniform half-transparent texture over a uniform background: every pixel
  // the quad covers must show the one single-blended colour. A gap between
  // strips shows the background inside the quad; a pixel drawn by two strips
  // shows a third colour.
  const SeamCase cases[] = {
      {"two strips at whole pixels", 100, 20, 20, 1, 0},
      {"four strips scaled by 1.37 from a fractional position", 200, 10.3f, 60.6f, 1.37f, 0},
      {"scaled by 0.61", 200, 300.25f, 30.75f, 0.61f, 0},
      {"turned by 30 degrees", 200, 140, 80, 1, 0.5235988f},
      {"turned by -100 degrees and scaled", 200, 240, 160, 0.8f, -1.745329f},
  };
  for (const SeamCase& c : cases) {
    SCOPED_TRACE(c.name);
    KTexture* texture = MakeTexture(256, 16, [](int, int) { return Rgba(250, 250, 250, 128); });
    KQuad quad(texture, 0, 0, c.width, 16);
    Begin(true);
    mRenderer->RenderQuad(&quad, c.x, c.y, c.angle, c.scale, c.scale);
    const ShownFrame frame = End();
    ASSERT_NE(frame.pixels, nullptr);

    // Pixel centres well inside the quad (1.5 pixels from every edge) must be
    // covered; every covered pixel must have the same colour.
    const float cs = std::cos(c.angle), sn = std::sin(c.angle);
    const float w = c.width * c.scale, h = 16 * c.scale;
    std::map<PixelColor, int> colours;
    int gaps = 0;
    for (int y = 0; y < 272; ++y) {
      for (int x = 0; x < 480; ++x) {
        const PixelColor p = frame.At(x, y) | 0xFF000000u;
        if (p != BACKGROUND) ++colours[p];
        // The centre in the quad's own frame.
        const float dx = x + 0.5f - c.x, dy = y + 0.5f - c.y;
        const float qx = cs * dx + sn * dy, qy = -sn * dx + cs * dy;
        if (qx > 1.5f && qx < w - 1.5f && qy > 1.5f && qy < h - 1.5f && p == BACKGROUND) ++gaps;
      }
    }
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(colours.size(), 1u);
    for (const auto& [colour, count] : colours) {
      EXPECT_NEAR(R(colour), (250 * 128 + 0x10 * 127) / 255, 1) << std::hex << colour << " x" << std::dec << count;
    }
  }
}

TEST_F(RendererPixelsTest, ClipKeepsDrawingInsideItsRectangle) {
  KTexture* texture = MakeTexture(256, 256, [](int, int) { return 0xFFFFFFFFu; });
  KQuad quad(texture, 0, 0, 200, 200);
  Begin(false);
  mRenderer->SetClip(100, 50, 40, 30);
  mRenderer->RenderQuad(&quad, 60, 20, 0, 1, 1);
  mRenderer->SetClip(0, 0, 480, 272);
  const ShownFrame frame = End();
  ASSERT_NE(frame.pixels, nullptr);
  int inside = 0, outside = 0;
  for (int y = 0; y < 272; ++y) {
    for (int x = 0; x < 480; ++x) {
      const bool white = (frame.At(x, y) & 0xFFFFFF) == 0xFFFFFF;
      const bool inClip = x >= 100 && x < 140 && y >= 50 && y < 80;
      inside += inClip && white;
      outside += !inClip && white;
    }
  }
  EXPECT_EQ(inside, 40 * 30);
  EXPECT_EQ(outside, 0);
}

TEST_F(RendererPixelsTest, AFrameLargerThanTheDisplayListIsDrawnWhole) {
  // 20000 quads of four strips need about 8 MiB of list, eight times what
  // the list holds. The last quad must still land.
  KTexture* texture = MakeTexture(256, 4, [](int x, int) { return x < 200 ? 0xFF0000FFu : 0xFF00FF00u; });
  KQuad quad(texture, 0, 0, 256, 4);
  Begin(false);
  for (int i = 0; i < 20000; ++i) mRenderer->RenderQuad(&quad, float(i % 200), float(i % 250), 0, 1, 1);
  KQuad last(texture, 200, 0, 10, 4);
  mRenderer->RenderQuad(&last, 400, 260, 0, 1, 1);
  const ShownFrame frame = End();
  ASSERT_NE(frame.pixels, nullptr);
  EXPECT_EQ(frame.At(405, 262) | 0xFF000000u, 0xFF00FF00u);
}


// The processor draws a frame's list while it is being recorded. A texture
// whose pixels change within the frame, or that is freed and its memory given
// to a new texture, leaves what the quads recorded before drew as it was,
// on any number of drawing threads.
TEST_F(RendererPixelsTest, TexturesChangedWithinAFrameLeaveEarlierQuadsAsTheyWere) {
  const PixelColor OLD = 0xFF0000FFu, NEW = 0xFF00FF00u;
  const int workers = GeHostWorkers();
  for (bool freed : {false, true}) {
    for (int threads : {1, 2, 7}) {
      SCOPED_TRACE(testing::Message() << (freed ? "freed and reused" : "updated") << ", " << threads << " threads");
      ASSERT_EQ(GeHostSetWorkers(threads), threads);
      KTexture* texture = mRenderer->CreateTexture(16, 16, TEXTURE_VIDEO_MEMORY);
      ASSERT_NE(texture, nullptr);
      const std::vector<PixelColor> oldPixels(16 * 16, OLD), newPixels(16 * 16, NEW);
      texture->UpdatePixels(0, 0, 16, 16, oldPixels.data());

      Begin(false);
      // Enough quads that the list is handed over in parts before the change.
      KQuad before(texture, 0, 0, 16, 16);
      for (int i = 0; i < 200; ++i) mRenderer->RenderQuad(&before, float(i % 20 * 20), float(i / 20 * 20), 0, 1, 1);
      KTexture* after = texture;
      if (freed) {
        const PixelColor* bits = texture->mBits;
        delete texture;
        after = mRenderer->CreateTexture(16, 16, TEXTURE_VIDEO_MEMORY);
        ASSERT_NE(after, nullptr);
        ASSERT_EQ(after->mBits, bits) << "the new texture takes the freed memory";
      }
      after->UpdatePixels(0, 0, 16, 16, newPixels.data());
      KQuad quad(after, 0, 0, 16, 16);
      mRenderer->RenderQuad(&quad, 440, 240, 0, 1, 1);
      const ShownFrame frame = End();
      delete after;

      int wrong = 0;
      for (int i = 0; i < 200; ++i) wrong += (frame.At(i % 20 * 20 + 8, i / 20 * 20 + 8) | 0xFF000000u) != OLD;
      EXPECT_EQ(wrong, 0) << "quads drawn with the pixels they were recorded with";
      EXPECT_EQ(frame.At(448, 248) | 0xFF000000u, NEW);
    }
  }
  GeHostSetWorkers(workers);
}

}  // namespace
