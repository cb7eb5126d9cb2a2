#include "drawing/smooth_line.h"

namespace quorlux {

void SmoothLine(int, int, int, int, int, Colour, RasterSurface&) {}
Colour Lighten(Colour colour, int) { return colour; }
Colour ApplyTransparency(Colour colour, float) { return colour; }

}  // namespace quorlux
