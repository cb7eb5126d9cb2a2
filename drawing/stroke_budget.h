#pragma once
// What one stroke may cost to draw. A peer chooses the points, the width and
// the style of a stroke, and every member replays it, live and at every
// full repaint; without a bound one stroke (a million points at width 1000,
// or far-flung points of a patterned style) would freeze every copy for
// minutes.
//
// The cost of a piece of stroke is about the pixels it touches: for a pen
// segment (length + width) x width, the length clipped to what a document
// can show. A stroke whose running total would pass kMaxStrokeCost takes no
// further points: they are neither drawn nor stored, on the sender's copy
// and on every receiver alike (the cost depends only on the points, the
// width and the style, which all copies share), so the copies stay in step.
// The budget is far above any stroke a hand draws (fifty times across a
// full HD screen at width 20, in moves of 10 pixels, costs about 6 million).

#include <cstdint>

#include "drawing/geometry.h"

namespace quorlux {

inline constexpr int64_t kMaxStrokeCost = int64_t(40) * 1000 * 1000;

// A line from a to b with a pen of `width` (round caps and joins).
int64_t PenSegmentCost(Point a, Point b, int32_t width);

// One spray blot (a 21 x 21 box, 20 dots of width 2 after about 25 random
// draws; measured as costly as about 2000 pixels of a wide pen).
inline constexpr int64_t kSprayBlotCost = 2000;

// The samples a patterned stroke draws when it grows from a to b: a
// hundred samples, each with its edge lines and its ticks, dots or blocks
// (calibrated on the costliest styles by bench/stroke_worst).
int64_t PatternSegmentCost(Point a, Point b);

// One outline figure (line, arrow, rectangle, ellipse, circle, polygon
// edge) in the box a-b with a pen of `width`: rubber bands draw one per
// pointer move.
int64_t FigureCost(Point a, Point b, int32_t width);

// Keeps the running cost of one stroke.
class StrokeBudget {
 public:
  // Adds `cost`; false (and the stroke stays spent) once the total would
  // pass kMaxStrokeCost.
  bool Spend(int64_t cost) {
    if (spent_ > kMaxStrokeCost - cost) {
      spent_ = kMaxStrokeCost + 1;
      return false;
    }
    spent_ += cost;
    return true;
  }
  int64_t Spent() const { return spent_; }

 private:
  int64_t spent_ = 0;
};

}  // namespace quorlux
