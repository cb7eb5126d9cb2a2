#pragma once
// The canvas works in two coordinate systems with the same point type: view
// coordinates (relative to the visible part of the document) and document
// coordinates (view + scroll offset).

#include "drawing/geometry.h"

namespace quorlux {

using CanvasPoint = Point;
using CanvasRect = Rect;

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace quorlux
