// Renders every primitive of the raster surface into one labelled picture,
// raster_gallery.png in the test's working directory (the build tree), for
// a person to look at. The test itself checks that every panel got ink.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "drawing/image_codec.h"
#include "drawing/raster_surface.h"
#include "drawing/smooth_line.h"
#include "drawing/text_font.h"

namespace quorlux {
namespace {

// Side of each square gallery cell in pixels; a panel surface is 4 smaller, leaving a 2-pixel
// margin.
constexpr int kPanel = 200;
// Height of the caption strip above each panel.
constexpr int kLabel = 22;

// Pairs a caption with the drawing that fills one panel.
struct Panel {
  const char* label;
  std::function<void(RasterSurface&)> draw;  // in panel coordinates (0..kPanel)
};

TEST(Gallery, RendersEveryPrimitiveIntoOnePicture) {
  const Colour red = Rgb(220, 0, 0), green = Rgb(0, 160, 0), blue = Rgb(0, 0, 220);
  // The blue background is the key later given to TransparentBlit, so in those copies only the
  // face shows.
  RasterSurface sprite(24, 24, Rgb(0, 0, 255));  // blue key around a yellow face
  sprite.SelectPen(1, kBlack);
  sprite.SelectSolidBrush(Rgb(255, 220, 0));
  sprite.Ellipse(2, 2, 22, 22);
  sprite.SetPixel(8, 9, kBlack);
  sprite.SetPixel(15, 9, kBlack);
  sprite.MoveTo(8, 15);
  sprite.LineTo(16, 15);

  const Panel panels[] = {
      {"1-pixel lines (star)", [](RasterSurface& s) {
         // 24 spokes, one every 15 degrees, of radius 90 around the panel centre, so lines of
         // every slope are drawn.
         for (int a = 0; a < 360; a += 15) {
           s.MoveTo(100, 100);
           s.LineTo(100 + int(90 * std::cos(a * M_PI / 180)), 100 + int(90 * std::sin(a * M_PI / 180)));
         }
       }},
      {"wide lines 2..20", [&](RasterSurface& s) {
         int y = 10;
         for (int w : {2, 3, 5, 8, 12, 16, 20}) {
           s.SelectPen(w, blue);
           s.MoveTo(20, y);
           s.LineTo(180, y + 15);
           // Each band starts its own width plus 14 pixels below the last, so bands of widths 2 to
           // 20 stay apart while each slopes 15 pixels over 160.
           y += w + 14;
         }
       }},
      {"dots 1..20 and a freehand", [&](RasterSurface& s) {
         int x = 10;
         for (int w : {1, 2, 3, 5, 8, 12, 20}) {
           s.SelectPen(w, kBlack);
           // MoveTo and LineTo to the same point: these zero-length strokes give the panel's dots,
           // one per pen width, spaced by width plus 8.
           s.MoveTo(x, 30);
           s.LineTo(x, 30);
           x += w + 8;
         }
         s.SelectPen(6, green);
         // 40 short segments following a sine of amplitude 40, drawn with a 6-pixel pen, show how
         // wide segments join.
         for (int i = 0; i < 40; ++i) {
           s.MoveTo(10 + i * 4, 120 + int(40 * std::sin(i / 4.0)));
           s.LineTo(14 + i * 4, 120 + int(40 * std::sin((i + 1) / 4.0)));
         }
       }},
      {"rectangles, pens 1..8", [&](RasterSurface& s) {
         s.SelectPen(1, kBlack);
         s.Rectangle(10, 10, 90, 70);
         s.SelectPen(4, red);
         // This rectangle's corners are given right to left, 190 before 110.
         s.Rectangle(190, 10, 110, 70);
         s.SelectPen(8, blue);
         s.SelectSolidBrush(Rgb(255, 255, 0));
         // With a solid brush selected the rectangle is filled as well as outlined by the 8-pixel
         // pen.
         s.Rectangle(20, 100, 180, 185);
       }},
      {"ellipses and circle", [&](RasterSurface& s) {
         s.SelectPen(1, kBlack);
         s.Ellipse(10, 10, 110, 70);
         s.SelectPen(3, red);
         s.Ellipse(120, 10, 190, 80);
         s.SelectPen(10, green);
         s.SelectSolidBrush(Rgb(180, 220, 255));
         s.Ellipse(20, 95, 180, 190);
       }},
      {"polygon (alternate fill)", [&](RasterSurface& s) {
         s.SelectPen(2, kBlack);
         s.SelectSolidBrush(Rgb(255, 128, 0));
         // Five vertices 144 degrees apart, starting at the top (-90), so the outline crosses
         // itself into a five-pointed star.
         Point star[5];
         for (int i = 0; i < 5; ++i)
           star[i] = Point{100 + int(85 * std::cos((-90 + i * 144) * M_PI / 180)),
                           100 + int(85 * std::sin((-90 + i * 144) * M_PI / 180))};
         s.Polygon(star);
       }},
      {"flood fill, 4-connected", [&](RasterSurface& s) {
         s.SelectPen(1, kBlack);
         // The two 1-pixel diagonals cut the top-left and bottom-right corners off the box,
         // leaving three regions.
         s.Rectangle(10, 10, 190, 190);
         s.MoveTo(10, 100);
         s.LineTo(100, 10);
         s.MoveTo(100, 190);
         s.LineTo(190, 100);
         s.SelectSolidBrush(Rgb(255, 200, 200));
         s.FloodFill(100, 100, kWhite);
         s.SelectSolidBrush(Rgb(200, 255, 200));
         // (20, 20) lies in the top-left corner triangle, since 20 + 20 < 110 on the line x + y =
         // 110; a 4-connected fill is held in by the diagonal's stair steps, where an 8-connected
         // one could slip between diagonal pixels.
         s.FloodFill(20, 20, kWhite);
       }},
      {"not-XOR pen over colours", [&](RasterSurface& s) {
         // Only the left half is coloured, so the not-XOR strokes cross both colour and white.
         s.FillRect(Rect{0, 0, 100, 200}, Rgb(0, 200, 255));
         s.SetPenMode(PenMode::kNotXor);
         s.SelectPen(9, Rgb(255, 0, 0));
         s.MoveTo(10, 20);
         s.LineTo(190, 180);
         s.MoveTo(10, 180);
         s.LineTo(190, 20);
         s.SelectPen(1, kBlack);
         s.Rectangle(40, 60, 160, 140);
       }},
      {"spray regions (r = 10)", [&](RasterSurface& s) {
         // Six 20 x 20 elliptic regions 30 pixels apart (radius 10), then one large region.
         for (int i = 0; i < 6; ++i) s.FillRegion(EllipticRegion(Rect{15 + i * 30, 30, 35 + i * 30, 50}), kBlack);
         s.FillRegion(EllipticRegion(Rect{30, 80, 170, 180}), green);
       }},
      {"SmoothLine (anti-aliased)", [&](RasterSurface& s) {
         // 18 spokes 20 degrees apart, red, then blue, then black by 120-degree sector.
         for (int a = 0; a < 360; a += 20)
           SmoothLine(100, 100, 100 + int(90 * std::cos(a * M_PI / 180)), 100 + int(90 * std::sin(a * M_PI / 180)), 1,
                      a < 120 ? Rgb(255, 0, 0) : a < 240 ? Rgb(0, 0, 255) : kBlack, s);
       }},
      {"blits: stretch, mirror, key", [&](RasterSurface& s) {
         // A 1:1 copy of the sprite with its blue background, next to a keyed copy doubled to 48 x
         // 48.
         s.Blit(10, 10, 24, 24, sprite, 0, 0);
         s.TransparentBlit(Rect{50, 10, 98, 58}, sprite, Rect{0, 0, 24, 24}, Rgb(0, 0, 255));
         // The destination's left edge 190 lies right of 110, so this keyed copy is the mirrored
         // one.
         s.TransparentBlit(Rect{190, 70, 110, 150}, sprite, Rect{0, 0, 24, 24}, Rgb(0, 0, 255));
         // No key here, so the stretched 80 x 90 copy keeps its blue background.
         s.StretchBlit(Rect{10, 100, 90, 190}, sprite, Rect{0, 0, 24, 24});
       }},
      {"text: 宋体 黑体 楷体", [&](RasterSurface& s) {
         // The pale yellow strip behind the lower text box shows where the box's edges are.
         s.FillRect(Rect{0, 120, 200, 200}, Rgb(255, 255, 180));
         s.SelectFont(Font::Create(FontSpec{14, 20, false, "宋体"}));
         s.SetTextColour(blue);
         s.DrawText(Rect{5, 5, 195, 60}, "宋体 14: 你好，世界！\nHello, Quorlux\nthird line");
         s.SelectFont(Font::Create(FontSpec{24, 20, false, "黑体"}));
         s.SetTextColour(red);
         s.DrawText(Rect{5, 60, 195, 120}, "黑体 24 大字");
         s.SelectFont(Font::Create(FontSpec{20, 20, false, "楷体_GB2312"}));
         s.SetTextColour(kBlack);
         // The box is only 115 pixels wide, so this line runs past it.
         s.DrawText(Rect{5, 130, 120, 190}, "楷体 clipped at the box 文字");
       }},
  };
  constexpr int kColumns = 4;
  // Ceiling division: 12 panels make 3 rows of 4, giving an 800 x 666 gallery.
  const int rows = int(std::size(panels) + kColumns - 1) / kColumns;
  RasterSurface gallery(kColumns * kPanel, rows * (kPanel + kLabel), Rgb(235, 235, 235));
  const auto labelFont = Font::Create(FontSpec{16, 400, false, "黑体"});
  for (std::size_t i = 0; i < std::size(panels); ++i) {
    // Each panel is drawn on its own surface so its coordinates start at 0 and its ink can be
    // counted alone.
    RasterSurface panel(kPanel - 4, kPanel - 4);
    panels[i].draw(panel);
    long ink = 0;
    for (int y = 0; y < panel.Height(); ++y)
      for (int x = 0; x < panel.Width(); ++x) ink += panel.GetPixel(x, y) != kWhite;
    EXPECT_GT(ink, 100) << panels[i].label;
    const int x = int(i % kColumns) * kPanel, y = int(i / kColumns) * (kPanel + kLabel);
    gallery.SelectFont(labelFont);
    gallery.SetTextColour(kBlack);
    gallery.DrawText(Rect{x + 4, y + 3, x + kPanel, y + kLabel}, panels[i].label);
    // Placed 2 pixels in from the cell's left edge and just below its caption.
    gallery.Blit(x + 2, y + kLabel, panel.Width(), panel.Height(), panel, 0, 0);
  }
  // An empty string from SaveImageFile means the write succeeded, as the save test below also
  // expects.
  EXPECT_EQ(SaveImageFile("raster_gallery.png", gallery), "");
}

}  // namespace
}  // namespace quorlux
