#pragma once
// A tiny drawing script language for checking the raster surface against
// the reference images in tests/data/gdi-golden/, by hand (quorl-raster)
// or in unit_drawing; not part of the program. One operation per line, '#'
// starts a comment line, colours are 0x00BBGGRR written as hex without "0x":
//
//   size W H                 new white surface; 1-pixel black pen, hollow brush, copy mode
//   pen WIDTH COLOUR         solid pen
//   brush COLOUR | brush hollow
//   rop copy | rop notxor
//   pixel X Y COLOUR
//   move X Y | line X Y
//   rect L T R B | ellipse L T R B
//   poly N x1 y1 ... xN yN   closed polygon
//   fillrect L T R B COLOUR
//   flood X Y COLOUR         fill the area of the colour found at (X, Y) with COLOUR
//   rgnellipse L T R B       paint the elliptic region of the box black
//   out FILE                 the image is complete (FILE is informational)
//
// Extensions (not in the reference scripts): `polyline N x1 y1 ...`,
// `smooth X0 Y0 X1 Y1 WIDTH COLOUR`, `font HEIGHT FACE`, `textcolour COLOUR`,
// `text L T R B UTF8...` (\n in the text is a line break).

#include <string>
#include <string_view>

#include "drawing/raster_surface.h"

namespace quorlux {

struct GdiScriptResult {
  RasterSurface surface;
  std::string outName;  // argument of the last `out` line, if any
  std::string error;    // "line N: ..." on a malformed line; empty on success
  bool ok() const { return error.empty(); }
};

// Runs a script. Surfaces are limited to the surface's size limits; a
// malformed line stops the run with an error (the surface so far is kept).
GdiScriptResult RunGdiScript(std::string_view script);

}  // namespace quorlux
