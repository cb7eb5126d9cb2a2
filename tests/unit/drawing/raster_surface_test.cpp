// RasterSurface behaviour beyond the reference images: clipping (by
// translation oracle and with extreme coordinates), pen modes, fills,
// copies and the state stack.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "drawing/raster_surface.h"

namespace quorlux {
namespace {

long CountNot(const RasterSurface& s, Colour c) {
  long n = 0;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) n += s.GetPixel(x, y) != c;
  return n;
}

bool SameWindow(const RasterSurface& big, int ox, int oy, const RasterSurface& small, std::string* where) {
  for (int y = 0; y < small.Height(); ++y)
    for (int x = 0; x < small.Width(); ++x)
      if (small.GetPixel(x, y) != big.GetPixel(x + ox, y + oy)) {
        *where = std::to_string(x) + "," + std::to_string(y);
        return false;
      }
  return true;
}

// Draws with coordinates shifted by (dx, dy).
using Drawing = std::function<void(RasterSurface&, int dx, int dy)>;

struct ClipCase {
  const char* name;
  Drawing draw;
};

// Clipping must not change which pixels a figure covers: drawing on a small
// surface that sees only a window of the figure gives exactly that window of
// the figure drawn on a large surface.
TEST(RasterSurfaceClipping, AWindowShowsExactlyThoseOfTheWholeFigure) {
  const ClipCase cases[] = {
      {"thin lines", [](RasterSurface& s, int dx, int dy) {
         s.SelectPen(1, kBlack);
         const int pts[][4] = {{5, 7, 190, 120}, {190, 3, 4, 150}, {100, 190, 130, 2}, {20, 180, 21, 3}, {3, 60, 197, 61}};
         for (const auto& p : pts) {
           s.MoveTo(p[0] + dx, p[1] + dy);
           s.LineTo(p[2] + dx, p[3] + dy);
         }
       }},
      {"wide lines", [](RasterSurface& s, int dx, int dy) {
         s.SelectPen(9, Rgb(0, 0, 255));
         s.MoveTo(10 + dx, 30 + dy);
         s.LineTo(180 + dx, 110 + dy);
         s.SelectPen(14, Rgb(0, 128, 0));
         s.MoveTo(150 + dx, 20 + dy);
         s.LineTo(60 + dx, 170 + dy);
       }},
      {"filled ellipse and rectangle", [](RasterSurface& s, int dx, int dy) {
         s.SelectPen(3, kBlack);
         s.SelectSolidBrush(Rgb(255, 255, 0));
         s.Ellipse(20 + dx, 15 + dy, 170 + dx, 140 + dy);
         s.SelectPen(1, kBlack);
         s.Rectangle(100 + dx, 100 + dy, 30 + dx, 190 + dy);
       }},
      {"polygon", [](RasterSurface& s, int dx, int dy) {
         s.SelectPen(2, kBlack);
         s.SelectSolidBrush(Rgb(255, 0, 0));
         const Point pts[] = {{10 + dx, 10 + dy}, {190 + dx, 40 + dy}, {30 + dx, 120 + dy}, {170 + dx, 180 + dy}, {90 + dx, 5 + dy}};
         s.Polygon(pts);
       }},
  };
  for (const auto& c : cases) {
    RasterSurface big(200, 200);
    c.draw(big, 0, 0);
    for (const auto& [ox, oy] : {std::pair{70, 60}, std::pair{0, 150}, std::pair{150, 0}, std::pair{-20, -20}}) {
      RasterSurface small(60, 50);
      c.draw(small, -ox, -oy);
      std::string where;
      // Outside the big surface both sides are "no pixel": compare only
      // what big has.
      RasterSurface window(60, 50);
      window.Blit(0, 0, 60, 50, big, ox, oy);
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
          if (x + ox < 0 || y + oy < 0) window.SetPixel(x, y, small.GetPixel(x, y));
      EXPECT_TRUE(SameWindow(window, 0, 0, small, &where)) << c.name << " window at " << ox << "," << oy << " differs at " << where;
    }
  }
}

TEST(RasterSurfaceClipping, ExtremeCoordinatesDrawOnlyWhatCrossesTheSurface) {
  const int lo = INT_MIN, hi = INT_MAX;
  {
    // A 45-degree line from corner to corner of the int range runs along the
    // surface's diagonal.
    RasterSurface s(64, 64);
    s.MoveTo(lo + 1, lo + 1);
    s.LineTo(hi, hi);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(s.GetPixel(k, k), kBlack) << k;
    EXPECT_EQ(CountNot(s, kWhite), 64);
  }
  {
    // A horizontal wide band through row 20.
    RasterSurface s(64, 64);
    s.SelectPen(5, kBlack);
    s.MoveTo(lo, 20);
    s.LineTo(hi, 20);
    EXPECT_EQ(CountNot(s, kWhite), 64 * 5);
  }
  {
    // A rectangle whose top edge alone crosses the surface.
    RasterSurface s(64, 64);
    s.Rectangle(lo, 10, hi, hi);
    EXPECT_EQ(CountNot(s, kWhite), 64);
    for (int x = 0; x < 64; ++x) EXPECT_EQ(s.GetPixel(x, 10), kBlack);
  }
  {
    // A huge filled ellipse covering the surface; its outline is far away.
    RasterSurface s(64, 64);
    s.SelectSolidBrush(Rgb(0, 255, 0));
    s.Ellipse(lo, lo, hi, hi);
    EXPECT_EQ(CountNot(s, Rgb(0, 255, 0)), 0);
  }
  {
    // A huge ellipse whose top crosses the surface near its middle: a flat
    // run along row 10 and nothing above it.
    RasterSurface s(64, 64);
    s.Ellipse(-1000000000, 10, 1000000064, 2000000010);
    for (int x = 0; x < 64; ++x) EXPECT_EQ(s.GetPixel(x, 10), kBlack) << x;
    for (int y = 0; y < 10; ++y) EXPECT_EQ(s.GetPixel(32, y), kWhite) << y;
    EXPECT_EQ(s.GetPixel(32, 30), kWhite);
  }
  {
    // Everything far outside: nothing at all.
    RasterSurface s(64, 64);
    s.SelectPen(20, kBlack);
    s.SelectSolidBrush(kBlack);
    s.MoveTo(hi, hi);
    s.LineTo(hi - 5, hi);
    s.Ellipse(lo, lo, lo + 50, lo + 50);
    s.Rectangle(hi - 100, 0, hi, 64);
    const Point tri[] = {{lo, lo}, {lo + 10, lo}, {lo, lo + 10}};
    s.Polygon(tri);
    s.FillRect(Rect{lo, lo, lo + 100, lo + 100}, kBlack);
    s.FillRegion(EllipticRegion(Rect{hi - 30, hi - 30, hi, hi}), kBlack);
    s.FloodFill(hi, hi, kWhite);
    s.Blit(hi - 5, 0, 10, 10, s, 0, 0);
    s.StretchBlit(Rect{lo, lo, hi, lo + 1}, s, Rect{0, 0, 64, 64});
    EXPECT_EQ(CountNot(s, kWhite), 0);
  }
}

TEST(RasterSurface, NotXorPenInvertsEachCoveredPixelOnce) {
  RasterSurface s(80, 80);
  s.FillRect(Rect{0, 0, 40, 80}, Rgb(255, 255, 0));
  const RasterSurface before = s;
  s.SetPenMode(PenMode::kNotXor);
  s.SelectPen(7, Rgb(0, 0, 255));
  const Point zigzag[] = {{5, 5}, {70, 20}, {10, 40}, {70, 70}, {5, 5}};
  s.Polyline(zigzag);
  // Where caps, joins and bands overlap, the pixel is still inverted once:
  // a join pixel differs from the original...
  EXPECT_NE(s.GetPixel(70, 20), before.GetPixel(70, 20));
  // ...and drawing the same figure again restores the picture exactly.
  s.Polyline(zigzag);
  s.SelectPen(1, kBlack);
  s.Rectangle(3, 3, 77, 77);
  s.Rectangle(3, 3, 77, 77);
  s.MoveTo(0, 79);
  s.LineTo(79, 0);
  s.MoveTo(0, 79);
  s.LineTo(79, 0);
  std::string where;
  EXPECT_TRUE(SameWindow(before, 0, 0, s, &where)) << where;
  // NOT(white XOR pen) is the pen colour itself.
  s.SetPenMode(PenMode::kNotXor);
  s.SelectPen(1, Rgb(10, 20, 30));
  s.MoveTo(50, 50);
  s.LineTo(52, 50);
  EXPECT_EQ(s.GetPixel(50, 50), Rgb(10, 20, 30));
}

// A wide polyline is drawn as one figure (caps stretched over runs of
// steps along an axis, diagonal steps adding only what their band has
// beyond the caps); each of its segments drawn alone is the plain caps and
// band. Both must cover the same pixels, for every width: each diagonal
// step's band reaches a pixel or two past the caps at most widths.
TEST(RasterSurface, WidePolylineOfUnitStepsCoversWhatItsSegmentsCover) {
  struct Path {
    const char* name;
    std::vector<Point> points;
  };
  auto walk = [](Point from, std::initializer_list<std::pair<Point, int>> legs) {
    std::vector<Point> pts{from};
    for (const auto& [step, count] : legs)
      for (int i = 0; i < count; ++i) pts.push_back({pts.back().x + step.x, pts.back().y + step.y});
    return pts;
  };
  std::vector<Path> paths = {
      {"diagonals", walk({20, 20}, {{{1, 1}, 12}, {{1, -1}, 9}, {{-1, 1}, 7}, {{-1, -1}, 5}})},
      {"axis runs with turns back", walk({30, 60}, {{{1, 0}, 15}, {{-1, 0}, 4}, {{0, 1}, 9}, {{0, -1}, 3}, {{1, 0}, 1}, {{0, 1}, 6}})},
      {"repeated points", walk({50, 50}, {{{1, 0}, 3}, {{0, 0}, 2}, {{1, 0}, 3}, {{1, 1}, 1}, {{0, 0}, 1}, {{0, 1}, 4}, {{1, 1}, 2}})},
      {"staircase", walk({10, 90}, {{{1, 0}, 2}, {{1, -1}, 1}, {{1, 0}, 3}, {{1, -1}, 1}, {{0, -1}, 2}, {{1, -1}, 1}, {{1, 0}, 2}})},
      {"across the edge", walk({-6, 40}, {{{1, 1}, 10}, {{1, 0}, 8}, {{0, -1}, 50}, {{-1, -1}, 9}})},
  };
  {
    // An 8-neighbour random walk.
    std::uint32_t seed = 12345;
    std::vector<Point> pts{{60, 60}};
    for (int i = 0; i < 80; ++i) {
      seed = seed * 1664525u + 1013904223u;
      pts.push_back({pts.back().x + int((seed >> 10) % 3) - 1, pts.back().y + int((seed >> 20) % 3) - 1});
    }
    paths.push_back({"random walk", pts});
  }
  for (const Path& path : paths) {
    for (int width = 2; width <= 40; ++width) {
      SCOPED_TRACE(::testing::Message() << path.name << ", width " << width);
      RasterSurface whole(120, 120), pieces(120, 120), inverted(120, 120);
      whole.SelectPen(width, kBlack);
      whole.Polyline(path.points);
      pieces.SelectPen(width, kBlack);
      for (std::size_t i = 0; i + 1 < path.points.size(); ++i) {
        pieces.MoveTo(path.points[i].x, path.points[i].y);
        pieces.LineTo(path.points[i + 1].x, path.points[i + 1].y);
      }
      std::string where;
      EXPECT_TRUE(SameWindow(pieces, 0, 0, whole, &where)) << "differs at " << where;
      // Not-XOR inverts each covered pixel once: on white, NOT(white XOR
      // black) is black exactly where the figure covers.
      inverted.SetPenMode(PenMode::kNotXor);
      inverted.SelectPen(width, kBlack);
      inverted.Polyline(path.points);
      EXPECT_TRUE(SameWindow(pieces, 0, 0, inverted, &where)) << "not-XOR differs at " << where;
    }
  }
}

TEST(RasterSurface, LineEndsAndDots) {
  RasterSurface s(32, 32);
  s.MoveTo(5, 5);
  s.LineTo(5, 5);  // 1-pixel pen to the same point: nothing
  EXPECT_EQ(CountNot(s, kWhite), 0);
  s.LineTo(10, 5);  // the end pixel is left out
  EXPECT_EQ(s.GetPixel(9, 5), kBlack);
  EXPECT_EQ(s.GetPixel(10, 5), kWhite);
  EXPECT_EQ(s.CurrentPosition(), (Point{10, 5}));
  s.Clear();
  s.SelectPen(5, kBlack);
  s.MoveTo(15, 15);
  s.LineTo(15, 15);  // wide pen: a round dot of diameter 5
  EXPECT_EQ(CountNot(s, kWhite), 21);
  for (int d = -2; d <= 2; ++d) {
    EXPECT_EQ(s.GetPixel(15 + d, 15), kBlack);
    EXPECT_EQ(s.GetPixel(15, 15 + d), kBlack);
  }
  EXPECT_EQ(s.GetPixel(13, 13), kWhite);  // rounded corner
}

TEST(RasterSurface, FloodFillStopsAtOtherColoursAndTerminatesOnSameColourBrush) {
  RasterSurface s(20, 20);
  s.Rectangle(2, 2, 12, 12);
  s.SelectSolidBrush(kWhite);  // brush equal to the colour being replaced
  s.FloodFill(5, 5, kWhite);
  EXPECT_EQ(CountNot(s, kWhite), 36);
  s.SelectSolidBrush(Rgb(255, 0, 0));
  s.FloodFill(5, 5, kBlack);  // (5, 5) is not black: nothing
  s.FloodFill(5, 5, kWhite);
  EXPECT_EQ(s.GetPixel(3, 3), Rgb(255, 0, 0));
  EXPECT_EQ(s.GetPixel(10, 10), Rgb(255, 0, 0));
  EXPECT_EQ(s.GetPixel(15, 15), kWhite);
  EXPECT_EQ(s.GetPixel(2, 2), kBlack);
  s.SelectHollowBrush();
  s.FloodFill(15, 15, kWhite);
  EXPECT_EQ(s.GetPixel(15, 15), kWhite);
}

TEST(RasterSurface, BlitsCopyClipScaleAndSkipTheKey) {
  RasterSurface src(4, 2);
  const Colour key = Rgb(0, 0, 255);
  const Colour c[2][4] = {{Rgb(1, 0, 0), Rgb(2, 0, 0), key, Rgb(4, 0, 0)}, {Rgb(5, 0, 0), Rgb(6, 0, 0), Rgb(7, 0, 0), key}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, c[y][x]);
  {
    RasterSurface d(6, 6);
    d.Blit(-1, 3, 4, 2, src, 0, 0);  // first column cut off
    EXPECT_EQ(d.GetPixel(0, 3), c[0][1]);
    EXPECT_EQ(d.GetPixel(2, 4), c[1][3]);
    EXPECT_EQ(d.GetPixel(3, 3), kWhite);
  }
  {
    RasterSurface d(8, 4);
    d.StretchBlit(Rect{0, 0, 8, 4}, src, Rect{0, 0, 4, 2});  // 2x nearest neighbour
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(d.GetPixel(x, y), c[y / 2][x / 2]) << x << "," << y;
    d.Clear();
    d.StretchBlit(Rect{4, 0, 0, 2}, src, Rect{0, 0, 4, 2});  // reversed destination mirrors
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.GetPixel(x, 0), c[0][3 - x]) << x;
    d.Clear(Rgb(9, 9, 9));
    d.TransparentBlit(Rect{0, 0, 4, 2}, src, Rect{0, 0, 4, 2}, key);
    EXPECT_EQ(d.GetPixel(2, 0), Rgb(9, 9, 9));
    EXPECT_EQ(d.GetPixel(3, 1), Rgb(9, 9, 9));
    EXPECT_EQ(d.GetPixel(3, 0), c[0][3]);
  }
  {
    // Scrolling within one surface by overlapping copies.
    RasterSurface d(5, 5);
    for (int y = 0; y < 5; ++y) d.FillRect(Rect{0, y, 5, y + 1}, Rgb(std::uint8_t(y), 0, 0));
    d.Blit(0, 1, 5, 4, d, 0, 0);
    for (int y = 1; y < 5; ++y) EXPECT_EQ(d.GetPixel(2, y), Rgb(std::uint8_t(y - 1), 0, 0));
  }
}

TEST(RasterSurface, SizeLimitsStateStackAndPixelFormat) {
  EXPECT_TRUE(RasterSurface(RasterSurface::kMaxSide + 1, 1).IsEmpty());
  EXPECT_TRUE(RasterSurface(-3, 10).IsEmpty());
  EXPECT_TRUE(RasterSurface(16384, 8192).IsEmpty());  // 128 Mpixel
  RasterSurface s(3, 2, Rgb(0x12, 0x34, 0x56));
  EXPECT_EQ(s.Pixels()[0], 0xFF123456u);  // 0xFFRRGGBB words
  EXPECT_EQ(s.GetPixel(3, 0), kInvalidColour);
  s.SelectPen(4, Rgb(1, 2, 3));
  s.SaveState();
  s.SelectPen(1, kBlack);
  s.SetPenMode(PenMode::kNotXor);
  s.RestoreState();
  EXPECT_EQ(s.CurrentPen(), (Pen{4, Rgb(1, 2, 3)}));
  EXPECT_EQ(s.CurrentPenMode(), PenMode::kCopy);
  s.RestoreState();  // unbalanced: ignored
  s.SelectPen(0, kBlack);
  EXPECT_EQ(s.CurrentPen().width, 1);
}

}  // namespace
}  // namespace quorlux

namespace quorlux {
namespace {

TEST(EllipticRegion, ExcludesRightAndBottomAndShiftsWhole) {
  const EllipticRegion r(Rect{25, 25, 5, 5});  // swapped corners are put in order
  EXPECT_EQ(r.Bounds(), (Rect{5, 5, 24, 24}));  // 19 x 19: right column and bottom row left out
  const EllipticRegion moved = r.Offset(100, -3);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) EXPECT_EQ(r.Contains(x, y), moved.Contains(x + 100, y - 3)) << x << "," << y;
  EXPECT_TRUE(r.Contains(14, 14));
  EXPECT_FALSE(r.Contains(5, 5));  // corner of the box, outside the ellipse
  EXPECT_TRUE(r.Offset(INT32_MAX, 0).IsEmpty());
  // Too thin for an ellipse: the rectangle itself.
  const EllipticRegion thin(Rect{0, 0, 2, 10});
  EXPECT_EQ(thin.Bounds(), (Rect{0, 0, 1, 9}));
  EXPECT_TRUE(thin.Contains(0, 0));
  EXPECT_TRUE(EllipticRegion(Rect{3, 3, 4, 9}).IsEmpty());
}

}  // namespace
}  // namespace quorlux
