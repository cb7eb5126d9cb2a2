#pragma once
// Internal to the raster surface: the scan-conversion primitives every
// public drawing call is built from. Coordinates are 64-bit so that any
// int input (and sums of two of them) is exact; everything is clipped to the
// surface before a pixel is touched.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "drawing/raster_surface.h"
#include "drawing/span_fill.h"

namespace quorlux {

struct P64 {
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const P64&, const P64&) = default;
};

// A row of union mode: its first spans, and whether more were spilled to
// a list of their own (rare: an outline crosses a row a few times).
struct UnionRow {
  std::int32_t count = 0;
  bool spilled = false;
  std::pair<int, int> spans[3];
};

class RasterPainter {
 public:
  explicit RasterPainter(RasterSurface& surface);
  ~RasterPainter();

  // Selects what Span/Dot paint with: the pen colour or the brush colour,
  // combined with the surface's pen mode.
  void BeginPen();
  void BeginBrush();

  // Union mode: spans are collected and every covered pixel is painted once
  // at EndUnion(). Needed when overlapping pieces (segments, caps, joins)
  // make up one figure and the pen mode is not idempotent (not-XOR).
  void BeginUnion();
  void EndUnion();

  // Paints columns [x0, x1) of row y (clipped).
  void Span(std::int64_t y, std::int64_t x0, std::int64_t x1);
  void Dot(std::int64_t x, std::int64_t y) { Span(y, x, x + 1); }

  // A 1-pixel line from a to b with the platform's pixel choice; the end
  // pixel b is not drawn.
  void ThinLine(P64 a, P64 b);
  // The band of a wide pen between two points (no caps).
  void WideSegment(P64 a, P64 b, int width);
  // The round cap / join of a wide pen centred on p.
  void Cap(P64 p, int width);
  // The caps centred on every point of the box from .. to (inclusive; one
  // row or one column of points), as the union of those caps. Needs a
  // nested cap table (see CapTable in the .cpp).
  void CapBlock(P64 from, P64 to, int width);
  // Both caps and the band of one wide segment. In not-XOR or union mode
  // the pieces are merged row by row, so that every covered pixel is
  // painted once without union mode; in copy mode they are painted one
  // after the other.
  void WideLine(P64 a, P64 b, int width);
  // A wide-pen polyline: segment bands plus a round cap or join at every
  // vertex. `closed` adds the segment back to the first point. A figure of
  // more than two distinct points overlaps itself and must be drawn in
  // union mode.
  void WidePolyline(std::span<const P64> points, bool closed, int width);
  // Pen outline of a polyline with the current pen (thin or wide).
  void PenPolyline(std::span<const P64> points, bool closed);
  // Even-odd fill of a polygon, sampling pixel (x, y) at the point (x, y):
  // left and top edges are inside, right and bottom edges outside.
  void FillPolygon(std::span<const P64> points);
  // The same for four points, without any allocation (wide-pen bands).
  void FillQuad(const P64 (&points)[4]);
  void FillRegion(const EllipticRegion& region);
  // Pen outline of an ellipse far larger than any surface: the boundary
  // pixels of its region, only where they can touch the surface.
  void HugeEllipseOutline(const Rect& box);

  // Points of the platform's ellipse outline for the box [l, r) x [t, b),
  // into `out` (its storage is reused).
  static void EllipsePoints(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b, std::vector<P64>& out);

  RasterSurface& surface() { return s_; }

 private:
  void PaintSpan(int y, int x0, int x1);
  // Union mode: adds an already clipped span (row bounds updated by caller).
  void AddUnionSpan(int y, int x0, int x1);
  void SpillUnionSpan(int y, int x0, int x1);

  RasterSurface& s_;
  // What this painter wrote (device pixels), reported to the surface once
  // when it is done rather than for every span.
  int changedL_ = INT_MAX, changedT_ = INT_MAX, changedR_ = INT_MIN, changedB_ = INT_MIN;
  Pixel colour_ = 0;
  bool invert_ = false;
  // Union mode: per-row span lists (storage reused between calls on one
  // thread); rows [unionTop_, unionBottom_) have been touched.
  bool union_ = false;
  UnionRow* unionData_ = nullptr;
  std::vector<std::pair<int, int>>* unionMore_ = nullptr;  // spans past a row's own
  int unionTop_ = 0;
  int unionBottom_ = 0;
};

// The two innermost steps, inline: every figure is made of them.
inline void RasterPainter::Span(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  if (y < 0 || y >= s_.height_) return;
  x0 = std::max<std::int64_t>(x0, 0);
  x1 = std::min<std::int64_t>(x1, s_.width_);
  if (x0 >= x1) return;
  if (union_) {
    AddUnionSpan(int(y), int(x0), int(x1));
    unionTop_ = std::min(unionTop_, int(y));
    unionBottom_ = std::max(unionBottom_, int(y) + 1);
    return;
  }
  PaintSpan(int(y), int(x0), int(x1));
}

inline void RasterPainter::AddUnionSpan(int y, int x0, int x1) {
  UnionRow& row = unionData_[y];
  // Pieces of one figure arrive in path order, so a new span mostly
  // overlaps the row's last one: merge it there and keep lists short.
  if (row.count > 0) {
    auto& last = row.spans[row.count - 1];
    if (x0 <= last.second && x1 >= last.first) {
      last.first = std::min(last.first, x0);
      last.second = std::max(last.second, x1);
      return;
    }
  }
  if (row.count < 3) row.spans[row.count++] = {x0, x1};
  else SpillUnionSpan(y, x0, x1);
}

inline void RasterPainter::PaintSpan(int y, int x0, int x1) {
  changedL_ = std::min(changedL_, x0);
  changedR_ = std::max(changedR_, x1);
  changedT_ = std::min(changedT_, y);
  changedB_ = std::max(changedB_, y + 1);
  Pixel* row = s_.Row(y) + x0;
  // Figures are painted row by row downwards, and each row of a 1080p
  // surface is 7.5 KiB on from the last: further than the hardware follows.
  // Asking for the same columns two rows down now hides most of the cache
  // misses that the stores would otherwise wait for.
  if (y + 2 < s_.height_) __builtin_prefetch(row + 2 * std::size_t(s_.width_), 1);
  // not-XOR: ~(p ^ c) == p ^ ~c.
  if (!invert_) FillPixels(row, std::size_t(x1 - x0), colour_);
  else XorPixels(row, std::size_t(x1 - x0), ~colour_);
}

}  // namespace quorlux
