#include "drawing/pen_style_sampler.h"

#include <cmath>

namespace quorlux {

PatternSample PatternSampler::SampleAt(Point a, Point b, Point c, Point d, float t) {
  // Coefficients in double from the single-precision parameter; the results
  // are single precision again.
  const double u = t, u2 = u * u, u3 = u2 * u;
  const double a0 = -u + 4 * u2 - 4 * u3;
  const double a1 = 1 - 10 * u2 + 12 * u3;
  const double a2 = u + 8 * u2 - 12 * u3;
  const double a3 = -2 * u2 + 4 * u3;
  PatternSample out;
  out.x = static_cast<float>(a0 * a.x + a1 * b.x + a2 * c.x + a3 * d.x);
  out.y = static_cast<float>(a0 * a.y + a1 * b.y + a2 * c.y + a3 * d.y);
  const double d0 = -1 + 8 * u - 12 * u2;
  const double d1 = -20 * u + 36 * u2;
  const double d2 = 1 + 16 * u - 36 * u2;
  const double d3 = -4 * u + 12 * u2;
  out.dx = static_cast<float>(d0 * a.x + d1 * b.x + d2 * c.x + d3 * d.x);
  out.dy = static_cast<float>(d0 * a.y + d1 * b.y + d2 * c.y + d3 * d.y);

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
