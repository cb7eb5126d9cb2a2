/*
 * Draws the spray and eraser strokes and maps eraser panel options to square sides. A spray stroke
 * stamps one spray blot at each point. An eraser stroke paints white along its points, with filled
 * squares at the first and last point.
 */
#include "drawing/shape_strokes.h"

#include "drawing/raster_surface.h"
#include "drawing/shape_coords.h"
#include "drawing/spray.h"

namespace quorlux {

void SprayStroke::DoDraw(RasterSurface& surface, DocumentArea&) {
  for (const Point& p : points) SprayBlot(p.x, p.y, colour, surface);
}

void EraserStroke::DoDraw(RasterSurface& surface, DocumentArea&) {
  // With fewer than two points or a non-positive size, nothing is drawn.
  if (points.size() < 2 || size <= 0) return;
  const auto square = [&](Point p) {
    // The sums are taken in 64 bits before ClampCoord, so a coordinate near the int32 limit plus
    // size cannot overflow.
    return Rect{p.x, p.y, ClampCoord(int64_t(p.x) + size), ClampCoord(int64_t(p.y) + size)};
  };
  // The pen runs through the square's centre, half a side from its top-left corner (size 32 gives
  // an offset of 16).
  const int32_t half = size / 2;
  surface.FillRect(square(points.front()), kWhite);
  surface.SelectPen(size, kWhite);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    surface.MoveTo(ClampCoord(int64_t(points[i].x) + half), ClampCoord(int64_t(points[i].y) + half));
    surface.LineTo(ClampCoord(int64_t(points[i + 1].x) + half),
                   ClampCoord(int64_t(points[i + 1].y) + half));
  }
  surface.FillRect(square(points.back()), kWhite);
}

int32_t EraserSizeForOption(int option) {
  static constexpr int32_t kSizes[4] = {8, 32, 64, 128};
  return option >= 0 && option < 4 ? kSizes[option] : kSizes[0];
}

}  // namespace quorlux
