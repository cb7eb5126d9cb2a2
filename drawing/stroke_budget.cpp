#include "drawing/stroke_budget.h"

#include <algorithm>
#include <cstdlib>

#include "drawing/shape.h"

namespace quorlux {

namespace {

// Longest stretch of a line that can lie on a document (its diagonal,
// rounded up): clipping cuts everything beyond it.
constexpr int64_t kMaxVisibleLength = 2 * int64_t(kMaxDocumentSide);

int64_t Length(Point a, Point b) {
  const int64_t dx = std::llabs(int64_t(a.x) - b.x), dy = std::llabs(int64_t(a.y) - b.y);
  return std::min<int64_t>(std::max<int64_t>(dx, dy), kMaxVisibleLength);
}

// Per pixel of a patterned segment's length and per sample, in pen pixels:
// the costliest styles (walls, steps, tanks) draw several figures per
// sample and lines with round joins along the curve.
constexpr int64_t kPatternLengthCost = 100;
constexpr int64_t kPatternSampleCost = 250;

}  // namespace

int64_t PenSegmentCost(Point a, Point b, int32_t width) {
  const int64_t w = std::clamp<int64_t>(width, 1, kMaxDocumentSide);
  return (Length(a, b) + w) * w;
}

int64_t PatternSegmentCost(Point a, Point b) {
  return Length(a, b) * kPatternLengthCost + 100 * kPatternSampleCost;
}

int64_t FigureCost(Point a, Point b, int32_t width) {
  const int64_t w = std::clamp<int64_t>(width, 1, kMaxDocumentSide);
  const int64_t dx = std::min<int64_t>(std::llabs(int64_t(a.x) - b.x), kMaxVisibleLength);
  const int64_t dy = std::min<int64_t>(std::llabs(int64_t(a.y) - b.y), kMaxVisibleLength);
  // Perimeter of the box (an ellipse's is shorter), then the pen.
  return (2 * (dx + dy) + w) * w;
}

}  // namespace quorlux
