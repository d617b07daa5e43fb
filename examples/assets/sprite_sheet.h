// The layout of the sprites example's sheet (sprites.png), shared by the
// tool that draws it (make_picture sprites) and the example that cuts it.
//
// Every frame is kept SHEET_PADDING transparent pixels away from the sheet's
// edge and from its neighbours. A turned or scaled sprite is sampled a little
// outside its rectangle (bilinear filtering reads the texel beyond the edge),
// and without the gap that texel would be its neighbour's.
#pragma once

constexpr int SHEET_WIDTH = 256;
constexpr int SHEET_HEIGHT = 128;
constexpr int SHEET_PADDING = 2;
constexpr int SHEET_FRAME = 32;  // balls, the arrow and the star
constexpr int SHEET_SPARK = 16;  // spark frames
constexpr int SHEET_BALL_FRAMES = 4;
constexpr int SHEET_SPARK_FRAMES = 4;

struct SheetFrame {
  int x, y, width, height;
};

// Frames of the same size follow one another SHEET_PADDING * 2 apart.
constexpr int SHEET_PITCH = SHEET_FRAME + 2 * SHEET_PADDING;
constexpr int SHEET_SPARK_PITCH = SHEET_SPARK + 2 * SHEET_PADDING;

// Top row: the bouncing ball's frames.
constexpr SheetFrame SheetBall(int frame) {
  return {SHEET_PADDING + frame * SHEET_PITCH, SHEET_PADDING, SHEET_FRAME, SHEET_FRAME};
}
// Second row: the arrow, the white star, then the spark's frames.
constexpr SheetFrame SHEET_ARROW = {SHEET_PADDING, SHEET_PADDING + SHEET_PITCH, SHEET_FRAME, SHEET_FRAME};
constexpr SheetFrame SHEET_STAR = {SHEET_PADDING + SHEET_PITCH, SHEET_PADDING + SHEET_PITCH, SHEET_FRAME,
                                   SHEET_FRAME};
constexpr SheetFrame SheetSpark(int frame) {
  return {2 * SHEET_PITCH + SHEET_PADDING + frame * SHEET_SPARK_PITCH, SHEET_PADDING + SHEET_PITCH,
          SHEET_SPARK, SHEET_SPARK};
}

static_assert(SheetBall(SHEET_BALL_FRAMES - 1).x + SHEET_FRAME + SHEET_PADDING <= SHEET_WIDTH,
              "the ball's frames fit the sheet");
static_assert(SheetSpark(SHEET_SPARK_FRAMES - 1).x + SHEET_SPARK + SHEET_PADDING <= SHEET_WIDTH,
              "the spark's frames fit the sheet");
static_assert(SHEET_ARROW.y + SHEET_FRAME + SHEET_PADDING <= SHEET_HEIGHT, "both rows fit the sheet");
