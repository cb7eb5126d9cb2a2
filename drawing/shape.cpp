#include "drawing/shape.h"

#include "drawing/raster_surface.h"

namespace quorlux {

void Shape::Draw(RasterSurface& surface) {
  DocumentArea document{surface.Width(), surface.Height()};
  DoDraw(surface, document);
}

}  // namespace quorlux
