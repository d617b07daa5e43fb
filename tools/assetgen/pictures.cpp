#include "tools/assetgen/pictures.h"

#include <cmath>

namespace assetgen {

namespace {

constexpr float PI = 3.14159265f;

// Paints colour where a signed distance is negative (inside the shape).
void Fill(Rgba& dst, float distance, const Rgba& color) {
  if (distance < 0) Over(dst, color);
}

uint32_t Hash(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

float HashUnit(uint32_t v) { return (Hash(v) & 0xFFFF) / 65535.0f; }

// ---------------------------------------------------------------- wumble

Rgba WumbleScene(float x, float y) {
  const Rgba outline = Hex(0x6B2A06);
  const Rgba fur = Hex(0xFF9A1F);
  const Rgba furLight = Hex(0xFFC94D);
  const Rgba furDark = Hex(0xE8701A);
  const float cx = 16.5f, cy = 14.0f;  // the picture's hot spot is pixel (16, 13)
  const float line = 1.1f;
  Rgba c;

  // Feet, behind the body.
  for (float fx : {11.0f, 22.0f}) {
    Fill(c, EllipseDistance(x, y, fx, 25.2f, 4.2f + line, 2.7f + line), outline);
    Fill(c, EllipseDistance(x, y, fx, 25.2f, 4.2f, 2.7f), furDark);
  }
  // Round ears with pink insides.
  for (float ex : {8.2f, 24.8f}) {
    Fill(c, CircleDistance(x, y, ex, 5.0f, 3.6f + line), outline);
    Fill(c, CircleDistance(x, y, ex, 5.0f, 3.6f), fur);
    Fill(c, CircleDistance(x, y, ex, 5.2f, 1.8f), Hex(0xFF8FA3));
  }
  // The body: lit from the top left.
  const float body = EllipseDistance(x, y, cx, cy + 0.5f, 12.3f, 11.3f);
  Fill(c, body - line, outline);
  if (body < 0) {
    const float light = Clamp01(1.0f - std::hypot(x - 11.5f, y - 8.0f) / 16.0f);
    const float dark = SmoothStep(4.0f, 11.5f, y - cy + (x - cx) * 0.25f);
    Rgba f = Lerp(fur, furLight, light * 0.9f);
    f = Lerp(f, furDark, dark * 0.7f);
    Over(c, f);
    // Cream belly.
    Fill(c, EllipseDistance(x, y, cx, 20.0f, 7.2f, 5.0f), Hex(0xFFE3B0, 0.9f));
    // A soft shine on the crown.
    Fill(c, EllipseDistance(x, y, 11.0f, 6.6f, 3.2f, 1.7f), Hex(0xFFFFFF, 0.45f));
  }
  // Eyes: white, outlined, looking a little down and right, with a glint.
  for (float ex : {12.0f, 21.2f}) {
    Fill(c, EllipseDistance(x, y, ex, 12.6f, 3.3f + 0.7f, 3.9f + 0.7f), outline);
    Fill(c, EllipseDistance(x, y, ex, 12.6f, 3.3f, 3.9f), Hex(0xFFFFFF));
    Fill(c, CircleDistance(x, y, ex + 0.7f, 13.4f, 2.1f), Hex(0x1B1020));
    Fill(c, CircleDistance(x, y, ex - 0.2f, 12.3f, 0.85f), Hex(0xFFFFFF));
  }
  // Rosy cheeks.
  for (float kx : {7.6f, 25.6f})
    Fill(c, EllipseDistance(x, y, kx, 17.4f, 2.2f, 1.4f), Hex(0xFF5A6E, 0.55f));
  // A wide smile.
  const float smile = std::fabs(std::hypot(x - 16.6f, y - 14.6f) - 4.2f);
  if (smile < 0.6f && y > 17.0f) Over(c, outline);
  return c;
}

// ---------------------------------------------------------------- pad

Rgba PadScene(float x, float y) {
  const Rgba outline = Hex(0x0E2A4F);
  Rgba c;
  // Base rail.
  Fill(c, RoundBoxDistance(x, y, 4.0f, 16.6f, 70.0f, 22.0f, 2.4f), outline);
  if (RoundBoxDistance(x, y, 5.0f, 17.5f, 69.0f, 21.0f, 1.6f) < 0)
    Over(c, Lerp(Hex(0x5B6B7F), Hex(0x2F3A48), Clamp01((y - 17.5f) / 3.5f)));
  // Three coil springs, each a stack of steel rings between the base and the mat.
  for (float sx : {15.0f, 37.0f, 59.0f}) {
    if (std::fabs(x - sx) < 0.8f && y > 9.0f && y < 17.0f) Over(c, Hex(0x24364F));  // the core
    for (float ry : {10.6f, 13.0f, 15.4f}) {
      const float ring = std::fabs(EllipseDistance(x, y, sx, ry, 4.6f, 1.5f));
      if (ring < 0.95f) Over(c, outline);
      if (ring < 0.5f) Over(c, y > ry ? Hex(0xF2F6FA) : Hex(0x8D9BAA));  // front lit, back in shade
    }
  }
  // The mat: springy blue with a bright rim.
  Fill(c, RoundBoxDistance(x, y, 0.6f, 1.2f, 73.4f, 10.2f, 4.0f), outline);
  if (RoundBoxDistance(x, y, 1.6f, 2.2f, 72.4f, 9.2f, 3.2f) < 0) {
    Over(c, Lerp(Hex(0x4FB3FF), Hex(0x1456B8), Clamp01((y - 2.2f) / 7.0f)));
    // Yellow stripes along the side, and a shine on top.
    if (y > 6.0f && y < 7.6f && std::fmod(x + 2.0f, 9.0f) < 4.5f) Over(c, Hex(0xFFD23F, 0.9f));
    if (y > 2.6f && y < 3.8f && x > 5 && x < 69) Over(c, Hex(0xFFFFFF, 0.55f));
  }
  return c;
}

// ---------------------------------------------------------------- hurt strip

constexpr float HURT_WIDTH = 82.0f;
constexpr int SPIKES = 6;

Rgba HurtScene(float x, float y) {
  Rgba c;
  const float pitch = HURT_WIDTH / SPIKES;
  // Spikes: steel lit from the left, tips glowing hot.
  const float local = std::fmod(x, pitch);
  const float mid = pitch * 0.5f, half = 5.6f, tip = 0.8f, foot = 11.0f;
  const bool spike = InTriangle(local, y, mid - half, foot, mid + half, foot, mid, tip);
  const bool rim = InTriangle(local, y, mid - half - 1.1f, foot + 0.5f, mid + half + 1.1f,
                              foot + 0.5f, mid, tip - 1.4f);
  if (rim) Over(c, Hex(0x1C1418));
  if (spike) {
    const float side = (local - mid) / half;  // -1 left edge .. 1 right edge
    Rgba steel = Lerp(Hex(0xE9EEF2), Hex(0x6E7B88), Clamp01(side * 0.5f + 0.5f));
    if (side < -0.15f && side > -0.45f) steel = Shade(steel, 0.35f);
    const float heat = Clamp01(1.0f - (y - tip) / 5.5f);
    Over(c, Lerp(steel, Hex(0xFF3A1A), heat * 0.85f));
  }
  // Hot rock along the bottom, cracked with glowing lava.
  const float top = 9.6f + 1.3f * ValueNoise(x, 0, 8.2f, 7, HURT_WIDTH);
  if (y > top - 0.9f) Over(c, Hex(0x1C1418));
  if (y > top) {
    const float grain = ValueNoise(x, y, 4.1f, 11, HURT_WIDTH);
    Over(c, Lerp(Hex(0x4A2E2A), Hex(0x2B1B1C), grain));
    const float crack = std::fabs(ValueNoise(x, y * 1.6f, 8.2f, 23, HURT_WIDTH) - 0.5f);
    if (crack < 0.06f) Over(c, Lerp(Hex(0xFFD04A), Hex(0xFF5A1F), crack / 0.06f));
  }
  return c;
}

// ---------------------------------------------------------------- background

float FarRidge(float x) {
  return 78.0f + 9.0f * std::sin(x * 0.017f + 0.6f) + 5.0f * std::sin(x * 0.043f + 2.1f);
}

float MidRidge(float x) {
  return 91.0f + 4.5f * std::sin(x * 0.011f + 2.4f) + 3.0f * std::sin(x * 0.029f + 0.4f);
}

float MeadowEdge(float x) {
  return 201.0f + 5.0f * std::sin(x * 0.018f + 1.0f) + 3.0f * std::sin(x * 0.051f + 4.0f);
}

// A puffy cloud of overlapping circles with a flat, slightly grey base.
float CloudCoverage(float x, float y, float cx, float cy, float size) {
  static const float puffs[][3] = {
      {-1.6f, 0.25f, 0.75f}, {-0.7f, -0.3f, 1.0f}, {0.45f, -0.45f, 1.15f},
      {1.5f, 0.1f, 0.8f},    {0.2f, 0.3f, 0.9f},
  };
  if (y > cy + 0.75f * size) return 0;
  for (const auto& p : puffs)
    if (CircleDistance(x, y, cx + p[0] * size, cy + p[1] * size, p[2] * size) < 0) return 1;
  return 0;
}

struct Tree {
  float x, size;
};

Rgba BackgroundScene(float x, float y) {
  Rgba c;
  // Sky: pale at the top for the black score line, deeper towards the hills.
  const float t = Clamp01(y / 110.0f);
  Over(c, Lerp(Hex(0xE4F4FF), Hex(0x79BCEB), t * t * 0.6f + t * 0.4f));

  // The sun with a soft glow.
  const float sunDistance = std::hypot(x - 168.0f, y - 44.0f);
  Over(c, Hex(0xFFF6C8, 0.55f * Clamp01(1.0f - (sunDistance - 17.0f) / 45.0f)));
  if (sunDistance < 17.0f) Over(c, Lerp(Hex(0xFFF7B0), Hex(0xFFE066), sunDistance / 17.0f));

  // Clouds.
  static const float clouds[][3] = {
      {62, 40, 13}, {300, 30, 16}, {430, 58, 11}, {232, 72, 9},
  };
  for (const auto& k : clouds) {
    if (CloudCoverage(x, y, k[0], k[1], k[2]) > 0) {
      const float shade = Clamp01((y - (k[1] - k[2])) / (1.8f * k[2]));
      Over(c, Lerp(Hex(0xFFFFFF, 0.95f), Hex(0xD7E6F2, 0.95f), shade));
    }
  }

  // Far blue hills.
  const float far = FarRidge(x);
  if (y > far) Over(c, Lerp(Hex(0x8DB3D6), Hex(0x6E98BF), Clamp01((y - far) / 40.0f)));

  // Near hills, dark green so white text reads on them, with round trees on the crest.
  static Tree trees[40];
  static int treeCount = 0;
  if (treeCount == 0) {
    for (float tx = 6.0f; tx < 480.0f && treeCount < 40;) {
      trees[treeCount++] = {tx, 5.0f + 3.5f * HashUnit(static_cast<uint32_t>(tx * 7))};
      tx += 14.0f + 22.0f * HashUnit(static_cast<uint32_t>(tx * 13 + 5));
    }
  }
  for (int i = 0; i < treeCount; i++) {
    const Tree& tr = trees[i];
    const float base = MidRidge(tr.x) + 3.0f;
    if (std::fabs(x - tr.x) < 1.0f && y > base - tr.size && y < base + 2) Over(c, Hex(0x3A2A1E));
    const float crown = EllipseDistance(x, y, tr.x, base - tr.size * 1.1f, tr.size * 0.8f, tr.size);
    if (crown < 0) {
      const float lit = Clamp01((tr.x - x) / tr.size * 0.5f + 0.5f);
      Over(c, Lerp(Hex(0x245238), Hex(0x3F7A4E), lit * 0.8f));
    }
  }
  const float mid = MidRidge(x);
  if (y > mid) {
    Rgba hill = Lerp(Hex(0x3F7F57), Hex(0x2A5A40), Clamp01((y - mid) / 60.0f));
    if (y < mid + 1.6f) hill = Shade(hill, 0.25f);  // sunlit rim
    // Soft darker folds give the hills some shape.
    const float fold = ValueNoise(x, y, 38.0f, 3);
    Over(c, Shade(hill, -0.18f * SmoothStep(0.55f, 0.9f, fold)));
  }

  // The meadow in front: light, so black text reads on it.
  const float edge = MeadowEdge(x);
  if (y > edge) {
    Rgba grass = Lerp(Hex(0xB5E27A), Hex(0x9BD35C), Clamp01((y - edge) / 50.0f));
    if (y < edge + 2.0f) grass = Shade(grass, 0.3f);
    const float tone = ValueNoise(x, y, 22.0f, 9);
    grass = Shade(grass, (tone - 0.5f) * 0.1f);
    Over(c, grass);
  }
  // Grass blades along the meadow's edge.
  {
    const float bx = std::floor(x / 5.0f) * 5.0f + 2.5f;
    const float lean = (HashUnit(static_cast<uint32_t>(bx) * 3 + 1) - 0.5f) * 3.0f;
    const float height = 2.5f + 3.0f * HashUnit(static_cast<uint32_t>(bx) * 5 + 2);
    const float base = MeadowEdge(bx) + 1.0f;
    if (SegmentDistance(x, y, bx, base, bx + lean, base - height) < 0.55f)
      Over(c, Hex(0x7DBE48));
  }
  // Flowers, kept off the high score lines in the middle.
  struct Flower {
    float x, y;
    Rgba petal;
  };
  static Flower flowers[46];
  static int flowerCount = -1;
  if (flowerCount < 0) {
    static const uint32_t petals[] = {0xFFFFFF, 0xFFE45C, 0xFF9EC8, 0xC9A8FF};
    flowerCount = 0;
    for (int i = 0; i < 46; i++) {
      const float fx = 4.0f + 472.0f * HashUnit(i * 2 + 100);
      const float fy = MeadowEdge(fx) + 10.0f + 48.0f * HashUnit(i * 2 + 101);
      if (fx > 140 && fx < 340 && fy > 212 && fy < 254) continue;
      flowers[flowerCount++] = {fx, fy, Hex(petals[Hash(i) % 4])};
    }
  }
  for (int i = 0; i < flowerCount; i++) {
    const Flower& f = flowers[i];
    if (std::fabs(x - f.x) > 3 || std::fabs(y - f.y) > 3) continue;
    for (int k = 0; k < 5; k++) {
      const float a = k * 2 * PI / 5 + i;
      if (CircleDistance(x, y, f.x + 1.25f * std::cos(a), f.y + 1.25f * std::sin(a), 0.95f) < 0)
        Over(c, f.petal);
    }
    if (CircleDistance(x, y, f.x, f.y, 0.8f) < 0) Over(c, Hex(0xF29E1F));
  }
  // Soil under the spikes.
  if (y > 263.0f) Over(c, Lerp(Hex(0x7A5436), Hex(0x4E3422), Clamp01((y - 263.0f) / 9.0f)));
  return c;
}

}  // namespace

Image MakeWumble() { return Render(35, 30, SUPERSAMPLES, WumbleScene); }
Image MakePad() { return Render(74, 22, SUPERSAMPLES, PadScene); }
Image MakeBackground() { return Render(480, 272, SUPERSAMPLES, BackgroundScene); }
Image MakeHurt() { return Render(82, 14, SUPERSAMPLES, HurtScene); }

}  // namespace assetgen
