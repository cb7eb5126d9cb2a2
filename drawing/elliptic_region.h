#pragma once
// The elliptic region inscribed in a box, with the platform's region rules:
// the box is normalised, its right column and bottom row are NOT part of the
// region (so the box (5, 5, 25, 25) gives a region 19 pixels across), and
// boxes thinner than 2 pixels after that degenerate to a rectangle.
//
// Used by the spray blot (which point candidates lie inside) and as the
// round cap / join of wide pens.

#include <cstdint>
#include <utility>
#include <vector>

#include "drawing/geometry.h"

namespace quorlux {

class EllipticRegion {
 public:
  EllipticRegion() = default;
  explicit EllipticRegion(const Rect& box);

  // Bounding box of the region (half-open).
  const Rect& Bounds() const { return bounds_; }
  bool IsEmpty() const { return bounds_.IsEmpty(); }
  bool Contains(std::int32_t x, std::int32_t y) const;

  // Covered columns [left, right) of row y; left == right when the row is
  // outside the region.
  struct Span {
    std::int32_t left = 0;
    std::int32_t right = 0;
  };
  Span RowSpan(std::int32_t y) const;

  // The same region shifted by (dx, dy); empty when that would leave the
  // int coordinate range.
  EllipticRegion Offset(std::int32_t dx, std::int32_t dy) const;

 private:
  // Boxes far larger than any surface (only hostile input makes them) use
  // the analytic ellipse per row instead of a table of every row.
  static constexpr std::int64_t kTableLimit = 32768;
  std::pair<std::int64_t, std::int64_t> AnalyticSpan(std::int64_t rowFromTop) const;

  Rect bounds_;
  bool analytic_ = false;
  bool rectangle_ = false;
  // One span per row from bounds_.top, in coordinates relative to
  // bounds_.left (so an offset region shares the same table).
  std::vector<Span> rows_;
};

}  // namespace quorlux
