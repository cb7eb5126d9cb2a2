#pragma once
// The board as a PDF: one PDF page per board page, each the page's full
// render as an image placed at kPdfDotsPerInch, so that printing shows
// every board pixel sharp. Plain code (no PDF library): images are
// run-length encoded (/RunLengthDecode), which a white board shrinks well.

#include "drawing/raster_surface.h"

#include <cstdint>
#include <span>
#include <vector>

namespace quorlux {

inline constexpr int kPdfDotsPerInch = 150;

// `pages` must not be empty; each page is drawn as it is.
std::vector<uint8_t> BoardPdf(std::span<const RasterSurface> pages);

}  // namespace quorlux
