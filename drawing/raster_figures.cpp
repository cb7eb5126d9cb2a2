// Lines and figures of RasterSurface (pen outline, brush interior).
#include <algorithm>
#include <cstdlib>

#include "drawing/raster_painter.h"
#include "drawing/raster_surface.h"

namespace quorlux {

namespace {
// Larger boxes than this (twice the largest surface side) are drawn from
// the analytic ellipse clipped to the surface, so that drawing one costs
// the surface's size rather than the ellipse's perimeter.
constexpr std::int64_t kHugeEllipse = 2 * RasterSurface::kMaxSide;
}  // namespace

void RasterSurface::MoveTo(int x, int y) { state_.position = Point{x, y}; }

void RasterSurface::LineTo(int x, int y) {
  const P64 pts[2] = {{PenCentre(state_.position.x), PenCentre(state_.position.y)},
                      {PenCentre(x), PenCentre(y)}};
  const DevicePen pen(*this);
  RasterPainter painter(*this);
  painter.PenPolyline(pts, false);
  state_.position = Point{x, y};
}

void RasterSurface::Polyline(std::span<const Point> points) {
  std::vector<P64> pts;
  pts.reserve(points.size());
  for (const Point& p : points) pts.push_back({PenCentre(p.x), PenCentre(p.y)});
  const DevicePen pen(*this);
  RasterPainter painter(*this);
  painter.PenPolyline(pts, false);
}

void RasterSurface::Rectangle(int left, int top, int right, int bottom) {
  const Rect box = Rect{left, top, right, bottom}.Normalised();
  if (box.left == box.right || box.top == box.bottom) return;
  const std::int64_t l = box.left, t = box.top;
  const std::int64_t r = std::int64_t(box.right) - 1, b = std::int64_t(box.bottom) - 1;  // inclusive
  const int pw = state_.pen.width;
  RasterPainter painter(*this);
  if (!state_.brush.hollow) {
    painter.BeginBrush();
    // The interior inside the pen's band; with a wide pen the band is
    // painted over it afterwards.
    std::int64_t il = l, it = t, ir = r, ib = b;
    if (pw <= 1) {
      il += (pw + 1) / 2;
      it += (pw + 1) / 2;
      ir -= pw / 2;
      ib -= pw / 2;
    }
    // On a scaled surface each interior pixel is its block of device pixels.
    const std::int64_t k = scale_;
    const std::int64_t y0 = std::max<std::int64_t>(it * k, 0), y1 = std::min<std::int64_t>(ib * k, height_);
    for (std::int64_t y = y0; y < y1; ++y) painter.Span(y, il * k, ir * k);
  }
  // Counter-clockwise from the top-right corner.
  const P64 pts[4] = {{PenCentre(r), PenCentre(t)},
                      {PenCentre(l), PenCentre(t)},
                      {PenCentre(l), PenCentre(b)},
                      {PenCentre(r), PenCentre(b)}};
  const DevicePen pen(*this);
  painter.PenPolyline(pts, true);
}

void RasterSurface::Ellipse(int left, int top, int right, int bottom) {
  Rect box = Rect{left, top, right, bottom}.Normalised();
  if (box.left == box.right || box.top == box.bottom) return;
  const std::int64_t w = box.Width(), h = box.Height();
  if (w <= 2 || h <= 2) {
    Rectangle(left, top, right, bottom);
    return;
  }
  if (scale_ != 1) {
    // The outline's middle runs where the 1x outline's pixels are: the box
    // of those points, in device pixels. An ellipse beyond
    // the int range there (hostile sizes only) is squeezed into it.
    auto clamp = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX - 1)); };
    box = Rect{clamp(PenCentre(box.left)), clamp(PenCentre(box.top)),
               clamp(PenCentre(std::int64_t(box.right) - 1) + 1), clamp(PenCentre(std::int64_t(box.bottom) - 1) + 1)};
  }
  const DevicePen pen(*this);
  RasterPainter painter(*this);
  if (!state_.brush.hollow) {
    painter.BeginBrush();
    const EllipticRegion interior(Rect{box.left, box.top, int(std::min<std::int64_t>(std::int64_t(box.right) + 1, INT32_MAX)),
                                       int(std::min<std::int64_t>(std::int64_t(box.bottom) + 1, INT32_MAX))});
    painter.FillRegion(interior);
  }
  if (std::int64_t(box.right) - box.left > kHugeEllipse || std::int64_t(box.bottom) - box.top > kHugeEllipse) {
    painter.HugeEllipseOutline(box);
    return;
  }
  // Per thread, reused: an ellipse's outline is thousands of points.
  thread_local std::vector<P64> pts;
  RasterPainter::EllipsePoints(box.left, box.top, box.right, box.bottom, pts);
  painter.PenPolyline(pts, true);
}

void RasterSurface::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  std::vector<P64> pts;
  pts.reserve(points.size());
  for (const Point& p : points) pts.push_back({PenCentre(p.x), PenCentre(p.y)});
  const DevicePen pen(*this);
  RasterPainter painter(*this);
  if (!state_.brush.hollow) {
    painter.BeginBrush();
    painter.FillPolygon(pts);
  }
  painter.PenPolyline(pts, true);
}

}  // namespace quorlux
