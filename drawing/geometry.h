#pragma once
// Integer points and rectangles in surface (document) pixels.

#include <cstdint>

namespace quorlux {

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Half-open: covers columns left .. right - 1 and rows top .. bottom - 1.
struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int64_t Width() const { return std::int64_t(right) - left; }
  std::int64_t Height() const { return std::int64_t(bottom) - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(std::int32_t x, std::int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  // The same rectangle with swapped left/right or top/bottom put in order.
  Rect Normalised() const {
    Rect r = *this;
    if (r.left > r.right) { auto t = r.left; r.left = r.right; r.right = t; }
    if (r.top > r.bottom) { auto t = r.top; r.top = r.bottom; r.bottom = t; }
    return r;
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

}  // namespace quorlux
