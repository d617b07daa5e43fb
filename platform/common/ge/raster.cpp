// Rasterizer: which pixels a primitive covers, and the attributes it hands
// the pixel pipeline for them. All the rules live here:
//
// Positions are snapped to 1/16 pixel (4 bits below the pixel, as the
// processor's own screen coordinates have), so every coverage decision is
// exact integer arithmetic: two primitives that share an edge make the same
// decision for every pixel along it.
//
// Triangles (and strips and fans, which are triangles): a pixel belongs to a
// triangle when its centre (x + 0.5, y + 0.5) lies inside it. A centre exactly
// on an edge belongs to the triangle only when that edge is a left edge or a
// horizontal top edge (the top-left rule), so pixels on an edge that two
// triangles share are drawn once, by one of them. Rows run from the first
// centre at or below the top vertex to the last centre above the bottom one;
// within a row, from the first centre at or right of the left edge to the last
// centre left of the right edge.
//
// Rectangles (sprites, and two-triangle strips that form an axis-aligned
// rectangle with texture coordinates that follow its axes, which is how quads
// arrive): the pixels whose centres lie in [left, right) x [top, bottom) --
// exactly what the two triangles would cover. A rectangle from (10, 20) to
// (74, 36) covers columns 10..73 and rows 20..35.
//
// Texture coordinates and colours are interpolated linearly across the
// primitive and taken at the pixel centre. An unrotated quad at a whole-pixel
// position with texels mapped one to one therefore puts texel centres on
// pixel centres: pixel (x0 + i, y0 + j) shows texel (u0 + i, v0 + j) exactly.
//
// Lines: the pixels that contain the two end points are joined by the
// Bresenham path; the end point's own pixel is left out, so the segments of a
// strip (and a closed outline) meet without drawing any pixel twice. A line
// whose ends share a pixel draws nothing. Points: the pixel containing the
// point.
//
// A row's edges come from exact integer steps and its attributes from the
// primitive's planes at that row, so a band that draws only some rows (its
// clip rectangle's) draws them exactly as a single band would.
//
// Limits: coordinates beyond +/-2^24 pixels are held there.
#include "platform/common/ge/raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "platform/common/ge/kernels.h"

namespace ge {
namespace {

constexpr int64_t SUB = 16;  // sub-pixel steps per pixel
constexpr int64_t HALF = SUB / 2;
constexpr double MAX_COORD = 16777216.0;  // 2^24 pixels

// Nearest integer, halves away from zero (llround's rule) without a library
// call on every coordinate: the fraction left after truncating is exact.
inline int64_t RoundNearest(double d) {
  const auto whole = static_cast<int64_t>(d);
  const double fraction = d - static_cast<double>(whole);
  return whole + (fraction >= 0.5) - (fraction <= -0.5);
}

int64_t Snap(float value) {
  double d = value;
  if (!(d == d)) d = 0;
  d = std::clamp(d, -MAX_COORD, MAX_COORD);
  return RoundNearest(d * SUB);
}

// Whether d is a whole number (|d| < 2^62).
inline bool IsWhole(double d) {
  return d > -4.6e18 && d < 4.6e18 && static_cast<double>(static_cast<int64_t>(d)) == d;
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// Index of the first pixel whose centre lies at or after p (1/16 units).
int64_t FirstCentreFrom(int64_t p) { return -FloorDiv(-(p - HALF), SUB); }

// Walks an edge down the rows, giving for each row the index of the first
// pixel whose centre is at or right of the edge: ceil((x_edge - 8) / 16) with
// x_edge the exact crossing at the row's centre, kept as quotient and
// remainder so it never drifts.
struct EdgeWalker {
  int64_t q = 0, rem = 0, d = 1, stepQ = 0, stepR = 0;

  void Init(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t row) {
    const int64_t dx = xb - xa;
    const int64_t dy = yb - ya;  // > 0
    d = SUB * dy;
    const int64_t yc = row * SUB + HALF;
    const int64_t m = (xa - HALF) * dy + (yc - ya) * dx + d - 1;
    q = FloorDiv(m, d);
    rem = m - q * d;
    const int64_t k = SUB * dx;
    stepQ = FloorDiv(k, d);
    stepR = k - stepQ * d;
  }

  void Step() {
    q += stepQ;
    rem += stepR;
    if (rem >= d) {
      ++q;
      rem -= d;
    }
  }
};

// A linear function of the screen position: value(x, y) = a + dx * x + dy * y.
struct Plane {
  double a = 0, dx = 0, dy = 0;
  double At(double x, double y) const { return a + dx * x + dy * y; }
};

Plane MakePlane(const double* x, const double* y, double v0, double v1, double v2) {
  const double x10 = x[1] - x[0], y10 = y[1] - y[0];
  const double x20 = x[2] - x[0], y20 = y[2] - y[0];
  const double det = x10 * y20 - x20 * y10;
  Plane p;
  p.dx = ((v1 - v0) * y20 - (v2 - v0) * y10) / det;
  p.dy = ((v2 - v0) * x10 - (v1 - v0) * x20) / det;
  p.a = v0 - p.dx * x[0] - p.dy * y[0];
  return p;
}

double ChannelOf(uint32_t c, int k) { return static_cast<double>((c >> (8 * k)) & 0xFF); }

// 8.16 fixed colour with the +0.5 of rounding, and its step, held where the
// sums along a span cannot overflow.
int32_t ColorFixed(double value) {
  return static_cast<int32_t>(RoundNearest(std::clamp(value, -256.0, 512.0) * 65536.0) + 32768);
}

int32_t ColorStepFixed(double step) {
  return static_cast<int32_t>(RoundNearest(std::clamp(step, -64.0, 64.0) * 65536.0));
}

// Depth in 16.16 fixed point, held to the buffer's range (steps to a range
// no span can overflow).
int64_t DepthFixed(double z) {
  if (!(z == z)) z = 0;
  return RoundNearest(std::clamp(z, -1.0e6, 1.0e6) * 65536.0);
}

// One triangle's rows: which pixels of each it covers, and the attributes
// of that span at its first pixel. Rows are asked for in order, from `first`
// to `last` (exclusive), each once.
class TriangleRows {
 public:
  // False when the triangle covers no row of the clip rectangle; `smooth`
  // says whether colours are interpolated (the shade model).
  bool Init(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ClipRect& clip,
            const Pipeline& pipe, bool smooth);
  // The next row's span, [left, right) inside the clip rectangle, with its
  // attributes in `at`; false when the row has none.
  bool Next(int64_t row, const ClipRect& clip, const Pipeline& pipe, int64_t* left, int64_t* right) {
    if (!NextColumns(row, clip, left, right)) return false;
    AttribsAt(*left, row, pipe);
    return true;
  }
  // The same in two steps: the span alone, then what the pipeline needs at
  // pixel (x, row), or only the texture coordinates (without perspective).
  bool NextColumns(int64_t row, const ClipRect& clip, int64_t* left, int64_t* right);
  void AttribsAt(int64_t x, int64_t row, const Pipeline& pipe);
  void TexelsAt(int64_t x, int64_t row, const SamplerSetup& sampler) {
    const double cx = static_cast<double>(x) + 0.5, cy = static_cast<double>(row) + 0.5;
    at.u = TexelFixed(pu.At(cx, cy), sampler.texture.width, sampler.clampU);
    at.v = TexelFixed(pv.At(cx, cy), sampler.texture.height, sampler.clampV);
  }

  int64_t first = 0, last = 0;
  bool smooth = false;  // the colours differ and are interpolated
  SpanAttribs at;       // the steps from Init, the starts from Next

 private:
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int64_t rowMid = 0;
  bool longEdgeLeft = false, upper = false;
  EdgeWalker longEdge, shortEdge;
  Plane pu, pv, puw, pvw, pq, pz, pc[4];
};

bool TriangleRows::Init(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const ClipRect& clip,
                        const Pipeline& pipe, bool smoothShading) {
  const ScreenVertex* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = Snap(v[i]->x);
    Y[i] = Snap(v[i]->y);
  }
  // Sort top to bottom.
  int o[3] = {0, 1, 2};
  if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
  if (Y[o[2]] < Y[o[1]]) std::swap(o[1], o[2]);
  if (Y[o[1]] < Y[o[0]]) std::swap(o[0], o[1]);
  x0 = X[o[0]], y0 = Y[o[0]], x1 = X[o[1]], y1 = Y[o[1]], x2 = X[o[2]], y2 = Y[o[2]];

  // Positive when the middle vertex lies right of the long edge (top to bottom).
  const int64_t side = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  if (side == 0) return false;
  longEdgeLeft = side > 0;

  const int64_t rowTop = FirstCentreFrom(y0);
  rowMid = FirstCentreFrom(y1);
  const int64_t rowEnd = FirstCentreFrom(y2);
  first = std::max<int64_t>(rowTop, clip.y0);
  last = std::min<int64_t>(rowEnd, clip.y1);
  if (first >= last) return false;

  // Attribute planes over the snapped positions.
  double px[3], py[3];
  for (int i = 0; i < 3; ++i) {
    px[i] = static_cast<double>(X[i]) / SUB;
    py[i] = static_cast<double>(Y[i]) / SUB;
  }
  const Texture& tex = pipe.sampler.texture;
  if (pipe.textured && !pipe.perspective) {
    pu = MakePlane(px, py, a.u, b.u, c.u);
    pv = MakePlane(px, py, a.v, b.v, c.v);
    at.du = TexelStepFixed(pu.dx, tex.width, pipe.sampler.clampU);
    at.dv = TexelStepFixed(pv.dx, tex.height, pipe.sampler.clampV);
  }
  // Perspective: u/w, v/w and 1/w are linear on the screen, u and v are not.
  if (pipe.textured && pipe.perspective) {
    puw = MakePlane(px, py, a.u / a.w, b.u / b.w, c.u / c.w);
    pvw = MakePlane(px, py, a.v / a.w, b.v / b.w, c.v / c.w);
    pq = MakePlane(px, py, 1.0 / a.w, 1.0 / b.w, 1.0 / c.w);
  }
  if (pipe.depthTest) pz = MakePlane(px, py, a.z, b.z, c.z);
  smooth = smoothShading && !(a.color == b.color && b.color == c.color);
  if (smooth) {
    for (int k = 0; k < 4; ++k) {
      pc[k] = MakePlane(px, py, ChannelOf(a.color, k), ChannelOf(b.color, k), ChannelOf(c.color, k));
      at.dc[k] = ColorStepFixed(pc[k].dx);
    }
  }
  at.duw = puw.dx;
  at.dvw = pvw.dx;
  at.dqw = pq.dx;
  at.dz = DepthFixed(pz.dx);

  longEdge.Init(x0, y0, x2, y2, first);
  upper = first < rowMid;
  if (upper) {
    shortEdge.Init(x0, y0, x1, y1, first);
  } else {
    shortEdge.Init(x1, y1, x2, y2, first);
  }
  return true;
}

inline bool TriangleRows::NextColumns(int64_t row, const ClipRect& clip, int64_t* leftOut, int64_t* rightOut) {
  if (upper && row >= rowMid) {
    upper = false;
    shortEdge.Init(x1, y1, x2, y2, row);
  }
  const int64_t left = std::max<int64_t>(longEdgeLeft ? longEdge.q : shortEdge.q, clip.x0);
  const int64_t right = std::min<int64_t>(longEdgeLeft ? shortEdge.q : longEdge.q, clip.x1);
  longEdge.Step();
  shortEdge.Step();
  *leftOut = left;
  *rightOut = right;
  return left < right;
}

inline void TriangleRows::AttribsAt(int64_t x, int64_t row, const Pipeline& pipe) {
  const double cx = static_cast<double>(x) + 0.5;
  const double cy = static_cast<double>(row) + 0.5;
  if (pipe.textured && pipe.perspective) {
    at.uw = puw.At(cx, cy);
    at.vw = pvw.At(cx, cy);
    at.qw = pq.At(cx, cy);
  } else if (pipe.textured) {
    TexelsAt(x, row, pipe.sampler);
  }
  if (smooth) {
    for (int k = 0; k < 4; ++k) at.c[k] = ColorFixed(pc[k].At(cx, cy));
  }
  if (pipe.depthTest) at.z = DepthFixed(pz.At(cx, cy));
}

}  // namespace

void Rasterizer::Triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
  if (Misses(a.y, b.y, c.y)) return;
  TriangleRows t;
  if (!t.Init(a, b, c, mClip, mPipe, mSmooth)) return;
  mPipe.smooth = t.smooth;
  mPipe.color = c.color;
  const SpanPlan plan = mPipe.Plan(t.at.du, t.at.dv);
  mClip.Count(t.first, ClipRect::PRIMITIVE_WORK);
  for (int64_t row = t.first; row < t.last; ++row) {
    int64_t left, right;
    if (!t.Next(row, mClip, mPipe, &left, &right)) continue;
    mClip.Count(row, right - left + ClipRect::SPAN_WORK);
    mPipe.Span(plan, static_cast<int>(left), static_cast<int>(row), static_cast<int>(right - left), t.at);
  }
}

void Rasterizer::TrianglePair(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                              const ScreenVertex& d) {
  if (Misses(a.y, b.y, c.y) && Misses(b.y, c.y, d.y)) return;
  // Both triangles of one colour, sampled straight into the frame: their
  // rows are walked together, and where a row's two spans meet they are
  // drawn as one. Each pixel is drawn as it would be one triangle after the
  // other (in a row, the first triangle's span before the second's): only a
  // texture that is the frame itself could tell, and it takes that way.
  TriangleRows t[2];
  const bool together = t[0].Init(a, b, c, mClip, mPipe, mSmooth) && t[1].Init(b, c, d, mClip, mPipe, mSmooth) &&
                        !t[0].smooth && !t[1].smooth && c.color == d.color && !mPipe.textureInFrame;
  SpanPlan plan[2];
  if (together) {
    mPipe.smooth = false;
    mPipe.color = c.color;
    plan[0] = mPipe.Plan(t[0].at.du, t[0].at.dv);
    plan[1] = mPipe.Plan(t[1].at.du, t[1].at.dv);
  }
  if (!together || !plan[0].intoTwo || plan[0].into != plan[1].into) {
    Triangle(a, b, c);
    Triangle(b, c, d);
    return;
  }
  mClip.Count(t[0].first, ClipRect::PRIMITIVE_WORK);
  mClip.Count(t[1].first, ClipRect::PRIMITIVE_WORK);
  const Texture& tex = mPipe.sampler.texture;
  const int64_t rowEnd = std::max(t[0].last, t[1].last);
  for (int64_t row = std::min(t[0].first, t[1].first); row < rowEnd; ++row) {
    int64_t left[2], right[2];
    bool has[2];
    for (int k = 0; k < 2; ++k) {
      has[k] = row >= t[k].first && row < t[k].last && t[k].NextColumns(row, mClip, &left[k], &right[k]);
      if (!has[k]) continue;
      t[k].TexelsAt(left[k], row, mPipe.sampler);
      mClip.Count(row, right[k] - left[k] + ClipRect::SPAN_WORK);
    }
    const int y = static_cast<int>(row);
    if (has[0] && has[1] && (right[0] == left[1] || right[1] == left[0])) {
      const int l = right[0] == left[1] ? 0 : 1;  // the piece on the left
      const SpanAttribs &p = t[l].at, &q = t[1 - l].at;
      plan[0].intoTwo(tex, Piece{p.u, p.v, p.du, p.dv, static_cast<int>(right[l] - left[l])},
                      Piece{q.u, q.v, q.du, q.dv, static_cast<int>(right[1 - l] - left[1 - l])},
                      mPipe.PixelAt(static_cast<int>(left[l]), y));
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      if (has[k]) mPipe.Span(plan[k], static_cast<int>(left[k]), y, static_cast<int>(right[k] - left[k]), t[k].at);
    }
  }
}

void Rasterizer::Rect(const ScreenVertex& a, const ScreenVertex& b, uint32_t color) {
  if (Misses(a.y, b.y)) return;
  int64_t xa = Snap(a.x), xb = Snap(b.x), ya = Snap(a.y), yb = Snap(b.y);
  if (xa == xb || ya == yb) return;
  // Texture coordinates belong to the corners' sides, whichever way round.
  float uLeft = a.u, uRight = b.u, vTop = a.v, vBottom = b.v;
  if (xb < xa) {
    std::swap(xa, xb);
    std::swap(uLeft, uRight);
  }
  if (yb < ya) {
    std::swap(ya, yb);
    std::swap(vTop, vBottom);
  }
  const int64_t colFirst = std::max<int64_t>(FirstCentreFrom(xa), mClip.x0);
  const int64_t colEnd = std::min<int64_t>(FirstCentreFrom(xb), mClip.x1);
  const int64_t rowFirst = std::max<int64_t>(FirstCentreFrom(ya), mClip.y0);
  const int64_t rowEnd = std::min<int64_t>(FirstCentreFrom(yb), mClip.y1);
  if (colFirst >= colEnd || rowFirst >= rowEnd) return;

  mPipe.smooth = false;
  mPipe.color = color;
  SpanAttribs at;
  at.z = DepthFixed(b.z);
  double dvdy = 0, left = 0, top = 0;
  const Texture& tex = mPipe.sampler.texture;
  if (mPipe.textured) {
    left = static_cast<double>(xa) / SUB;
    top = static_cast<double>(ya) / SUB;
    const double dudx = (static_cast<double>(uRight) - uLeft) / (static_cast<double>(xb - xa) / SUB);
    dvdy = (static_cast<double>(vBottom) - vTop) / (static_cast<double>(yb - ya) / SUB);
    at.u = TexelFixed(uLeft + dudx * (static_cast<double>(colFirst) + 0.5 - left), tex.width, mPipe.sampler.clampU);
    at.du = TexelStepFixed(dudx, tex.width, mPipe.sampler.clampU);
  }
  const int count = static_cast<int>(colEnd - colFirst);
  mClip.Count(rowFirst, ClipRect::PRIMITIVE_WORK);
  // One texel a row (the usual unscaled sprite or glyph) with a start on the
  // sampler's 1/65536 grid: every row's v is exact, so it steps by whole
  // texels in fixed point, with the same bits as working it out per row.
  const bool clampV = mPipe.sampler.clampV;
  const double vFirst = vTop + dvdy * (static_cast<double>(rowFirst) + 0.5 - top);
  const bool stepV = mPipe.textured && (dvdy == 1.0 || dvdy == -1.0) && std::fabs(vTop) < 16777216.0f &&
                     IsWhole(static_cast<double>(vTop) * 65536.0);
  const int64_t vStep = dvdy > 0 ? 0x10000 : -0x10000;
  const int64_t vMask = clampV ? -1 : (int64_t{tex.height} << 16) - 1;
  int64_t v = stepV ? static_cast<int64_t>(vFirst * 65536.0) : 0;
  if (const NearestRowsFn rows = mPipe.NearestRows(at.du)) {
    mClip.CountRows(rowFirst, rowEnd, count + ClipRect::SPAN_WORK);
    auto texRowsAt = [&](int64_t row, int batch, const uint32_t** out) {
      if (stepV) return NearestRows(tex, clampV, v + vStep * (row - rowFirst), vStep, vMask, batch, out);
      for (int r = 0; r < batch; ++r) {
        const double centre = static_cast<double>(row + r) + 0.5;
        NearestRows(tex, clampV, TexelFixed(vTop + dvdy * (centre - top), tex.height, clampV), 0, -1, 1, out + r);
      }
    };
    NearestRects(rows, colFirst, colEnd, rowFirst, rowEnd, at.u, at.du, texRowsAt);
    return;
  }
  // Every row steps alike and starts at the same u, so how the rows are
  // drawn is settled once; a texture in the frame's rows is left to Span,
  // which checks each piece.
  const SpanPlan plan = mPipe.Plan(at.du, 0);
  std::optional<UnitStepRows> direct;
  if (plan.direct && !mPipe.textureInFrame) {
    direct.emplace(tex, mPipe.sampler.clampU, clampV, at.u, count, *plan.direct);
  }
  if (direct && stepV) {
    mClip.CountRows(rowFirst, rowEnd, count + ClipRect::SPAN_WORK);
    direct->DrawRows(v, vStep, vMask, static_cast<int>(rowEnd - rowFirst),
                     mPipe.PixelAt(static_cast<int>(colFirst), static_cast<int>(rowFirst)), mPipe.stride);
    return;
  }
  for (int64_t row = rowFirst; row < rowEnd; ++row, v += vStep) {
    if (stepV) {
      at.v = v & vMask;
    } else if (mPipe.textured) {
      at.v = TexelFixed(vTop + dvdy * (static_cast<double>(row) + 0.5 - top), tex.height, clampV);
    }
    mClip.Count(row, count + ClipRect::SPAN_WORK);
    if (direct) {
      direct->Draw(at.v, mPipe.PixelAt(static_cast<int>(colFirst), static_cast<int>(row)));
    } else {
      mPipe.Span(plan, static_cast<int>(colFirst), static_cast<int>(row), count, at);
    }
  }
}

template <class TexRowsAt>
void Rasterizer::NearestRects(NearestRowsFn rows, int64_t colFirst, int64_t colEnd, int64_t rowFirst, int64_t rowEnd,
                              int64_t u, int64_t du, TexRowsAt texRowsAt) {
  // The columns are the same for every row: worked out once per piece of
  // at most SPAN_CHUNK pixels (as a long span is cut), the rows a batch at a
  // time.
  constexpr int ROW_BATCH = 32;
  const Texture& tex = mPipe.sampler.texture;
  uint32_t cols[SPAN_CHUNK];
  bool runs[SPAN_CHUNK / 4];
  const uint32_t* texRows[ROW_BATCH];
  for (int64_t x = colFirst; x < colEnd; x += SPAN_CHUNK) {
    const int n = static_cast<int>(std::min<int64_t>(SPAN_CHUNK, colEnd - x));
    NearestColumns(tex, mPipe.sampler.clampU, u + du * (x - colFirst), du, n, cols, runs);
    for (int64_t row = rowFirst; row < rowEnd; row += ROW_BATCH) {
      const int batch = static_cast<int>(std::min<int64_t>(ROW_BATCH, rowEnd - row));
      texRowsAt(row, batch, texRows);
      rows(texRows, batch, cols, runs, n, mPipe.color, mPipe.PixelAt(static_cast<int>(x), static_cast<int>(row)),
           mPipe.stride);
    }
  }
}

void Rasterizer::Line(const ScreenVertex& a, const ScreenVertex& b) {
  if (Misses(a.y, b.y)) return;
  auto pixel = [](float v) {
    double d = v;
    if (!(d == d)) d = 0;
    return static_cast<int64_t>(std::floor(std::clamp(d, -MAX_COORD, MAX_COORD)));
  };
  const int64_t xa = pixel(a.x), ya = pixel(a.y), xb = pixel(b.x), yb = pixel(b.y);
  const int64_t dx = xb - xa, dy = yb - ya;
  const int64_t steps = std::max(std::llabs(dx), std::llabs(dy));
  if (steps == 0) return;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);

  // Only the steps whose major coordinate lies inside the clip rectangle.
  const int64_t majorStart = xMajor ? xa : ya;
  const int64_t majorDir = (xMajor ? dx : dy) > 0 ? 1 : -1;
  const int64_t lo = xMajor ? mClip.x0 : mClip.y0;
  const int64_t hi = xMajor ? mClip.x1 : mClip.y1;  // exclusive
  int64_t iFirst, iEnd;
  if (majorDir > 0) {
    iFirst = std::max<int64_t>(0, lo - majorStart);
    iEnd = std::min<int64_t>(steps, hi - majorStart);
  } else {
    iFirst = std::max<int64_t>(0, majorStart - (hi - 1));
    iEnd = std::min<int64_t>(steps, majorStart - lo + 1);
  }
  if (iFirst >= iEnd) return;

  const bool smooth = mSmooth && a.color != b.color;
  mPipe.smooth = smooth;
  mPipe.color = b.color;
  const Texture& tex = mPipe.sampler.texture;
  const int64_t minorDelta = xMajor ? dy : dx;
  const int64_t minorStart = xMajor ? ya : xa;
  SpanAttribs at;
  for (int64_t i = iFirst; i < iEnd; ++i) {
    const int64_t major = majorStart + majorDir * i;
    // Minor coordinate rounded to the nearest pixel along the path.
    const int64_t minor = minorStart + FloorDiv(2 * i * minorDelta + steps, 2 * steps);
    const int64_t x = xMajor ? major : minor;
    const int64_t y = xMajor ? minor : major;
    if (x < mClip.x0 || x >= mClip.x1 || y < mClip.y0 || y >= mClip.y1) continue;
    const double t = static_cast<double>(i) / static_cast<double>(steps);
    if (mPipe.textured) {
      at.u = TexelFixed(a.u + (static_cast<double>(b.u) - a.u) * t, tex.width, mPipe.sampler.clampU);
      at.v = TexelFixed(a.v + (static_cast<double>(b.v) - a.v) * t, tex.height, mPipe.sampler.clampV);
    }
    if (smooth) {
      for (int k = 0; k < 4; ++k) {
        at.c[k] = ColorFixed(ChannelOf(a.color, k) + (ChannelOf(b.color, k) - ChannelOf(a.color, k)) * t);
      }
    }
    at.z = DepthFixed(a.z + (static_cast<double>(b.z) - a.z) * t);
    mPipe.Span(static_cast<int>(x), static_cast<int>(y), 1, at);
  }
}

void Rasterizer::Point(const ScreenVertex& a) {
  if (Misses(a.y, a.y)) return;
  const double fx = std::floor(static_cast<double>(a.x));
  const double fy = std::floor(static_cast<double>(a.y));
  if (!(fx >= mClip.x0 && fx < mClip.x1 && fy >= mClip.y0 && fy < mClip.y1)) return;
  mPipe.smooth = false;
  mPipe.color = a.color;
  SpanAttribs at;
  at.z = DepthFixed(a.z);
  const Texture& tex = mPipe.sampler.texture;
  if (mPipe.textured) {
    at.u = TexelFixed(a.u, tex.width, mPipe.sampler.clampU);
    at.v = TexelFixed(a.v, tex.height, mPipe.sampler.clampV);
  }
  mPipe.Span(static_cast<int>(fx), static_cast<int>(fy), 1, at);
}

}  // namespace ge
