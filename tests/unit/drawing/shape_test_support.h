#pragma once
// Small helpers for the shape and pen-style tests.

#include <cstdint>
#include <string>
#include <vector>

#include "drawing/colour.h"
#include "drawing/geometry.h"
#include "drawing/raster_surface.h"

namespace quorlux::shape_test {

inline int CountPixels(const RasterSurface& s, Colour c) {
  int n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) == c;
  return n;
}

inline int CountNot(const RasterSurface& s, Colour c) {
  return s.Width() * s.Height() - CountPixels(s, c);
}

// Pixels differing between two surfaces of the same size.
inline int CountDifferent(const RasterSurface& a, const RasterSurface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += a.GetPixel(x, y) != b.GetPixel(x, y);
  return n;
}

// Bounding box of the pixels that are not `background` (empty Rect if none).
inline Rect InkBounds(const RasterSurface& s, Colour background = kWhite) {
  Rect r{s.Width(), s.Height(), 0, 0};
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x)
      if (s.GetPixel(x, y) != background) {
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
  return r.IsEmpty() ? Rect{} : r;
}

// A gently winding stroke: x grows by `step` per point, y follows a slow
// wave (so direction, side sign and spacing all get exercised).
inline std::vector<Point> WavyStroke(int count, int x0 = 20, int y0 = 100, int step = 7) {
  std::vector<Point> pts;
  for (int i = 0; i < count; ++i) {
    const int dy = (i % 16 < 8) ? (i % 8) * 3 : (8 - i % 8) * 3;
    pts.push_back({x0 + i * step, y0 + dy});
  }
  return pts;
}

// A straight stroke of `count` points from (x0, y) spaced `step` apart
// (negative step runs left).
inline std::vector<Point> StraightStroke(int count, int x0, int y, int step) {
  std::vector<Point> pts;
  for (int i = 0; i < count; ++i) pts.push_back({x0 + i * step, y});
  return pts;
}

}  // namespace quorlux::shape_test
