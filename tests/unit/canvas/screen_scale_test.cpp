// The screen of a high-density display: a board drawn and composed at scale
// 2 shows the 1x board's pixels as 2 x 2 blocks wherever the 1x rules put
// whole pixels (straight thin lines, rectangles, fills, pictures), and
// within a device pixel of them on curves and slants; records and the full
// render stay 1x.

#include "canvas/document_renderer.h"

#include "canvas_fixture.h"
#include "drawing/text_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace quorlux::test {
namespace {

constexpr int kScale = 2;
constexpr Colour kInk = 0x00402010;

// Device pixels of `scaled` that differ from the 1x pixel they lie in and
// whose colour is found on no 1x pixel within `slack` device pixels
// (0: the blocks must match exactly).
int64_t Mismatches(const RasterSurface& scaled, const RasterSurface& plain, int slack) {
  EXPECT_EQ(scaled.DeviceWidth(), plain.Width() * kScale);
  EXPECT_EQ(scaled.DeviceHeight(), plain.Height() * kScale);
  int64_t n = 0;
  for (int y = 0; y < scaled.DeviceHeight(); ++y) {
    for (int x = 0; x < scaled.DeviceWidth(); ++x) {
      const Pixel p = scaled.Row(y)[x];
      if (p == plain.Row(y / kScale)[x / kScale]) continue;
      bool near = false;
      for (int dy = -slack; dy <= slack && !near; ++dy) {
        for (int dx = -slack; dx <= slack && !near; ++dx) {
          const int py = (y + dy) / kScale, px = (x + dx) / kScale;
          if (y + dy >= 0 && x + dx >= 0 && py < plain.Height() && px < plain.Width())
            near = plain.Row(py)[px] == p;
        }
      }
      n += !near;
    }
  }
  return n;
}

// Either surface's pixels of colour `c`, counted in 1x pixels.
int64_t Count(const RasterSurface& s, Colour c) {
  int64_t n = 0;
  for (int y = 0; y < s.DeviceHeight(); ++y)
    for (int x = 0; x < s.DeviceWidth(); ++x) n += s.Row(y)[x] == ToPixel(c);
  return s.Scale() == 1 ? n : n / (s.Scale() * s.Scale());
}

struct ScaleCase {
  const char* what;
  std::function<void(RasterSurface&)> draw;
  // Device pixels: 0 where the 1x rules put whole pixels; on slants and
  // curves the 1x edge rounds to a whole pixel, the scaled one to a device
  // pixel, so they may lie a whole 1x pixel apart.
  int slack;
};

const RasterSurface& Picture() {
  static const RasterSurface picture = [] {
    RasterSurface p(7, 5, kWhite);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) p.SetPixel(x, y, (x + y) % 3 ? kInk : 0x000000FF);
    return p;
  }();
  return picture;
}

const ScaleCase kCases[] = {
    {"a thin horizontal line with its end pixel",
     [](RasterSurface& s) {
       s.SelectPen(1, kInk);
       s.MoveTo(10, 20);
       s.LineTo(60, 20);
       s.SetPixel(60, 20, kInk);
     },
     0},
    {"a thin vertical line",
     [](RasterSurface& s) {
       s.SelectPen(1, kInk);
       s.MoveTo(30, 5);
       s.LineTo(30, 50);
       s.SetPixel(30, 50, kInk);
     },
     0},
    {"a wide (even) vertical line",
     [](RasterSurface& s) {
       s.SelectPen(2, kInk);
       s.MoveTo(40, 5);
       s.LineTo(40, 50);
       s.FillRect({0, 0, 80, 8}, kWhite);  // the round caps differ; the body must not
       s.FillRect({0, 48, 80, 60}, kWhite);
     },
     0},
    {"a thin rectangle, filled",
     [](RasterSurface& s) {
       s.SelectPen(1, kInk);
       s.SelectSolidBrush(0x0000FF00);
       s.Rectangle(12, 8, 70, 44);
     },
     0},
    {"a wide horizontal line",
     [](RasterSurface& s) {
       s.SelectPen(5, kInk);
       s.MoveTo(20, 30);
       s.LineTo(70, 30);
       s.FillRect({0, 0, 23, 60}, kWhite);  // the round caps differ; the body must not
       s.FillRect({68, 0, 80, 60}, kWhite);
     },
     0},
    {"a slanted thin line", [](RasterSurface& s) {
       s.SelectPen(1, kInk);
       s.MoveTo(5, 5);
       s.LineTo(70, 41);
       s.SetPixel(70, 41, kInk);
     },
     2},
    {"an ellipse outline", [](RasterSurface& s) {
       s.SelectPen(1, kInk);
       s.Ellipse(10, 6, 71, 50);
     },
     2},
    {"a wide polygon", [](RasterSurface& s) {
       const Point pts[] = {{10, 10}, {60, 15}, {35, 50}};
       s.SelectPen(3, kInk);
       s.SelectSolidBrush(0x0000FF00);
       s.Polygon(pts);
     },
     2},
    {"pixels and a flood fill inside a rectangle",
     [](RasterSurface& s) {
       s.SelectPen(1, kInk);
       s.Rectangle(20, 10, 50, 40);
       s.SetPixel(5, 5, kInk);
       s.SetPixel(79, 59, kInk);
       s.SelectSolidBrush(0x00FF0000);
       s.FloodFill(30, 20, kWhite);
     },
     0},
    {"a 1x picture copied and stretched",
     [](RasterSurface& s) {
       s.Blit(3, 4, 7, 5, Picture(), 0, 0);
       s.StretchBlit({40, 30, 54, 40}, Picture(), {0, 0, 7, 5});
     },
     0},
};

// Each case drawn on a document, composed onto a screen through a scrolled
// view, at scale 1 and at scale 2.
TEST(ScreenScale, TheScaledScreenShowsTheBoardsPixelsAsBlocks) {
  const Rect view{3, 2, 3 + 70, 2 + 50};
  for (const ScaleCase& c : kCases) {
    RasterSurface plainDoc(80, 60), scaledDoc = RasterSurface::Scaled(80, 60, kScale);
    ASSERT_EQ(scaledDoc.Width(), 80);
    c.draw(plainDoc);
    c.draw(scaledDoc);
    EXPECT_EQ(Mismatches(scaledDoc, plainDoc, c.slack), 0) << c.what;

    RasterSurface plainScreen(70, 50), scaledScreen = RasterSurface::Scaled(70, 50, kScale);
    ScreenComposer plainComposer, scaledComposer;
    plainComposer.Compose(plainScreen, plainDoc, plainDoc.TakeChanged(), view);
    scaledComposer.Compose(scaledScreen, scaledDoc, scaledDoc.TakeChanged(), view);
    EXPECT_EQ(Mismatches(scaledScreen, plainScreen, c.slack), 0) << c.what << ", composed";
    // The slack tolerates moved edges, never lost or doubled ink (a thin
    // slant is a 2-pixel band at scale 2, up to 1.41 times the 1x stair).
    const int64_t ink = Count(plainDoc, kInk), scaledInk = Count(scaledDoc, kInk);
    EXPECT_GE(scaledInk, ink * 3 / 4) << c.what;
    EXPECT_LE(scaledInk, ink * 3 / 2 + 4) << c.what;
  }
}

TEST(ScreenScale, ChangesAndPixelQueriesAreInLogicalPixels) {
  RasterSurface s = RasterSurface::Scaled(40, 30, 3);
  ASSERT_EQ(s.DeviceWidth(), 120);
  EXPECT_EQ(s.TakeChanged(), (Rect{0, 0, 40, 30}));
  s.SelectPen(1, kInk);
  s.MoveTo(10, 7);
  s.LineTo(20, 7);
  EXPECT_EQ(s.TakeChanged(), (Rect{10, 7, 21, 8}));
  EXPECT_EQ(s.GetPixel(15, 7), kInk);
  EXPECT_EQ(s.GetPixel(15, 8), kWhite);
  EXPECT_EQ(s.GetPixel(40, 7), kInvalidColour);
  // Hostile coordinates clip without overflowing the device range.
  s.FillRect({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, kInk);
  s.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
  s.MoveTo(INT32_MIN, INT32_MAX);
  s.LineTo(INT32_MAX, INT32_MIN);
  s.Blit(INT32_MAX - 5, 0, 100, 100, Picture(), 0, 0);
  EXPECT_EQ(s.GetPixel(0, 0), kInk);
  // Too large a device size gives an empty surface, not a smaller one.
  EXPECT_TRUE(RasterSurface::Scaled(RasterSurface::kMaxSide, 10, 2).IsEmpty());
}

TEST(ScreenScale, TextIsDrawnFromATallerFontInItsLogicalPlace) {
  if (!Font::Default()) GTEST_SKIP() << "no font installed";
  RasterSurface plain(120, 40), scaled = RasterSurface::Scaled(120, 40, kScale);
  for (RasterSurface* s : {&plain, &scaled}) {
    s->SetTextColour(kInk);
    s->DrawText({10, 8, 110, 30}, "Quorlux 板");
  }
  // Ink box in device pixels of each.
  auto inkBox = [](const RasterSurface& s) {
    Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < s.DeviceHeight(); ++y)
      for (int x = 0; x < s.DeviceWidth(); ++x)
        if (s.Row(y)[x] != ToPixel(kWhite)) {
          box.left = std::min(box.left, x), box.top = std::min(box.top, y);
          box.right = std::max(box.right, x + 1), box.bottom = std::max(box.bottom, y + 1);
        }
    return box;
  };
  const Rect a = inkBox(plain), b = inkBox(scaled);
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());
  // Hinting moves glyph edges by a pixel or two; the box stays where the
  // 1x text is, scaled.
  EXPECT_NEAR(b.left, a.left * kScale, 3);
  EXPECT_NEAR(b.top, a.top * kScale, 4);
  EXPECT_NEAR(b.right, a.right * kScale, 8);
  EXPECT_NEAR(b.bottom, a.bottom * kScale, 4);
  // Sharper, not doubled: some device pixel differs from its block mate.
  int64_t unlike = 0;
  for (int y = 0; y < scaled.DeviceHeight(); y += 2)
    for (int x = 0; x < scaled.DeviceWidth(); x += 2) unlike += scaled.Row(y)[x] != scaled.Row(y)[x + 1];
  EXPECT_GT(unlike, 20);
}

// A member whose screen is at scale 2 keeps his document at scale 2, shows
// a peer's rectangle (the default pen, 2 wide) and fill as the peer's 1x
// screen in blocks, and his full render (saving, digests) is the peer's.
TEST(ScreenScale, AMemberAtScaleTwoSeesThePeersBoardInBlocks) {
  Group g(2, 160, 120);
  g[0].canvas.SetScreenScale(kScale);
  g[0].canvas.OnSize(160, 120);
  g[1].canvas.SetTool(kToolShape);
  g[1].canvas.SetShapeKind(kShapeRectangle);
  Drag(g[1].canvas, {{20, 15}, {60, 50}, {90, 70}});
  g[1].canvas.SetTool(kToolFill);
  Drag(g[1].canvas, {{40, 40}, {40, 40}});
  g.Flush();
  g[0].canvas.Paint();
  g[1].canvas.Paint();
  EXPECT_EQ(g[0].canvas.RenderedDocument().Scale(), kScale);
  EXPECT_EQ(g[0].canvas.Screen().Scale(), kScale);
  EXPECT_EQ(g[0].canvas.RenderFull().Scale(), 1);
  EXPECT_EQ(PixelDiff(g[0].canvas.RenderFull(), g[1].canvas.RenderFull()), 0);
  EXPECT_EQ(Mismatches(g[0].canvas.Screen(), g[1].canvas.Screen(), 0), 0);
}

}  // namespace
}  // namespace quorlux::test
