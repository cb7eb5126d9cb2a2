/*
 * Builds per-row column spans of the ellipse inscribed in a box and answers span and containment
 * queries from them. Normal boxes get a table from an integer midpoint walk, very thin boxes are
 * whole rectangles, and huge ones compute each row from the ellipse equation.
 */
#include "drawing/elliptic_region.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <tuple>

namespace quorlux {

EllipticRegion::EllipticRegion(const Rect& box) {
  std::int64_t left = std::min(box.left, box.right);
  std::int64_t right = std::max(box.left, box.right);
  std::int64_t top = std::min(box.top, box.bottom);
  std::int64_t bottom = std::max(box.top, box.bottom);
  // The region excludes the box's right column and bottom row.
  right -= 1;
  bottom -= 1;
  // A box 1 pixel wide collapses to right == left here and gives an empty region.
  if (right <= left || bottom <= top) return;  // empty
  const std::int64_t w = right - left;
  const std::int64_t h = bottom - top;
  bounds_ = Rect{std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom)};
  // The box (0, 0, 2, 10) leaves w = 1 and becomes a 1 by 9 rectangle.
  if (w < 2 || h < 2) {
    rectangle_ = true;  // too thin for an ellipse
    return;
  }
  if (w > kTableLimit || h > kTableLimit) {
    analytic_ = true;
    return;
  }
  // For the box (5, 5, 25, 25), w = h = 19, so 19 rows are made and the walk starts at the middle
  // row 9.
  rows_.assign(std::size_t(h), Span{0, std::int32_t(w)});
  // Integer midpoint ellipse (after A. Zingl): walks the lower right
  // quadrant from the middle row outwards, narrowing each further row.
  const std::int64_t a = w - 1;
  const std::int64_t b = h - 1;
  const __int128 asq = __int128(8) * a * a;
  const __int128 bsq = __int128(8) * b * b;
  __int128 dx = __int128(4) * b * b * (1 - a);
  __int128 dy = __int128(4) * a * a * (1 + (b % 2));
  __int128 err = dx + dy + __int128(a) * a * (b % 2);
  std::int64_t x = 0;
  std::int64_t y = h / 2;
  rows_[std::size_t(y)] = Span{0, std::int32_t(w)};
  while (x <= w / 2) {
    const __int128 e2 = 2 * err;
    if (e2 >= dx) {
      ++x;
      err += dx += bsq;
    }
    if (e2 <= dy) {
      ++y;
      err += dy += asq;
      if (y < h) rows_[std::size_t(y)] = Span{std::int32_t(x), std::int32_t(w - x)};
    }
  }
  // Row i takes the span of row h - 1 - i, mirroring the lower half onto the upper one; with h =
  // 19, row 0 copies row 18.
  for (std::int64_t i = 0; i < h / 2; ++i) rows_[std::size_t(i)] = rows_[std::size_t(b - i)];
}

namespace {
std::int32_t ClampTo32(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

std::pair<std::int64_t, std::int64_t> EllipticRegion::AnalyticSpan(std::int64_t row) const {
  // Relative to bounds_.left; callers add it in 64-bit.
  const double w = double(bounds_.Width()), h = double(bounds_.Height());
  // Each row is sampled at its centre, scaled so that the box's top and bottom edges fall at -1
  // and 1.
  const double dy = (double(row) + 0.5 - h / 2) / (h / 2);
  const double q = 1.0 - dy * dy;
  if (q <= 0) return {0, 0};
  const double half = w / 2 * std::sqrt(q);
  // Keeps the columns c whose centre c + 0.5 is at most half away from w / 2; r is one past the
  // last such column.
  const double l = std::ceil(w / 2 - half - 0.5);
  const double r = std::floor(w / 2 + half - 0.5) + 1;
  if (r <= l) return {0, 0};
  return {std::int64_t(l), std::int64_t(r)};
}

EllipticRegion::Span EllipticRegion::RowSpan(std::int32_t y) const {
  if (y < bounds_.top || y >= bounds_.bottom) return Span{};
  const std::int64_t row = std::int64_t(y) - bounds_.top;
  std::int64_t l, r;
  if (rectangle_) {
    l = 0;
    r = bounds_.Width();
  } else if (analytic_) {
    std::tie(l, r) = AnalyticSpan(row);
  } else {
    l = rows_[std::size_t(row)].left;
    r = rows_[std::size_t(row)].right;
  }
  if (r <= l) return Span{};
  // bounds_.left is added in 64-bit and clamped, so an analytic span near the int limits cannot
  // wrap.
  return Span{ClampTo32(bounds_.left + l), ClampTo32(bounds_.left + r)};
}

bool EllipticRegion::Contains(std::int32_t x, std::int32_t y) const {
  const Span s = RowSpan(y);
  return x >= s.left && x < s.right;
}

EllipticRegion EllipticRegion::Offset(std::int32_t dx, std::int32_t dy) const {
  const std::int64_t l = std::int64_t(bounds_.left) + dx, r = std::int64_t(bounds_.right) + dx;
  const std::int64_t t = std::int64_t(bounds_.top) + dy, b = std::int64_t(bounds_.bottom) + dy;
  // A region pushed past the int range would wrap around: give nothing.
  if (l < INT32_MIN || r > INT32_MAX || t < INT32_MIN || b > INT32_MAX) return EllipticRegion();
  EllipticRegion out = *this;
  out.bounds_ = Rect{std::int32_t(l), std::int32_t(t), std::int32_t(r), std::int32_t(b)};
  return out;
}

}  // namespace quorlux
