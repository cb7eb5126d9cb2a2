#include "drawing/pen_style_sampler.h"

#include <cmath>

namespace quorlux {

PatternSample PatternSampler::SampleAt(Point a, Point b, Point c, Point d, float t) {
  // Coefficients in double from the single-precision parameter; the results
  // are single precision again. The weights of the position sum to 1 and
  // those of the derivative to 0, so both are taken relative to B: the same
  // values, but a stroke that stands still gives exactly B and a derivative
  // of exactly 0 instead of rounding noise with a random direction.
  const double u = t, u2 = u * u, u3 = u2 * u;
  const double a0 = -u + 4 * u2 - 4 * u3;
  const double a2 = u + 8 * u2 - 12 * u3;
  const double a3 = -2 * u2 + 4 * u3;
  const double d0 = -1 + 8 * u - 12 * u2;
  const double d2 = 1 + 16 * u - 36 * u2;
  const double d3 = -4 * u + 12 * u2;
  const double ax = double(a.x) - b.x, cx = double(c.x) - b.x, dxp = double(d.x) - b.x;
  const double ay = double(a.y) - b.y, cy = double(c.y) - b.y, dyp = double(d.y) - b.y;
  PatternSample out;
  out.x = static_cast<float>(b.x + (a0 * ax + a2 * cx + a3 * dxp));
  out.y = static_cast<float>(b.y + (a0 * ay + a2 * cy + a3 * dyp));
  out.dx = static_cast<float>(d0 * ax + d2 * cx + d3 * dxp);
  out.dy = static_cast<float>(d0 * ay + d2 * cy + d3 * dyp);

  if ((lastDx_ > 0 && out.dx < 0) || (lastDx_ < 0 && out.dx > 0)) sigma_ = -sigma_;
  lastDx_ = out.dx;
  out.sigma = sigma_;

  if (withDirection_) {
    if (out.dx == 0.0f && out.dy == 0.0f) {
      // Repeated points give no direction (atan(0/0) would be NaN and every
      // offset point garbage); keep the last direction instead.
      out.s = lastS_;
      out.k = lastK_;
    } else {
      const float angle = std::atan(out.dy / out.dx);  // +-90 degrees when dx is 0
      out.s = std::sin(angle);
      out.k = std::cos(angle);
      lastS_ = out.s;
      lastK_ = out.k;
    }
  }
  return out;
}

}  // namespace quorlux
