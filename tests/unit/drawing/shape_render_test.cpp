// How the plain shapes, strokes, stamps, pictures and the clear marker draw.
// Oracles: the surface's own primitives called directly, or geometry worked
// out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_strokes.h"
#include "drawing/shape_text.h"
#include "drawing/spray.h"
#include "drawing/spray_random.h"
#include "shape_test_support.h"
#include "wire/msg_bodies.h"

namespace quorlux {
namespace {

using shape_test::CountDifferent;
using shape_test::CountNot;
using shape_test::CountPixels;
using shape_test::InkBounds;

constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kBlueKey = Rgb(0, 0, 255);
constexpr Colour kMagentaKey = Rgb(255, 0, 255);

TEST(ShapeDraw, LineWithCoincidingPointsShowsOnePixel) {
  RasterSurface s(20, 20);
  LineShape(5, 6, 5, 6, 1, kRed, 1, 0).Draw(s);
  EXPECT_EQ(CountNot(s, kWhite), 1);
  EXPECT_EQ(s.GetPixel(5, 6), kRed);
}

TEST(ShapeDraw, LineIncludesItsStartAndMatchesTheSurfaceLine) {
  RasterSurface shape(60, 60), direct(60, 60);
  LineShape(3, 4, 50, 30, 1, kRed, 1, 0).Draw(shape);
  direct.SelectPen(1, kRed);
  direct.MoveTo(3, 4);
  direct.LineTo(50, 30);
  EXPECT_EQ(CountDifferent(shape, direct), 0);
}

TEST(ShapeDraw, CircleKeepsItsFirstCornerAndTheShorterSide) {
  struct Case {
    Point p1, p2, expect;
  };
  const Case cases[] = {
      {{100, 100}, {40, 130}, {70, 130}},   // left and down, dy shorter
      {{100, 100}, {130, 40}, {130, 70}},   // right and up, dx shorter
      {{100, 100}, {90, 50}, {90, 90}},     // left and up
      {{100, 100}, {160, 100}, {100, 100}}, // flat drag: empty square
      {{-2147483647, 0}, {2147483647, 5}, {-2147483642, 5}},  // no overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p2.x << "," << c.p2.y);
    CircleShape circle(c.p1.x, c.p1.y, c.p2.x, c.p2.y, 1, kRed, 1, 0);
    RasterSurface s(200, 200), oracle(200, 200);
    circle.Draw(s);
    EXPECT_EQ(circle.x2, c.expect.x);
    EXPECT_EQ(circle.y2, c.expect.y);
    circle.Draw(s);  // idempotent
    EXPECT_EQ(circle.x2, c.expect.x);
    EXPECT_EQ(circle.y2, c.expect.y);
    oracle.SelectPen(1, kRed);
    oracle.SelectHollowBrush();
    oracle.Ellipse(c.p1.x, c.p1.y, c.expect.x, c.expect.y);
    EXPECT_EQ(CountDifferent(s, oracle), 0);
  }
}

TEST(ShapeDraw, ArrowHeadTable) {
  struct Case {
    int width;
    float length, spread;
  };
  const Case cases[] = {{1, 15, 10},  {10, 15, 10}, {11, 25, 20.8333f},
                        {20, 25, 20.8333f}, {21, 30, 30}, {99, 30, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const ArrowHead head = ArrowHeadFor(c.width);
    EXPECT_EQ(head.length, c.length);
    EXPECT_NEAR(head.Spread(), c.spread, 1e-3);
  }
}

TEST(ShapeDraw, ArrowBarbs) {
  struct Case {
    Point tail, tip;
    int width;
    Point a, b;
  };
  const Case cases[] = {
      // Tail and tip coincide: theta = atan2(0, 0) = 0, both barbs to the right.
      {{50, 50}, {50, 50}, 1, {65, 60}, {65, 40}},
      // Pointing right: barbs 15 behind the tip, 10 either side. sin(pi) is
      // a hair above 0, so -10 + 15s truncates to -9 and -15 + 10s to -14.
      {{0, 50}, {100, 50}, 1, {85, 41}, {86, 60}},
      // Pointing down, width 21: L = W = 30, barbs at 45 degrees; cos(-pi/2)
      // is a hair above 0 in the same way.
      {{50, 0}, {50, 100}, 21, {80, 71}, {21, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.tip.x << "," << c.tip.y);
    const ArrowBarbs barbs = ArrowBarbsFor(c.tail.x, c.tail.y, c.tip.x, c.tip.y, c.width);
    EXPECT_EQ(barbs.a, c.a);
    EXPECT_EQ(barbs.b, c.b);
  }
}

TEST(ShapeDraw, FreehandMarksItsFirstPoint) {
  struct Case {
    int width;
    std::vector<Point> points;
  };
  for (const Case& c : {Case{1, {{10, 10}}}, Case{5, {{10, 10}}}, Case{1, {{10, 10}, {30, 12}}},
                        Case{7, {{10, 10}, {30, 12}, {5, 30}}}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.points.size());
    FreehandStroke hand(1, kRed, c.width, 0);
    hand.points = c.points;
    RasterSurface s(50, 50), oracle(50, 50);
    hand.Draw(s);
    // Oracle: the first point as a pixel or dot, then every segment.
    oracle.SelectPen(c.width, kRed);
    if (c.width == 1) {
      oracle.SetPixel(c.points[0].x, c.points[0].y, kRed);
    } else {
      oracle.MoveTo(c.points[0].x, c.points[0].y);
      oracle.LineTo(c.points[0].x, c.points[0].y);
    }
    for (std::size_t i = 0; i + 1 < c.points.size(); ++i) {
      oracle.MoveTo(c.points[i].x, c.points[i].y);
      oracle.LineTo(c.points[i + 1].x, c.points[i + 1].y);
    }
    EXPECT_EQ(CountDifferent(s, oracle), 0);
    EXPECT_EQ(s.GetPixel(10, 10), kRed);
    if (c.points.size() == 1 && c.width == 1) {
      EXPECT_EQ(CountNot(s, kWhite), 1);
    }
    if (c.points.size() == 1 && c.width == 5) {
      const Rect box = InkBounds(s);
      EXPECT_EQ(box.Width(), 5);
      EXPECT_EQ(box.Height(), 5);
    }
  }
}

TEST(ShapeDraw, FloodFillShapeFillsTheAreaUnderItsSeed) {
  RasterSurface s(40, 40);
  s.SelectPen(1, kBlack);
  s.SelectHollowBrush();
  s.Rectangle(5, 5, 20, 20);
  FloodFillShape(10, 10, 1, kRed).Draw(s);
  EXPECT_EQ(CountPixels(s, kRed), 13 * 13);
  EXPECT_EQ(s.GetPixel(30, 30), kWhite);
  FloodFillShape(500, 500, 2, kRed).Draw(s);  // outside: nothing
  EXPECT_EQ(CountPixels(s, kRed), 13 * 13);
}

TEST(Spray, GeneratorMatchesTheCLibrary) {
  MsvcRand r(5);
  EXPECT_EQ(r.Next(), 54);
  EXPECT_EQ(r.Next(), 28693);
  EXPECT_EQ(r.Next(), 12255);
  EXPECT_EQ(r.Next(), 24449);
  MsvcRand one(1);
  EXPECT_EQ(one.Next(), 41);  // the classic first value of srand(1)
  EXPECT_EQ(one.Next(), 18467);
}

TEST(Spray, EveryBlotHasTheSamePatternRelativeToItsPoint) {
  RasterSurface a(100, 100), b(100, 100);
  SprayBlot(30, 30, kRed, a);
  SprayBlot(61, 47, kRed, b);
  const int inkA = CountPixels(a, kRed);
  EXPECT_GT(inkA, 20);  // 20 dots of width 2, some overlapping
  EXPECT_EQ(CountPixels(b, kRed), inkA);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x) ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x + 31, y + 17));
  // Inside the circle of diameter 20 around the point (plus the dot's reach).
  const Rect box = InkBounds(a);
  EXPECT_GE(box.left, 30 - 11);
  EXPECT_LE(box.right, 30 + 11);
  EXPECT_GE(box.top, 30 - 11);
  EXPECT_LE(box.bottom, 30 + 11);
}

TEST(Spray, StrokeDrawsOneBlotPerPoint) {
  SprayStroke spray(1, kRed, 9, 0);
  RasterSurface s(100, 100), oracle(100, 100);
  spray.Draw(s);
  EXPECT_EQ(CountNot(s, kWhite), 0);
  spray.points = {{20, 20}, {60, 70}};
  spray.Draw(s);
  SprayBlot(20, 20, kRed, oracle);
  SprayBlot(60, 70, kRed, oracle);
  EXPECT_EQ(CountDifferent(s, oracle), 0);
}

TEST(Eraser, SweepsTheSquareAlongThePoints) {
  struct Case {
    std::vector<Point> points;
    int size;
    int cleared;  // white pixels afterwards (-1: just more than the squares)
  };
  const Case cases[] = {
      {{{10, 10}}, 8, 0},                // one point draws nothing
      {{{10, 10}, {10, 10}}, 8, 64},     // two equal points: one 8 x 8 square
      {{{10, 10}, {40, 10}}, 8, 38 * 8}, // a band 8 high from x 10 to 47
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.size());
    RasterSurface s(80, 40, kBlack);
    EraserStroke eraser(1, kRed, c.size, 3, 0);
    eraser.points = c.points;
    eraser.Draw(s);
    EXPECT_EQ(CountPixels(s, kRed), 0);
    // The round-capped band of width 8 reaches a pixel or so beyond the
    // squares' edges only at its ends, which lie inside the squares.
    EXPECT_EQ(CountPixels(s, kWhite), c.cleared);
    if (c.cleared > 0) {
      EXPECT_EQ(InkBounds(s, kBlack), (Rect{10, 10, c.points.back().x + 8, 18}));
    }
  }
}

TEST(Eraser, PanelOptionsGiveSizes) {
  EXPECT_EQ(EraserSizeForOption(0), 8);
  EXPECT_EQ(EraserSizeForOption(1), 32);
  EXPECT_EQ(EraserSizeForOption(2), 64);
  EXPECT_EQ(EraserSizeForOption(3), 128);
  EXPECT_EQ(EraserSizeForOption(7), 8);
}

std::unique_ptr<RasterSurface> KeyedImage(int w, int h, Colour fill, Colour key) {
  auto img = std::make_unique<RasterSurface>(w, h, fill);
  img->FillRect(Rect{0, 0, w / 2, h}, key);  // left half is the key colour
  return img;
}

TEST(Stamp, CopiesAtItsOwnSizeSkippingBlue) {
  RasterSurface s(100, 100, kBlack);
  StampShape stamp(1, 10, 20, KeyedImage(48, 48, kRed, kBlueKey));
  stamp.Draw(s);
  EXPECT_EQ(stamp.imageWidth, 48);
  EXPECT_EQ(stamp.imageHeight, 48);
  EXPECT_EQ(CountPixels(s, kRed), 24 * 48);
  EXPECT_EQ(InkBounds(s, kBlack), (Rect{34, 20, 58, 68}));
  // Without an image it draws nothing.
  RasterSurface empty(20, 20);
  StampShape(2, 0, 0, nullptr).Draw(empty);
  EXPECT_EQ(CountNot(empty, kWhite), 0);
}

TEST(Clear, HidesEverythingDrawnBefore) {
  RasterSurface s(100, 80);
  DocumentArea doc{100, 80};
  StampShape stamp(1, 10, 10, KeyedImage(48, 48, kRed, kBlueKey));
  stamp.Draw(s, doc);
  LineShape(0, 0, 99, 79, 2, kRed, 5, 0).Draw(s, doc);
  ClearMarker(3).Draw(s, doc);
  EXPECT_EQ(CountNot(s, kWhite), 0);
}

TEST(Picture, Placement) {
  struct Case {
    const char* name;
    int w, h;
    bool stretch;
    Point stored;
    DocumentArea doc;
    PicturePlacement expect;
  };
  const Case cases[] = {
      {"smaller: stored position", 100, 50, false, {7, 9}, {1000, 700},
       {7, 9, 100, 50, {1000, 700}}},
      {"exactly the document: centred at 0", 1000, 700, true, {7, 9}, {1000, 700},
       {0, 0, 1000, 700, {1000, 700}}},
      {"as wide, lower: centred", 1000, 300, false, {7, 9}, {1000, 700},
       {0, 200, 1000, 300, {1000, 700}}},
      {"wider, unstretched: document grows", 2000, 300, false, {7, 9}, {1000, 700},
       {0, 200, 2000, 300, {2000, 700}}},
      {"larger both ways, unstretched", 1200, 900, false, {7, 9}, {1000, 700},
       {0, 0, 1200, 900, {1200, 900}}},
      {"stretched 1500 x 900 into 1000 x 700", 1500, 900, true, {7, 9}, {1000, 700},
       {-83, 0, 1166, 700, {1000, 700}}},
      {"stretched, width quotient larger", 3000, 800, true, {7, 9}, {1000, 700},
       {0, 217, 1000, 266, {1000, 700}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PicturePlacement got = PlacePicture(c.w, c.h, c.stretch, c.stored.x, c.stored.y, c.doc);
    EXPECT_EQ(got.x, c.expect.x);
    EXPECT_EQ(got.y, c.expect.y);
    EXPECT_EQ(got.width, c.expect.width);
    EXPECT_EQ(got.height, c.expect.height);
    EXPECT_EQ(got.document.width, c.expect.document.width);
    EXPECT_EQ(got.document.height, c.expect.document.height);
  }
}

TEST(Picture, DrawGrowsTheDocumentAndSkipsMagenta) {
  PictureShape pic(1, KeyedImage(300, 40, kRed, kMagentaKey), false, 5, 5);
  RasterSurface s(400, 100, kBlack);
  DocumentArea doc{200, 100};
  pic.Draw(s, doc);
  EXPECT_EQ(doc.width, 300);
  EXPECT_EQ(doc.height, 100);
  EXPECT_EQ(pic.imageWidth, 300);
  // Placed at x 0 (grown side), centred vertically; left half keyed out.
  EXPECT_EQ(CountPixels(s, kRed), 150 * 40);
  EXPECT_EQ(InkBounds(s, kBlack), (Rect{150, 30, 300, 70}));
}

TEST(Text, HeightFourteenBecomesThirteen) {
  TextRecord rec;
  FillTextRecord(rec, 1, 100, 0, 0, 0, "abc", kBlack, "宋体", 14, 100, 40);
  TextShape text(1, 0, 0, 100, 40, rec);
  RasterSurface s(100, 40);
  text.Draw(s);
  EXPECT_EQ(text.height, 13);
  text.Draw(s);
  EXPECT_EQ(text.height, 13);
  // Other heights and empty texts stay as they are.
  FillTextRecord(rec, 1, 101, 0, 0, 0, "", kBlack, "宋体", 14, 100, 40);
  TextShape empty(2, 0, 0, 100, 40, rec);
  RasterSurface blank(100, 40);
  empty.Draw(blank);
  EXPECT_EQ(empty.height, 14);
  EXPECT_EQ(CountNot(blank, kWhite), 0);
}

}  // namespace
}  // namespace quorlux
