#pragma once
// The spray blot: 20 dots of width 2 scattered over a circle of diameter 20
// around a point. The scatter comes from the C-library generator seeded with
// 5 before every blot, so every blot (on every peer) has the same pattern
// relative to its point.

#include <cstdint>

#include "drawing/colour.h"

namespace quorlux {

class RasterSurface;

inline constexpr int kSprayDots = 20;
inline constexpr int kSprayRadius = 10;
inline constexpr uint32_t kSpraySeed = 5;

// Draws one blot centred on (x, y) in `colour`. Leaves the surface's pen
// selection changed (callers never rely on it).
void SprayBlot(int32_t x, int32_t y, Colour colour, RasterSurface& surface);

}  // namespace quorlux
