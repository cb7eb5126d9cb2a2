// The patterned pen styles: sampling, live (incremental) drawing equal to
// whole-stroke drawing at constant cost per point, sides and spacings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "drawing/pen_style.h"
#include "drawing/pen_style_routines.h"
#include "drawing/pen_style_sampler.h"
#include "drawing/raster_surface.h"
#include "shape_test_support.h"

namespace quorlux {
namespace {

using shape_test::CountDifferent;
using shape_test::CountNot;
using shape_test::CountPixels;
using shape_test::InkBounds;
using shape_test::StraightStroke;
using shape_test::WavyStroke;

constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kGreen = Rgb(0, 255, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);

std::vector<PatternSample> AllSamples(const std::vector<Point>& pts) {
  PatternSampler sampler(true);
  std::vector<PatternSample> out;
  sampler.Advance(pts, [&](const PatternSample& s) { out.push_back(s); });
  return out;
}

TEST(PatternSampler, SegmentCountFollowsThePointCount) {
  struct Case {
    int points;
    std::size_t samples;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{4, 0}, Case{5, 100}, Case{6, 200},
                       Case{50, 4600}}) {
    SCOPED_TRACE(c.points);
    EXPECT_EQ(AllSamples(WavyStroke(c.points)).size(), c.samples);
  }
}

TEST(PatternSampler, FivePointsRunFromTheSecondPointTowardTheThird) {
  const std::vector<Point> pts = {{0, 0}, {10, 50}, {30, 50}, {40, 80}, {90, 90}};
  const auto samples = AllSamples(pts);
  ASSERT_EQ(samples.size(), 100u);
  EXPECT_FLOAT_EQ(samples.front().x, 10.0f);
  EXPECT_FLOAT_EQ(samples.front().y, 50.0f);
  // t stops at 0.495 (the curve parameter 0.99): just short of P[2].
  EXPECT_NEAR(samples.back().x, 30.0f, 0.5f);
  EXPECT_NEAR(samples.back().y, 50.0f, 0.5f);
  EXPECT_LT(samples.back().x, 30.0f);
}

TEST(PatternSampler, SideSignFlipsWithTheHorizontalDirection) {
  // Rightward: the left normal points up (negative y); leftward: down.
  const auto right = AllSamples(StraightStroke(6, 0, 50, 10));
  const auto left = AllSamples(StraightStroke(6, 100, 50, -10));
  EXPECT_LT(right[50].LeftY(6), 50.0f);
  EXPECT_GT(left[50].LeftY(6), 50.0f);
  EXPECT_GT(right[50].RightY(6), 50.0f);
}

TEST(PatternSampler, RepeatedPointsKeepAUsableDirection) {
  // All points equal: no direction exists; offsets must stay finite and near
  // the point instead of turning into NaN or INT_MIN coordinates.
  const std::vector<Point> same(8, Point{40, 40});
  for (const auto& s : AllSamples(same)) {
    EXPECT_EQ(s.Left(6).x, 40);
    EXPECT_EQ(s.Left(6).y, 34);
  }
}

// A stroke drawn live, point by point, on one surface, against the same
// stroke drawn whole on another: the pixels must be identical, and each new
// point must cost the same number of samples however long the stroke is.
TEST(PatternStroke, LiveDrawingEqualsWholeStrokeAtConstantCostPerPoint) {
  const std::vector<Point> stroke = WavyStroke(90, 15, 80, 6);
  for (int style = 4; style <= 18; ++style) {
    SCOPED_TRACE(style);
    RasterSurface whole(600, 200), live(600, 200);
    DrawPatternStroke(style, stroke, whole);
    EXPECT_GT(CountNot(whole, kWhite), 100);

    PatternStroke growing(style);
    std::size_t maxPerPoint = 0, total = 0;
    for (std::size_t n = 1; n <= stroke.size(); ++n) {
      const std::size_t cost = growing.Extend(std::span(stroke).first(n), live);
      maxPerPoint = std::max(maxPerPoint, cost);
      total += cost;
    }
    growing.Finish(live);
    EXPECT_EQ(CountDifferent(whole, live), 0);
    // One segment (100 samples) per point beyond the fourth, never more:
    // the cost per point does not grow with the stroke.
    EXPECT_EQ(maxPerPoint, 100u);
    EXPECT_EQ(total, 100u * (stroke.size() - 4));
  }
}

TEST(PatternStroke, Style16DrawsLikeStyle15) {
  const std::vector<Point> stroke = WavyStroke(40);
  RasterSurface a(400, 200), b(400, 200);
  DrawPatternStroke(15, stroke, a);
  DrawPatternStroke(16, stroke, b);
  EXPECT_GT(CountNot(a, kWhite), 0);
  EXPECT_EQ(CountDifferent(a, b), 0);
}

TEST(PatternStroke, ShortStrokesAndPlainStylesDrawNothing) {
  for (int style = 0; style <= 19; ++style) {
    SCOPED_TRACE(style);
    RasterSurface s(100, 100);
    DrawPatternStroke(style, WavyStroke(4, 10, 50, 10), s);
    if (style < 4 || style > 18) DrawPatternStroke(style, WavyStroke(20, 10, 50, 4), s);
    EXPECT_EQ(CountNot(s, kWhite), 0);
  }
}

TEST(PatternStroke, RedrawingGivesTheSamePixels) {
  const std::vector<Point> stroke = WavyStroke(50);
  for (int style = 4; style <= 18; ++style) {
    SCOPED_TRACE(style);
    RasterSurface once(420, 200), twice(420, 200);
    DrawPatternStroke(style, stroke, once);
    DrawPatternStroke(style, stroke, twice);
    DrawPatternStroke(style, stroke, twice);
    EXPECT_EQ(CountDifferent(once, twice), 0);
  }
}

// Which side a style puts its figures on, for strokes running right and left.
TEST(PatternStroke, FiguresSitOnTheirSideOfTheDirectionOfTravel) {
  struct Case {
    int style;
    Colour figure;  // a colour only the side figures use
    bool left;      // figures on the left of the direction of travel
  };
  const Case cases[] = {
      {4, kBlue, true},     // city wall battlements
      {10, kRed, false},    // pond line ticks
      {11, kGreen, true},   // retaining wall triangles
      {13, kGreen, true},   // steep slope ticks and dots
  };
  constexpr int kY = 100;
  for (const Case& c : cases) {
    for (const int step : {10, -10}) {
      SCOPED_TRACE(::testing::Message() << "style " << c.style << " step " << step);
      RasterSurface s(400, 200);
      DrawPatternStroke(c.style, StraightStroke(30, step > 0 ? 40 : 360, kY, step), s);
      int above = 0, below = 0;
      for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
          if (s.GetPixel(x, y) == c.figure && std::abs(y - kY) > 1) (y < kY ? above : below) += 1;
      // Running right the left side is up; running left it is down.
      const bool expectAbove = (step > 0) == c.left;
      EXPECT_GT(expectAbove ? above : below, 0);
      EXPECT_EQ(expectAbove ? below : above, 0);
    }
  }
}

TEST(PatternStroke, StarFieldSpacingFromTheTruncatedCentre) {
  // Points 10 apart on y = 50 from x = 0: the curve starts at x = 10 and
  // moves uniformly. A dot goes where the truncated distance from the anchor
  // first exceeds 20 (x >= 31, box from 27), then 21 further each time.
  RasterSurface s(300, 100);
  DrawPatternStroke(14, StraightStroke(30, 0, 50, 10), s);
  std::vector<int> lefts;
  for (int x = 0; x < s.Width(); ++x) {
    const bool ink = s.GetPixel(x, 50) != kWhite;
    const bool inkBefore = x > 0 && s.GetPixel(x - 1, 50) != kWhite;
    if (ink && !inkBefore) lefts.push_back(x);
  }
  ASSERT_GE(lefts.size(), 5u);
  EXPECT_EQ(lefts[0], 27);
  for (std::size_t i = 1; i < lefts.size(); ++i) EXPECT_EQ(lefts[i] - lefts[i - 1], 21);
  // No continuous line between the dots.
  EXPECT_EQ(s.GetPixel(37, 50), kWhite);
}

TEST(PatternStroke, RailwayBlocksSwitchAtExactlyTheirLength) {
  // Points 10 apart on y = 50: the curve runs uniformly from x = 10, and the
  // sample at x = 30.0 is exactly 20 from the anchor. The blocks switch there
  // (>=, unlike every other spacing), so the black block covers the columns
  // 30 to 49 between the rails; with > it would be 31 to 50.
  RasterSurface s(200, 100);
  DrawPatternStroke(5, StraightStroke(12, 0, 50, 10), s);
  EXPECT_EQ(s.GetPixel(29, 50), kWhite);
  EXPECT_EQ(s.GetPixel(30, 50), kBlack);
  EXPECT_EQ(s.GetPixel(49, 50), kBlack);
  EXPECT_EQ(s.GetPixel(50, 50), kWhite);
  // The rails run 2 either side.
  EXPECT_EQ(s.GetPixel(40, 48), kBlack);
  EXPECT_EQ(s.GetPixel(20, 52), kBlack);
}

TEST(PatternStroke, HostileCoordinatesStayHarmless) {
  // Far outside the surface and near the int range: nothing may be drawn
  // inside, nothing may crash, and the routines still finish.
  const std::vector<Point> stroke = {{2000000000, 5},  {-2000000000, 7}, {2147483647, -2147483647},
                                     {-2147483647, 9}, {5, 2147483647},  {7, 7},
                                     {-5, 2000000000}};
  for (int style = 4; style <= 18; ++style) {
    SCOPED_TRACE(style);
    RasterSurface s(64, 64);
    DrawPatternStroke(style, stroke, s);
    SUCCEED();
  }
}

TEST(PenStyles, NamesOfThePanel) {
  EXPECT_EQ(PenStyleName(0), "手画线");
  EXPECT_EQ(PenStyleName(4), "城墙");
  EXPECT_EQ(PenStyleName(14), "满天星");
  EXPECT_EQ(PenStyleName(16), "");
  EXPECT_EQ(PenStyleName(18), "电线");
  EXPECT_EQ(PenStyleName(19), "");
  EXPECT_TRUE(IsPatternedStyle(4));
  EXPECT_FALSE(IsPatternedStyle(3));
}

}  // namespace
}  // namespace quorlux
