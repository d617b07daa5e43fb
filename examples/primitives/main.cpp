// example_primitives: every untextured shape of KRenderer on one screen, one
// cell each, named by the operation that draws it. Shapes that take an angle
// turn slowly.
#include <cmath>

#include "app/KLauncher.h"
#include "engine/core/KApp.h"
#include "engine/core/KEngine.h"
#include "engine/graphics/KRenderer.h"
#include "engine/text/KBitmapFont.h"
#include "examples/common/ExampleCommon.h"

namespace {

// Five columns of 96 span the 480-pixel screen, and the 15 shapes make three rows: 20 + 3 * 84 =
// 272, the screen's height. The grid therefore starts just under the 18-pixel title bar and ends
// at the bottom edge.
constexpr int COLUMNS = 5;
constexpr float CELL_WIDTH = 96.0f;
constexpr float CELL_HEIGHT = 84.0f;
constexpr float GRID_TOP = 20.0f;
constexpr float LABEL_HEIGHT = 12.0f;
constexpr float LABEL_MARGIN = 4.0f;  // between a label and its cell's sides

constexpr PixelColor BACKGROUND = 0xFF281E1A;
constexpr PixelColor CELL_COLOR = 0xFF3A2E28;
// Colours are 0xAABBGGRR, so ORANGE has red F0 and blue 2A.
constexpr PixelColor ORANGE = 0xFF2A8CF0;
constexpr PixelColor YELLOW = 0xFF40E0F8;
constexpr PixelColor GREEN = 0xFF60C850;
constexpr PixelColor BLUE = 0xFFF0A040;
constexpr PixelColor PINK = 0xFFB070F0;
constexpr PixelColor WHITE = 0xFFFFFFFF;

class PrimitivesApp : public KApp {
 public:
  void Create() override {
    ExampleUseResources();
    mRenderer = KRenderer::GetInstance();
    mLabels = new KBitmapFont("label.fnt");
  }
  void Destroy() override { delete mLabels; }
  void Update() override {
    KEngine* engine = KEngine::GetInstance();
    mTime += engine->GetFrameSeconds();
    ExampleScreenshotKey();
    if (engine->IsButtonPressed(PSP_CTRL_START)) engine->Quit();
  }
  void Render() override {
    mRenderer->ClearScreen(BACKGROUND);
    for (int i = 0; i < SHAPE_COUNT; i++) DrawCell(i);
    ExampleDrawTitle("Primitives");
  }
  void Pause() override {}
  void Resume() override {}

 private:
  // There is one entry in NAMES and one case in DrawShape for each index; 15 = COLUMNS * 3 rows.
  static constexpr int SHAPE_COUNT = 15;

  // The cell's centre for its shape (above the label).
  void DrawCell(int index) {
    static const char* const NAMES[SHAPE_COUNT] = {
        "PlotPixel",        "PlotPixels",          "DrawLine",         "DrawThickLine",
        "DrawRect",         "FillRect",            "FillGradientRect", "DrawPolygon",
        "FillPolygon",      "DrawRegularPolygon",  "FillRegularPolygon", "DrawCircle",
        "FillCircle",       "FillRoundRect",       "FillRoundRectLines",
    };
    // For example, index 7 falls in column 2 of row 1: left 192, top 104.
    const float left = (index % COLUMNS) * CELL_WIDTH;
    const float top = GRID_TOP + (index / COLUMNS) * CELL_HEIGHT;
    mRenderer->FillRect(left + 2, top + 2, CELL_WIDTH - 4, CELL_HEIGHT - 4, CELL_COLOR);
    const float cx = left + CELL_WIDTH * 0.5f;
    // This centres the shape in the part of the cell above the label: top + (84 - 12) / 2 + 2 =
    // top + 38.
    const float cy = top + (CELL_HEIGHT - LABEL_HEIGHT) * 0.5f + 2;
    DrawShape(index, cx, cy);
    // A name wider than its cell is narrowed to fit (the three longest, by
    // at most a seventh).
    const float room = CELL_WIDTH - 4 - 2 * LABEL_MARGIN;
    const float width = mLabels->GetStringWidth(NAMES[index]);
    // The factor is set for every cell, so a narrowing made for one name is never left on the
    // next. A name 96 wide against room 84 is drawn at 0.875.
    mLabels->SetWidthFactor(width > room ? room / width : 1.0f);
    mLabels->SetColor(0xFFC8C8C8);
    // The label's y is top + 84 - 12 - 3 = top + 69.
    mLabels->Render(ALIGN_CENTER, NAMES[index], cx, top + CELL_HEIGHT - LABEL_HEIGHT - 3);
  }

  void DrawShape(int index, float cx, float cy) {
    // mTime only grows, by each frame's seconds, so turn rises by 0.8 a second. Shapes given -turn
    // spin the other way.
    const float turn = mTime * 0.8f;
    switch (index) {
      case 0:  // a cross of single pixels
        for (int d = -12; d <= 12; d += 3) {
          mRenderer->PlotPixel(cx + d, cy, YELLOW);
          mRenderer->PlotPixel(cx, cy + d, YELLOW);
        }
        break;
      case 1: {  // a spiral of points, one call
        float xs[60], ys[60];
        for (int i = 0; i < 60; i++) {
          // Each point lies 0.35 further round and 0.45 further out than the last. The radius runs
          // from 3 to 3 + 59 * 0.45 = 29.55, which stays inside the cell.
          const float a = i * 0.35f + turn, r = 3.0f + i * 0.45f;
          xs[i] = cx + r * std::cos(a);
          ys[i] = cy + r * std::sin(a);
        }
        mRenderer->PlotPixels(xs, ys, 60, GREEN);
        break;
      }
      case 2:  // a fan of lines
        for (int i = 0; i < 8; i++) {
          // Eight steps of 0.3927 cover about 3.14, half a turn. Each line runs through the centre
          // to both sides, so together they make 16 spokes, squeezed to 0.9 in height.
          const float a = i * 0.3927f + turn * 0.25f;
          mRenderer->DrawLine(cx - 30 * std::cos(a), cy - 30 * std::sin(a) * 0.9f,
                              cx + 30 * std::cos(a), cy + 30 * std::sin(a) * 0.9f,
                              i % 2 ? ORANGE : YELLOW);
        }
        break;
      case 3:  // thick lines of three widths
        for (int i = 0; i < 3; i++) {
          // The widths are 1, 2.5 and 4. Each line runs from cy + 16 - 16i on the left to cy + 2 -
          // 16i on the right, so all three rise 14 and sit 16 apart.
          mRenderer->DrawThickLine(cx - 34, cy + 16 - i * 16, cx + 34, cy + 8 - i * 16 - 6,
                                   1.0f + i * 1.5f, i == 2 ? PINK : BLUE);
        }
        break;
      case 4:
        mRenderer->DrawRect(cx - 34, cy - 26, 68, 52, YELLOW);
        mRenderer->DrawRect(cx - 22, cy - 16, 44, 32, ORANGE);
        break;
      case 5:
        mRenderer->FillRect(cx - 34, cy - 26, 44, 34, BLUE);
        // Drawn after the blue rectangle so that, with alpha C0, the blue shows through where the
        // two overlap.
        mRenderer->FillRect(cx - 10, cy - 8, 44, 34, 0xC02A8CF0);  // translucent orange
        break;
      case 6: {
        const PixelColor corners[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF00FFFF};
        mRenderer->FillGradientRect(cx - 36, cy - 28, 72, 56, corners);
        break;
      }
      case 7: case 8: {  // a star outline and a filled convex hexagon
        float xs[10], ys[10];
        // The star's ten points alternate between radius 30 and 12, starting at the top (angle
        // -π/2). The hexagon's six points all lie at 28, and only the hexagon turns. Both counts
        // fit the 10-element arrays.
        const int points = index == 7 ? 10 : 6;
        for (int i = 0; i < points; i++) {
          const float a = i * 6.2831853f / points - 1.5707963f + (index == 8 ? turn * 0.5f : 0);
          const float r = index == 7 ? (i % 2 ? 12.0f : 30.0f) : 28.0f;
          xs[i] = cx + r * std::cos(a);
          ys[i] = cy + r * std::sin(a);
        }
        if (index == 7) mRenderer->DrawPolygon(xs, ys, points, YELLOW);
        else mRenderer->FillPolygon(xs, ys, points, GREEN);
        break;
      }
      case 9:
        mRenderer->DrawRegularPolygon(cx, cy, 60, turn, 5, ORANGE);
        mRenderer->DrawRegularPolygon(cx, cy, 36, -turn, 3, YELLOW);
        break;
      case 10:
        mRenderer->FillRegularPolygon(cx, cy, 62, turn, 6, PINK);
        mRenderer->FillRegularPolygon(cx, cy, 30, -turn, 4, WHITE);
        break;
      case 11:
        // The radii are 8, 15, 22 and 29; the odd ones (15 and 29) are blue and the even ones
        // green.
        for (int r = 8; r <= 29; r += 7) mRenderer->DrawCircle(cx, cy, float(r), r % 2 ? BLUE : GREEN);
        break;
      case 12:
        mRenderer->FillCircle(cx, cy, 28, ORANGE);
        // Drawn second, so the small yellow circle lies over the big one, up and to the left of
        // its centre.
        mRenderer->FillCircle(cx - 8, cy - 8, 9, YELLOW);
        break;
      case 13:  // the corners lie outside the given box: 48 x 32 plus 2 x 10
        mRenderer->FillRoundRect(cx - 34, cy - 26, 48, 32, 10, BLUE);
        break;
      case 14:  // drawn row by row inside the given box
        mRenderer->FillRoundRectLines(cx - 34, cy - 26, 68, 52, 14, GREEN);
        break;
    }
  }

  KRenderer* mRenderer = nullptr;
  KBitmapFont* mLabels = nullptr;  // the cells' names: DejaVu Sans, 9 pixels
  float mTime = 0.0f;
};

}  // namespace

// Asks for no start flags, where the cube example asks for LAUNCH_FLAG_3D.
const char* KLauncher::GetTitle() { return "Primitives"; }
unsigned KLauncher::GetStartFlags() { return 0; }
KApp* KLauncher::MakeApp() { return new PrimitivesApp(); }
