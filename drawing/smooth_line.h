#pragma once
// The anti-aliased one-pixel line the patterned pen styles draw with, its
// colour function, and the opacity applied to a stroke's colour.

#include "drawing/colour.h"
#include "drawing/raster_surface.h"

namespace quorlux {

// Anti-aliased line from (x0, y0) to (x1, y1). Each pixel's coverage becomes
// a lightness raise of `colour` (no blending with what is underneath).
// `width` only applies to vertical lines, which are drawn as solid bands of
// `width` columns; every other line is one pixel wide.
void SmoothLine(int x0, int y0, int x1, int y1, int width, Colour colour, RasterSurface& surface);

// `colour` with its lightness raised by v/240 of the way to the lightest
// value the conversion returns (240 on the 0..240 HLS scale). v <= 0 keeps
// the lightness; v >= 240 gives the grey (240, 240, 240).
Colour Lighten(Colour colour, int v);

// Mixes each channel with white by the opacity alpha (1 = unchanged,
// 0 = white): c' = trunc(c * alpha + 255 * (1 - alpha)) in float.
Colour ApplyTransparency(Colour colour, float alpha);

}  // namespace quorlux
