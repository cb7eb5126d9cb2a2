#pragma once
// Helpers for turning the shapes' real-valued geometry into pixels.

#include "drawing/geometry.h"

#include <cmath>
#include <limits>

namespace quorlux {

// A real coordinate converted to a pixel the way every shape does it:
// truncation toward zero. Values outside the 32-bit range saturate and NaN
// gives 0, so hostile or degenerate input can never reach an undefined
// float-to-int conversion.
inline int32_t TruncCoord(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A 64-bit sum of coordinates brought back into the 32-bit range
// (saturating), for corners computed from hostile points near the limits.
inline int32_t ClampCoord(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

inline Point TruncPoint(double x, double y) { return {TruncCoord(x), TruncCoord(y)}; }

}  // namespace quorlux
