/*
 * Draws one spray blot by picking random points in the box around (x, y) and keeping only those
 * inside the circle, until kSprayDots dots are drawn.
 */
#include "drawing/spray.h"

#include "drawing/elliptic_region.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_coords.h"
#include "drawing/spray_random.h"

namespace quorlux {

void SprayBlot(int32_t x, int32_t y, Colour colour, RasterSurface& surface) {
  surface.SelectPen(2, colour);
  const EllipticRegion region(Rect{ClampCoord(int64_t(x) - kSprayRadius),
                                   ClampCoord(int64_t(y) - kSprayRadius),
                                   ClampCoord(int64_t(x) + kSprayRadius),
                                   ClampCoord(int64_t(y) + kSprayRadius)});
  // Without this return, the loop below could never place a dot and would not end.
  if (region.IsEmpty()) return;
  const Rect box = region.Bounds();
  const int64_t spanX = box.Width() + 1;
  const int64_t spanY = box.Height() + 1;
  // Reseeding on every call gives each blot the same dot pattern.
  MsvcRand rand(kSpraySeed);
  for (int placed = 0; placed < kSprayDots;) {
    const int64_t r1 = rand.Next();
    const int64_t r2 = rand.Next();
    // The span is the width plus one, so the offsets reach from box.left to box.left + Width().
    const int64_t cx = box.left + r1 % spanX;
    const int64_t cy = box.top + r2 % spanY;
    if (!region.Contains(static_cast<int32_t>(cx), static_cast<int32_t>(cy))) continue;
    // A zero-length line draws a dot with the width-2 pen.
    surface.MoveTo(static_cast<int>(cx), static_cast<int>(cy));
    surface.LineTo(static_cast<int>(cx), static_cast<int>(cy));
    ++placed;
  }
}

}  // namespace quorlux
