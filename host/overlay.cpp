#include "host/overlay.h"

#include <algorithm>
#include <cstdio>

#include "engine/graphics/vram.h"
#include "platform/common/ge/ge_host.h"
#include "platform/heap.h"
#include "platform/host/debug_font.h"

namespace {

constexpr unsigned VIDEO_MEMORY_BYTES = 2u << 20;
constexpr float BUDGET_MS = 1000.0f / 60.0f;
constexpr int WIDTH = 480, HEIGHT = 272;

// A strip along the bottom edge, below every text the game shows (its
// lowest, the best score on the title screen, ends 28 pixels above the
// edge) and clear of what the window says (top centre, middle): the graph
// of frame times, one column per frame and 20 pixels high for two frame
// budgets, with two lines of figures beside it.
constexpr int GRAPH_HEIGHT = 20, LINE = 10;
constexpr int LEFT = 4, TOP = HEIGHT - GRAPH_HEIGHT - 4;
constexpr int TEXT_LEFT = LEFT + Overlay::HISTORY + 6;  // right of the graph
constexpr int PANEL_WIDTH = TEXT_LEFT - LEFT + 36 * host::DEBUG_CELL_WIDTH + 4;  // the longest line
constexpr int PANEL_HEIGHT = GRAPH_HEIGHT + 4;

void Put(uint32_t* pixels, int x, int y, uint32_t color) {
  if (x >= 0 && y >= 0 && x < WIDTH && y < HEIGHT) pixels[y * WIDTH + x] = color;
}

void Text(uint32_t* pixels, int x, int y, const char* text) {
  for (; *text; ++text, x += host::DEBUG_CELL_WIDTH) {
    const uint8_t* glyph = host::DebugFontGlyph(static_cast<unsigned char>(*text));
    if (!glyph) continue;
    for (int row = 0; row < host::DEBUG_GLYPH_SIZE; ++row) {
      for (int column = 0; column < host::DEBUG_GLYPH_SIZE; ++column) {
        if (glyph[row] & (0x80 >> column)) Put(pixels, x + column, y + row, 0xFFFFFFFFu);
      }
    }
  }
}

}  // namespace

void Overlay::OnFrameShown(uint64_t, void* context) { static_cast<Overlay*>(context)->FrameShown(); }

void Overlay::FrameShown() {
  // On the engine thread, which alone uses the video memory allocator.
  const auto now = std::chrono::steady_clock::now();
  const unsigned vramInUse = VIDEO_MEMORY_BYTES - VramFreeBytes();
  std::lock_guard<std::mutex> guard(mLock);
  if (mStarted) {
    mMillis[mNext] = std::chrono::duration<float, std::milli>(now - mLast).count();
    mNext = (mNext + 1) % HISTORY;
  }
  mStarted = true;
  mLast = now;
  mDraws = GeHostDrawsLastFrame();
  mVramInUse = vramInUse;
  mHeapInUse = HeapBytesInUse();
}

void Overlay::Draw(uint32_t* pixels) {
  if (!mVisible) return;
  float millis[HISTORY];
  int next;
  uint32_t draws;
  unsigned vram;
  std::size_t heap;
  {
    std::lock_guard<std::mutex> guard(mLock);
    std::copy(mMillis, mMillis + HISTORY, millis);
    next = mNext;
    draws = mDraws;
    vram = mVramInUse;
    heap = mHeapInUse;
  }
  // A dark panel: the picture at a quarter of its brightness.
  for (int y = TOP - 2; y < TOP - 2 + PANEL_HEIGHT; ++y) {
    for (int x = LEFT - 2; x < LEFT - 2 + PANEL_WIDTH; ++x) {
      uint32_t& p = pixels[y * WIDTH + x];
      p = 0xFF000000u | ((p >> 2) & 0x003F3F3Fu);
    }
  }
  // Frame times, oldest on the left; red above the 60 Hz budget.
  const float pixelsPerMs = GRAPH_HEIGHT / (2 * BUDGET_MS);
  const int bottom = TOP + GRAPH_HEIGHT;
  float newest = 0, worst = 0;
  for (int i = 0; i < HISTORY; ++i) {
    const float ms = millis[(next + i) % HISTORY];
    worst = std::max(worst, ms);
    if (i == HISTORY - 1) newest = ms;
    const int height = std::min(GRAPH_HEIGHT, static_cast<int>(ms * pixelsPerMs + 0.5f));
    const uint32_t color = ms > BUDGET_MS * 1.05f ? 0xFF5050FFu : 0xFF78DC5Au;
    for (int y = 0; y < height; ++y) Put(pixels, LEFT + i, bottom - y, color);
  }
  const int budgetY = bottom - static_cast<int>(BUDGET_MS * pixelsPerMs + 0.5f);
  for (int x = 0; x < HISTORY; ++x) Put(pixels, LEFT + x, budgetY, 0xFFC0C0C0u);

  char line[64];
  std::snprintf(line, sizeof line, "frame %.1f ms  max %.1f  draws %u", newest, worst,
                static_cast<unsigned>(draws));
  Text(pixels, TEXT_LEFT, TOP + 1, line);
  std::snprintf(line, sizeof line, "vram %u/%u KiB  heap %.2f/18 MiB", vram / 1024, VIDEO_MEMORY_BYTES / 1024,
                heap / (1024.0 * 1024.0));
  Text(pixels, TEXT_LEFT, TOP + 1 + LINE, line);
}
