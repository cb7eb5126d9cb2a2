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
  return std::min(std::max(dx, dy), kMaxVisibleLength);
}

// Widest footprint of any patterned style: edges, blocks and ticks of a
// few pixels, dots of radius 5, crosses and teeth up to about 10 pixels.
constexpr int64_t kPatternFootprint = 12;
// What each sample costs beyond its share of the length (a square root,
// trigonometry, a dot or tick).
constexpr int64_t kPatternSampleCost = 24;

}  // namespace

int64_t PenSegmentCost(Point a, Point b, int32_t width) {
  const int64_t w = std::clamp<int64_t>(width, 1, kMaxDocumentSide);
  return (Length(a, b) + w) * w;
}

int64_t PatternSegmentCost(Point a, Point b) {
  // The smoothed curve can swing out beyond its points by about half a
  // segment on either side.
  return 2 * Length(a, b) * kPatternFootprint + 100 * kPatternSampleCost;
}

int64_t FigureCost(Point a, Point b, int32_t width) {
  const int64_t w = std::clamp<int64_t>(width, 1, kMaxDocumentSide);
  const int64_t dx = std::min(std::llabs(int64_t(a.x) - b.x), kMaxVisibleLength);
  const int64_t dy = std::min(std::llabs(int64_t(a.y) - b.y), kMaxVisibleLength);
  // Perimeter of the box (an ellipse's is shorter), then the pen.
  return (2 * (dx + dy) + w) * w;
}

}  // namespace quorlux
