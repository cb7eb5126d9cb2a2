#pragma once
// Integer pixel geometry shared by the canvas: points and rectangles in
// either view coordinates (relative to the visible part of the document) or
// document coordinates (view + scroll offset).

#include <algorithm>
#include <cstdint>

namespace quorlux {

struct CanvasPoint {
  int32_t x = 0, y = 0;
  friend bool operator==(const CanvasPoint&, const CanvasPoint&) = default;
};

// Half-open on the right and bottom, like the platform's rectangles.
struct CanvasRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(CanvasPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  friend bool operator==(const CanvasRect&, const CanvasRect&) = default;
};

inline CanvasPoint operator+(CanvasPoint a, CanvasPoint b) { return {a.x + b.x, a.y + b.y}; }
inline CanvasPoint operator-(CanvasPoint a, CanvasPoint b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace quorlux
