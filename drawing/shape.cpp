/*
 * Lets a document grow only as far as one raster surface can hold it. It also gives the
 * one-argument Draw a document rectangle taken from the surface itself.
 */
#include "drawing/shape.h"

#include "drawing/raster_surface.h"

#include <algorithm>

namespace quorlux {

static_assert(kMaxDocumentSide == RasterSurface::kMaxSide && kMaxDocumentPixels == RasterSurface::kMaxPixels,
              "a document must always fit one raster surface");

DocumentArea GrownArea(DocumentArea area, int64_t width, int64_t height) {
  auto side = [](int32_t current, int64_t wanted, int32_t other) {
    // The width uses the old height and the height uses the new width. For example, 100x100 asked
    // for 20000x5000 becomes 16384 wide, then the height is capped at 67108864/16384 = 4096.
    const int64_t cap = std::min<int64_t>(kMaxDocumentSide, kMaxDocumentPixels / std::max<int32_t>(other, 1));
    return static_cast<int32_t>(std::max<int64_t>(current, std::min(wanted, cap)));
  };
  area.width = side(area.width, width, area.height);
  area.height = side(area.height, height, area.width);
  return area;
}

void Shape::Draw(RasterSurface& surface) {
  DocumentArea document{surface.Width(), surface.Height()};
  DoDraw(surface, document);
}

}  // namespace quorlux
