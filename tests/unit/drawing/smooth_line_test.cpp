// Lighten, ApplyTransparency and SmoothLine: the documented values as tables,
// plus geometric properties of the anti-aliased walk.
#include <gtest/gtest.h>

#include <cmath>

#include "drawing/smooth_line.h"

namespace quorlux {
namespace {

constexpr Colour Grey(int v) { return Rgb(std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)); }

TEST(Lighten, DocumentedValues) {
  const struct {
    Colour in;
    int v;
    Colour out;
  } cases[] = {
      {Rgb(255, 0, 0), 0, Rgb(255, 1, 1)},      // a pure colour stays (almost) unchanged
      {kBlack, 127, Grey(127)},                 // the end pixels of a black smooth line
      {kBlack, 255, Grey(240)},                 // v above 240 caps at the lightest value
      {kBlack, 0, kBlack},
      {Grey(241), 0, Grey(240)},                // lighter greys come back as 240
      {kWhite, 0, Grey(240)},
      {Rgb(0, 0, 255), 240, Grey(240)},         // v = 240 always gives the light grey
      {Rgb(0, 255, 0), 240, Grey(240)},
      {Rgb(255, 0, 0), 1000, Grey(240)},
  };
  for (const auto& c : cases) EXPECT_EQ(Lighten(c.in, c.v), c.out) << std::hex << c.in << " v=" << std::dec << c.v;
}

TEST(Lighten, KeepsGreysUpTo240AndReachesTheLightGreyFromAnyColour) {
  for (int g = 0; g <= 255; ++g) {
    EXPECT_EQ(Lighten(Grey(g), 0), Grey(std::min(g, 240))) << g;
    EXPECT_EQ(Lighten(Grey(g), 240), Grey(240)) << g;
  }
  for (Colour c : {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), Rgb(12, 200, 99)})
    EXPECT_EQ(Lighten(c, 240), Grey(240)) << std::hex << c;
}

TEST(Lighten, RaisesLightnessMonotonically) {
  for (Colour c : {Rgb(255, 0, 0), Rgb(0, 255, 0), Rgb(0, 0, 255), kBlack}) {
    int prevSum = -1;
    for (int v = 0; v <= 240; v += 8) {
      const Colour l = Lighten(c, v);
      const int sum = RedOf(l) + GreenOf(l) + BlueOf(l);
      EXPECT_GE(sum, prevSum - 2) << std::hex << c << std::dec << " v=" << v;
      prevSum = sum;
    }
  }
}

TEST(ApplyTransparency, MixesWithWhite) {
  const struct {
    Colour in;
    float alpha;
    Colour out;
  } cases[] = {
      {Rgb(255, 0, 0), 0.5f, Rgb(255, 127, 127)},
      {Rgb(255, 0, 0), 1.0f, Rgb(255, 0, 0)},
      {Rgb(10, 20, 30), 1.0f, Rgb(10, 20, 30)},
      {Rgb(10, 20, 30), 0.0f, kWhite},  // T = 100
      {kBlack, 0.0f, kWhite},
      {kBlack, 0.75f, Grey(63)},        // 255 * 0.25 = 63.75, truncated
      {Rgb(0, 128, 255), 1.0f - 30 / 100.0f, Rgb(76, 166, 255)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ApplyTransparency(c.in, c.alpha), c.out) << std::hex << c.in << " alpha " << c.alpha;
}

TEST(SmoothLine, HorizontalLineIsBlackOverLightGrey) {
  RasterSurface s(16, 4);
  SmoothLine(0, 0, 10, 0, 1, kBlack, s);
  EXPECT_EQ(s.GetPixel(0, 0), Grey(127));
  EXPECT_EQ(s.GetPixel(10, 0), Grey(127));
  for (int x = 1; x <= 9; ++x) {
    EXPECT_EQ(s.GetPixel(x, 0), kBlack) << x;
    EXPECT_EQ(s.GetPixel(x, 1), Grey(240)) << x;
  }
  EXPECT_EQ(s.GetPixel(11, 0), kWhite);
  EXPECT_EQ(s.GetPixel(5, 2), kWhite);
}

TEST(SmoothLine, VerticalLinesAreSolidBandsOfTheWidth) {
  const struct {
    int y0, y1, firstRow, lastRow;
  } cases[] = {
      {10, 4, 4, 10},  // going up: rows y0 down to y1 inclusive
      {4, 10, 4, 9},   // going down: the end row is left out
  };
  for (const auto& c : cases) {
    RasterSurface s(16, 16);
    SmoothLine(10, c.y0, 10, c.y1, 2, kBlack, s);
    for (int y = 0; y < 16; ++y)
      for (int x = 8; x <= 13; ++x) {
        const bool inside = (x == 10 || x == 11) && y >= c.firstRow && y <= c.lastRow;
        EXPECT_EQ(s.GetPixel(x, y), inside ? kBlack : kWhite) << x << "," << y << " from " << c.y0;
      }
  }
}

TEST(SmoothLine, EndPointsOrderDoesNotMatter) {
  RasterSurface a(40, 40), b(40, 40);
  SmoothLine(3, 5, 30, 17, 1, Rgb(0, 0, 255), a);
  SmoothLine(30, 17, 3, 5, 1, Rgb(0, 0, 255), b);
  EXPECT_TRUE(std::equal(a.Pixels(), a.Pixels() + 1600, b.Pixels()));
}

// The darkest pixel of each column (shallow) or row (steep) lies within one
// pixel of the ideal line, and at most three pixels per step are touched.
TEST(SmoothLine, FollowsTheIdealLineInAllDirections) {
  const struct {
    int x0, y0, x1, y1;
  } cases[] = {{2, 20, 38, 5}, {2, 5, 38, 20}, {5, 2, 20, 38}, {20, 2, 5, 38}, {2, 2, 38, 38}, {2, 38, 38, 2}};
  for (const auto& c : cases) {
    RasterSurface s(41, 41);
    SmoothLine(c.x0, c.y0, c.x1, c.y1, 1, kBlack, s);
    const bool steep = std::abs(c.y1 - c.y0) > std::abs(c.x1 - c.x0);
    const int from = steep ? std::min(c.y0, c.y1) + 1 : std::min(c.x0, c.x1) + 1;
    const int to = steep ? std::max(c.y0, c.y1) - 1 : std::max(c.x0, c.x1) - 1;
    for (int k = from; k <= to; ++k) {
      int darkest = -1, darkValue = 999, touched = 0;
      for (int j = 0; j <= 40; ++j) {
        const Colour p = steep ? s.GetPixel(j, k) : s.GetPixel(k, j);
        if (p == kWhite) continue;
        ++touched;
        if (RedOf(p) < darkValue) {
          darkValue = RedOf(p);
          darkest = j;
        }
      }
      const double ideal = steep ? c.x0 + double(k - c.y0) * (c.x1 - c.x0) / (c.y1 - c.y0)
                                 : c.y0 + double(k - c.x0) * (c.y1 - c.y0) / (c.x1 - c.x0);
      EXPECT_LE(std::fabs(darkest - ideal), 1.0) << "step " << k << " of line " << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1;
      EXPECT_GE(touched, 1);
      EXPECT_LE(touched, 3);
    }
  }
}

TEST(SmoothLine, HugeCoordinatesAreClippedWithoutWalkingThemAll) {
  RasterSurface s(64, 64);
  SmoothLine(-2000000000, 30, 2000000000, 34, 1, kBlack, s);
  SmoothLine(30, -2000000000, 31, 2000000000, 1, kBlack, s);
  SmoothLine(2000000000, 10, 2000000000, -2000000000, 5, kBlack, s);
  // Both lines cross the surface near their middle.
  int inked = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) inked += s.GetPixel(x, y) != kWhite;
  EXPECT_GT(inked, 64);
}

}  // namespace
}  // namespace quorlux
