#include "drawing/shape_figures.h"

#include <cmath>
#include <cstdlib>

#include "drawing/raster_surface.h"

namespace quorlux {

void LineShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectPen(width, colour);
  // The start pixel is set explicitly: a 1-pixel LineTo leaves out its end,
  // so a line whose two points coincide would otherwise show nothing.
  surface.SetPixel(x1, y1, colour);
  surface.MoveTo(x1, y1);
  surface.LineTo(x2, y2);
}

void PolygonEdge::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectPen(width, colour);
  surface.SelectHollowBrush();
  surface.MoveTo(x1, y1);
  surface.LineTo(x2, y2);
}

void RectangleShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectPen(width, colour);
  surface.SelectHollowBrush();
  surface.Rectangle(x1, y1, x2, y2);
}

void EllipseShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectPen(width, colour);
  surface.SelectHollowBrush();
  surface.Ellipse(x1, y1, x2, y2);
}

void CircleShape::NormaliseCorner(int32_t x1, int32_t y1, int32_t& x2, int32_t& y2) {
  // 64-bit: hostile corners far apart must not overflow the difference.
  const int64_t dx = std::llabs(int64_t(x2) - x1);
  const int64_t dy = std::llabs(int64_t(y2) - y1);
  const int64_t d = dx < dy ? dx : dy;
  // d <= |x2 - x1|, so x1 +- d lies between x1 and x2 and fits in 32 bits.
  x2 = static_cast<int32_t>(x2 < x1 ? x1 - d : x1 + d);
  y2 = static_cast<int32_t>(y2 < y1 ? y1 - d : y1 + d);
}

void CircleShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectPen(width, colour);
  surface.SelectHollowBrush();
  NormaliseCorner(x1, y1, x2, y2);
  surface.Ellipse(x1, y1, x2, y2);
}

ArrowHead ArrowHeadFor(int32_t width) {
  if (width <= 10) return {15.0f, 1.5f};
  if (width <= 20) return {25.0f, 1.2f};
  return {30.0f, 1.0f};
}

ArrowBarbs ArrowBarbsFor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width) {
  const ArrowHead head = ArrowHeadFor(width);
  const double l = head.length;
  const double w = head.Spread();
  // Direction from the tip back toward the tail; atan2(0, 0) is 0, so a
  // zero-length arrow has both barbs pointing right of the tip.
  const double theta = std::atan2(double(y1) - y2, double(x1) - x2);
  const double c = std::cos(theta), s = std::sin(theta);
  ArrowBarbs barbs;
  barbs.a = {TruncCoord(x2 + double(TruncCoord(l * c - w * s))),
             TruncCoord(y2 + double(TruncCoord(l * s + w * c)))};
  barbs.b = {TruncCoord(x2 + double(TruncCoord(l * c + w * s))),
             TruncCoord(y2 - double(TruncCoord(w * c - l * s)))};
  return barbs;
}

void ArrowShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectPen(width, colour);
  surface.SelectHollowBrush();
  const ArrowBarbs barbs = ArrowBarbsFor(x1, y1, x2, y2, width);
  surface.MoveTo(x1, y1);
  surface.LineTo(x2, y2);
  surface.MoveTo(x2, y2);
  surface.LineTo(barbs.a.x, barbs.a.y);
  surface.MoveTo(x2, y2);
  surface.LineTo(barbs.b.x, barbs.b.y);
}

void FreehandStroke::DoDraw(RasterSurface& surface, DocumentArea&) {
  if (points.empty()) return;
  surface.SelectPen(width, colour);
  surface.SelectHollowBrush();
  const Point p0 = points.front();
  // The first point is marked on its own so that a stroke that never moved
  // still shows: one pixel, or a dot of the pen's width.
  if (width <= 1) {  // widths 0 and 1 both stroke single pixels
    surface.SetPixel(p0.x, p0.y, colour);
  } else {
    surface.MoveTo(p0.x, p0.y);
    surface.LineTo(p0.x, p0.y);
  }
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    surface.MoveTo(points[i].x, points[i].y);
    surface.LineTo(points[i + 1].x, points[i + 1].y);
  }
}

void FloodFillShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  surface.SelectSolidBrush(colour);
  surface.FloodFill(x, y, surface.GetPixel(x, y));
}

}  // namespace quorlux
