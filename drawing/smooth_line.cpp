#include "drawing/smooth_line.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorlux {

namespace {

// One step of the classic integer RGB <-> HLS conversion, both scales 240.
int HueToChannel(int p, int q, int h) {
  if (h < 0) h += 240;
  if (h > 240) h -= 240;
  if (h < 40) return p + ((q - p) * h + 20) / 40;
  if (h < 120) return q;
  if (h < 160) return p + ((q - p) * (160 - h) + 20) / 40;
  return p;
}

// Walks an anti-aliased band along the major axis (the shallow case; the
// steep case calls it with the axes exchanged). All geometry in float, as
// the patterns were designed with.
//   major0/minor0, major1: end points along the walk (major1 > major0 + 1)
//   slope: minor change per major step, |slope| <= 1
//   majorLow, majorHigh: the range of major positions on the surface;
//     steps outside it are skipped (far-off starts are jumped over)
//   plot(major, minor, coverage)
template <typename Plot>
void WalkBand(std::int64_t major0, std::int64_t minor0, std::int64_t major1, float slope,
              std::int64_t majorLow, std::int64_t majorHigh, Plot plot) {
  const float sigma = slope >= 0 ? 1.0f : -1.0f;
  const float s = std::sqrt(1.0f + slope * slope);
  const float g = float(minor0) - slope * float(major0);
  auto edge = [&](float at) { return g + slope * at - sigma * s / 2; };  // trailing edge
  std::int64_t first = major0 + 1;
  const std::int64_t last = std::min<std::int64_t>(major1 - 1, majorHigh + 2);
  float b = float(minor0) + sigma * 0.5f;
  float r = 0, t = 0;
  const bool crosses = slope != 0.0f;
  if (crosses) {
    r = (float(minor0) - sigma * 0.5f + sigma * s / 2 - g) / slope;
    t = (float(minor0) + sigma * 0.5f - sigma * s / 2 - g) / slope;
  }
  float U = edge(float(first) - 0.5f);
  if (first < majorLow - 2 && last >= majorLow - 2) {
    // Far off the surface: jump to just before its edge, re-deriving the
    // boundary the walk would have reached.
    first = majorLow - 2;
    U = edge(float(first) - 0.5f);
    if (sigma > 0) b = std::ceil(U - 0.5f) + 0.5f;
    else b = std::floor(U + 0.5f) - 0.5f;
    if (crosses) {
      r = (b - sigma - g + sigma * s / 2) / slope;
      t = (b - g - sigma * s / 2) / slope;
    }
  }
  const float step = crosses ? sigma / slope : 0.0f;
  for (std::int64_t x = first; x <= last; ++x) {
    const float fx = float(x);
    const float V = U + slope;
    if (crosses && (sigma > 0 ? V > b : V < b)) {
      r += step;
      t += step;
      const float a = std::fabs(r - (fx - 0.5f)) * std::fabs(b - U) / 2;
      const float c = std::fabs(V + sigma * s - (b + sigma)) / 2 * std::fabs(fx + 0.5f - t);
      plot(x, std::int64_t(std::lround(b - sigma * 0.5f)), a);
      plot(x, std::int64_t(std::lround(b + sigma * 1.5f)), c);
      plot(x, std::int64_t(std::lround(b + sigma * 0.5f)), s - a - c);
      b += sigma;
    } else {
      const float a = (std::fabs(b - U) + std::fabs(b - V)) / 2;
      plot(x, std::int64_t(std::lround(b - sigma * 0.5f)), a);
      plot(x, std::int64_t(std::lround(b + sigma * 0.5f)), s - a);
    }
    U = V;
  }
}

void Set(RasterSurface& s, std::int64_t x, std::int64_t y, Colour c) {
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return;
  s.SetPixel(int(x), int(y), c);
}

}  // namespace

Colour Lighten(Colour colour, int v) {
  const int R = RedOf(colour), G = GreenOf(colour), B = BlueOf(colour);
  const int mx = std::max({R, G, B});
  const int mn = std::min({R, G, B});
  const int L = ((mx + mn) * 240 + 240) / 480;
  int S = 0, H = 160;
  if (mx != mn) {
    const int D = L <= 120 ? mx + mn : 480 - mx - mn;
    S = ((mx - mn) * 240 + D / 2) / D;
    const int span = mx - mn;
    const int Rd = ((mx - R) * 40 + span / 2) / span;
    const int Gd = ((mx - G) * 40 + span / 2) / span;
    const int Bd = ((mx - B) * 40 + span / 2) / span;
    if (R == mx) H = Bd - Gd;
    else if (G == mx) H = 80 + Rd - Bd;
    else H = 160 + Gd - Rd;
    if (H < 0) H += 240;
    if (H > 240) H -= 240;
  }
  int L2;
  if (L > 240) {
    L2 = 240;
  } else {
    L2 = int(double(v) / 240.0 * double(240 - L) + double(L));  // double: 127 / 240 * 240 must stay 127
    L2 = std::min(L2, 240);
  }
  int r, g, b;
  if (S == 0) {
    r = g = b = L2;
  } else {
    const int M2 = L2 <= 120 ? (L2 * (240 + S) + 120) / 240 : L2 + S - (L2 * S + 120) / 240;
    const int M1 = 2 * L2 - M2;
    r = (HueToChannel(M1, M2, H + 80) * 240 + 120) / 240;
    g = (HueToChannel(M1, M2, H) * 240 + 120) / 240;
    b = (HueToChannel(M1, M2, H - 80) * 240 + 120) / 240;
  }
  return Rgb(std::uint8_t(r & 0xFF), std::uint8_t(g & 0xFF), std::uint8_t(b & 0xFF));
}

Colour ApplyTransparency(Colour colour, float alpha) {
  auto mix = [alpha](std::uint8_t c) {
    const float v = float(c) * alpha + 255.0f * (1.0f - alpha);
    return std::uint8_t(std::clamp(int(v), 0, 255));
  };
  return Rgb(mix(RedOf(colour)), mix(GreenOf(colour)), mix(BlueOf(colour)));
}

void SmoothLine(int x0, int y0, int x1, int y1, int width, Colour colour, RasterSurface& surface) {
  if (x0 > x1) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  Set(surface, x0, y0, colour);
  if (x0 == x1) {
    // Vertical: a solid band of `width` columns (rows y0 .. y1 - 1 going
    // down, y0 down to y1 going up), clipped to the surface.
    const std::int64_t c0 = std::max<std::int64_t>(x0, 0);
    const std::int64_t c1 = std::min<std::int64_t>(std::int64_t(x0) + std::max(width, 0), surface.Width());
    std::int64_t r0, r1;  // inclusive rows
    if (y0 < y1) {
      r0 = y0;
      r1 = std::int64_t(y1) - 1;
    } else {
      r0 = y1;
      r1 = y0;
    }
    r0 = std::max<std::int64_t>(r0, 0);
    r1 = std::min<std::int64_t>(r1, surface.Height() - 1);
    for (std::int64_t y = r0; y <= r1; ++y)
      for (std::int64_t x = c0; x < c1; ++x) surface.SetPixel(int(x), int(y), colour);
    return;
  }
  const std::int64_t dx = std::int64_t(x1) - x0;
  const std::int64_t dy = std::int64_t(y1) - y0;
  const float m = float(dy) / float(dx);
  const Colour endColour = Lighten(colour, 127);
  Set(surface, x0, y0, endColour);
  if (std::fabs(m) <= 1.0f) {
    WalkBand(x0, y0, x1, m, 0, surface.Width() - 1, [&](std::int64_t x, std::int64_t y, float coverage) {
      Set(surface, x, y, Lighten(colour, std::max(0, int(255.0f - coverage * 255.0f))));
    });
  } else {
    // Steep: walk the rows. Going up the screen the walk runs over -y so that
    // the band still moves toward larger x.
    const std::int64_t dir = dy > 0 ? 1 : -1;
    const float slope = float(dx) / float(dy * dir);
    const std::int64_t low = dir > 0 ? 0 : -std::int64_t(surface.Height() - 1);
    const std::int64_t high = dir > 0 ? std::int64_t(surface.Height() - 1) : 0;
    WalkBand(std::int64_t(y0) * dir, x0, std::int64_t(y1) * dir, slope, low, high,
             [&](std::int64_t w, std::int64_t x, float coverage) {
               Set(surface, x, w * dir, Lighten(colour, std::max(0, int(240.0f - coverage * 240.0f))));
             });
  }
  Set(surface, x1, y1, endColour);
}

}  // namespace quorlux
