#include "drawing/elliptic_region.h"

#include <algorithm>
#include <cstdlib>

namespace quorlux {

EllipticRegion::EllipticRegion(const Rect& box) {
  std::int64_t left = std::min(box.left, box.right);
  std::int64_t right = std::max(box.left, box.right);
  std::int64_t top = std::min(box.top, box.bottom);
  std::int64_t bottom = std::max(box.top, box.bottom);
  // The region excludes the box's right column and bottom row.
  right -= 1;
  bottom -= 1;
  if (right <= left || bottom <= top) return;  // empty
  const std::int64_t w = right - left;
  const std::int64_t h = bottom - top;
  bounds_ = Rect{std::int32_t(left), std::int32_t(top), std::int32_t(right), std::int32_t(bottom)};
  if (w < 2 || h < 2) {
    rows_.assign(std::size_t(h), Span{0, std::int32_t(w)});
    return;
  }
  // Rows of a huge box: the table is bounded by the surface limit checks of
  // the callers; refuse absurd heights rather than allocate gigabytes.
  if (h > (std::int64_t(1) << 26)) {
    bounds_ = Rect{};
    return;
  }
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
  for (std::int64_t i = 0; i < h / 2; ++i) rows_[std::size_t(i)] = rows_[std::size_t(b - i)];
}

EllipticRegion::Span EllipticRegion::RowSpan(std::int32_t y) const {
  if (y < bounds_.top || y >= bounds_.bottom) return Span{};
  const Span s = rows_[std::size_t(std::int64_t(y) - bounds_.top)];
  if (s.right <= s.left) return Span{};
  return Span{std::int32_t(bounds_.left + s.left), std::int32_t(bounds_.left + s.right)};
}

bool EllipticRegion::Contains(std::int32_t x, std::int32_t y) const {
  const Span s = RowSpan(y);
  return x >= s.left && x < s.right;
}

EllipticRegion EllipticRegion::Offset(std::int32_t dx, std::int32_t dy) const {
  EllipticRegion r = *this;
  r.bounds_.left += dx;
  r.bounds_.right += dx;
  r.bounds_.top += dy;
  r.bounds_.bottom += dy;
  return r;
}

}  // namespace quorlux
