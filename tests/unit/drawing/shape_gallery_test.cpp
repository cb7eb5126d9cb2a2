// Renders one of every shape kind and every patterned pen style into
// "shape_gallery.png" in the test's working directory (the build tree), for a
// person to look at. The test itself checks that every cell received ink.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "drawing/image_codec.h"
#include "drawing/pen_style.h"
#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_strokes.h"
#include "drawing/shape_text.h"
#include "drawing/text_font.h"
#include "shape_test_support.h"
#include "wire/msg_bodies.h"

namespace quorlux {
namespace {

// Each cell is 240 by 130, and five cells make a row, so the surface is 5 × 240 = 1200 pixels
// wide.
constexpr int kCellW = 240, kCellH = 130;
constexpr int kCols = 5;
constexpr Colour kRed = Rgb(255, 0, 0);
constexpr Colour kBlue = Rgb(0, 0, 255);
constexpr Colour kDarkGreen = Rgb(0, 128, 0);

struct Cell {
  int x, y;  // top-left of the cell
};

// Cells are filled row by row. For example, index 7 is column 7 % 5 = 2 and row 7 / 5 = 1, so its
// top-left corner is (480, 130).
Cell CellAt(int index) { return {(index % kCols) * kCellW, (index / kCols) * kCellH}; }

// The label box runs 20 pixels down from the cell top, and the ink check below starts at y + 22,
// so label text never counts as the cell's figure.
void Label(RasterSurface& s, DocumentArea& doc, Cell c, const std::string& text) {
  TextRecord rec;
  FillTextRecord(rec, 1, 1, 0, c.x + 4, c.y + 2, text, Rgb(80, 80, 80), "宋体", 14, c.x + kCellW,
                 c.y + 20);
  TextShape(1, c.x + 4, c.y + 2, c.x + kCellW, c.y + 20, rec).Draw(s, doc);
}

// A stamp-like image: a coloured disc on the blue key.
std::unique_ptr<RasterSurface> StampImage() {
  auto img = std::make_unique<RasterSurface>(48, 48, kBlue);
  img->SelectPen(2, Rgb(120, 60, 0));
  img->SelectSolidBrush(Rgb(255, 200, 0));
  img->Ellipse(4, 4, 44, 44);
  img->SelectSolidBrush(kBlack);
  img->Ellipse(14, 16, 20, 22);
  img->Ellipse(28, 16, 34, 22);
  return img;
}

// A small picture: a gradient with a magenta (keyed out) hole.
std::unique_ptr<RasterSurface> PictureImage() {
  auto img = std::make_unique<RasterSurface>(120, 80);
  // x * 2 peaks at 238 and y * 3 at 237, so the uint8_t casts never wrap and the gradient stays
  // smooth.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) img->SetPixel(x, y, Rgb(uint8_t(x * 2), uint8_t(y * 3), 160));
  img->FillRect(Rect{40, 25, 80, 55}, Rgb(255, 0, 255));
  return img;
}

TEST(ShapeGallery, EveryShapeAndStyleRendersRecognisably) {
  // The 13 shape cells plus 2 padding cells fill indices 0 to 14, and the 15 styles (4 to 18) fill
  // 15 to 29. That gives (30 + 4) / 5 = 6 rows, a 1200 × 780 surface.
  constexpr int kCells = 15 + 15;
  const int rows = (kCells + kCols - 1) / kCols;
  RasterSurface s(kCols * kCellW, rows * kCellH);
  DocumentArea doc{s.Width(), s.Height()};
  int index = 0;
  std::vector<Cell> cells;
  // Each call takes the next index, records the cell for the final ink check and draws its label,
  // so cells stay in index order.
  auto next = [&](const std::string& name) {
    const Cell c = CellAt(index++);
    cells.push_back(c);
    Label(s, doc, c, name);
    return c;
  };

  Cell c = next("LineShape 1/4/12");
  LineShape(c.x + 20, c.y + 40, c.x + 220, c.y + 60, 1, kBlack, 1, 0).Draw(s, doc);
  LineShape(c.x + 20, c.y + 70, c.x + 220, c.y + 90, 2, kRed, 4, 0).Draw(s, doc);
  LineShape(c.x + 20, c.y + 105, c.x + 220, c.y + 110, 3, kBlue, 12, 0).Draw(s, doc);

  c = next("ArrowShape 1/11/21");
  ArrowShape(c.x + 20, c.y + 40, c.x + 200, c.y + 40, 1, kBlack, 1, 0).Draw(s, doc);
  ArrowShape(c.x + 20, c.y + 110, c.x + 120, c.y + 70, 1, kRed, 11, 0).Draw(s, doc);
  ArrowShape(c.x + 150, c.y + 120, c.x + 210, c.y + 65, 1, kBlue, 21, 0).Draw(s, doc);

  c = next("RectangleShape / EllipseShape");
  RectangleShape(c.x + 15, c.y + 30, c.x + 105, c.y + 120, 1, kBlack, 3, 0).Draw(s, doc);
  EllipseShape(c.x + 120, c.y + 30, c.x + 230, c.y + 120, 1, kRed, 2, 0).Draw(s, doc);

  c = next("CircleShape (dragged 4 ways)");
  CircleShape(c.x + 60, c.y + 75, c.x + 10, c.y + 30, 1, kBlack, 1, 0).Draw(s, doc);
  CircleShape(c.x + 60, c.y + 75, c.x + 140, c.y + 30, 1, kRed, 2, 0).Draw(s, doc);
  CircleShape(c.x + 170, c.y + 75, c.x + 230, c.y + 125, 1, kBlue, 3, 0).Draw(s, doc);

  c = next("PolygonEdge edges");
  const Point tri[] = {{c.x + 30, c.y + 115}, {c.x + 120, c.y + 30}, {c.x + 210, c.y + 115}};
  // The edge from vertex i to vertex (i + 1) % 3 makes the third edge close back onto the first
  // vertex.
  for (int i = 0; i < 3; ++i) {
    const Point a = tri[i], b = tri[(i + 1) % 3];
    PolygonEdge(a.x, a.y, b.x, b.y, 1, kDarkGreen, 3, 0).Draw(s, doc);
  }

  c = next("FreehandStroke 1 / 8, dot");
  for (int w : {1, 8}) {
    // The width-1 stroke runs black near y + 55 and the width-8 stroke red near y + 95. With an
    // amplitude of 18 the two waves never overlap.
    FreehandStroke hand(1, w == 1 ? kBlack : kRed, w, 0);
    for (int i = 0; i <= 40; ++i) {
      hand.points.push_back({c.x + 15 + i * 4,
                             c.y + (w == 1 ? 55 : 95) + int(18 * std::sin(i / 4.0))});
    }
    hand.Draw(s, doc);
  }
  // A stroke with a single point still has to leave ink, here a width-12 dot.
  FreehandStroke dot(1, kBlue, 12, 0);
  dot.points = {{c.x + 210, c.y + 40}};
  dot.Draw(s, doc);

  c = next("FloodFillShape");
  EllipseShape(c.x + 40, c.y + 30, c.x + 200, c.y + 120, 1, kBlack, 2, 0).Draw(s, doc);
  FloodFillShape(c.x + 120, c.y + 75, 1, Rgb(255, 180, 180)).Draw(s, doc);

  c = next("SprayStroke");
  SprayStroke spray(1, kDarkGreen, 1, 0);
  for (int i = 0; i < 8; ++i) spray.points.push_back({c.x + 25 + i * 26, c.y + 75 + (i % 2) * 20});
  spray.Draw(s, doc);

  c = next("EraserStroke 8 / 32");
  // The eraser needs a coloured background to work on, or its effect would not show against the
  // white surface.
  s.FillRect(Rect{c.x + 10, c.y + 25, c.x + 230, c.y + 125}, Rgb(150, 150, 220));
  EraserStroke eraser8(1, kRed, 8, 1, 0);
  eraser8.points = {{c.x + 20, c.y + 35}, {c.x + 120, c.y + 60}, {c.x + 210, c.y + 35}};
  eraser8.Draw(s, doc);
  EraserStroke eraser32(1, kRed, 32, 1, 0);
  eraser32.points = {{c.x + 30, c.y + 80}, {c.x + 180, c.y + 80}};
  eraser32.Draw(s, doc);

  c = next("StampShape (blue keyed)");
  s.FillRect(Rect{c.x + 10, c.y + 60, c.x + 230, c.y + 70}, kBlack);
  // Both stamps sit over the black bar at y + 60 to y + 70, so any pixel of the key colour that is
  // left out shows the bar through it.
  StampShape(1, c.x + 40, c.y + 40, StampImage()).Draw(s, doc);
  StampShape(1, c.x + 140, c.y + 40, StampImage()).Draw(s, doc);

  c = next("PictureShape (magenta keyed)");
  s.FillRect(Rect{c.x + 10, c.y + 70, c.x + 230, c.y + 80}, kBlack);
  // Smaller than the document: drawn at its stored position.
  PictureShape(1, PictureImage(), false, c.x + 60, c.y + 35).Draw(s, doc);

  c = next("TextShape");
  // This records the text cell's position in cells (index 11) so the ink check can excuse it when
  // no font is available.
  const std::size_t textCell = cells.size() - 1;
  {
    TextRecord rec;
    FillTextRecord(rec, 1, 100, 0, c.x + 10, c.y + 30, "Quorlux 白板\n第二行 line 2", kBlue,
                   "黑体", 20, c.x + kCellW, c.y + kCellH);
    TextShape(1, c.x + 10, c.y + 30, c.x + kCellW, c.y + kCellH, rec).Draw(s, doc);
  }

  c = next("ClearMarker (on a copy)");
  {
    RasterSurface sub(kCellW - 20, kCellH - 30, Rgb(200, 0, 0));
    DocumentArea subDoc{sub.Width() / 2, sub.Height()};  // clears the left half
    ClearMarker(1).Draw(sub, subDoc);
    // ClearMarker works on its own 220 × 100 surface, so only that copy is cleared before it is
    // blitted into the cell; the gallery itself is untouched.
    s.Blit(c.x + 10, c.y + 25, sub.Width(), sub.Height(), sub, 0, 0);
  }

  // The patterned styles, each on the same winding stroke.
  while (index % kCols != 0) next("");
  for (int style = 4; style <= 18; ++style) {
    // PenStyleName gives an empty name for style 16, so the label is written by hand.
    const std::string name = std::to_string(style) + " " +
                             std::string(style == 16 ? "(as 15)" : PenStyleName(style));
    c = next(name);
    auto shape = MakePatternedShape(style, 1);
    for (int i = 0; i < 36; ++i) {
      // The 36 points are 6 apart and span 210 pixels. The sine of amplitude 30 keeps y between 45
      // and 105 inside the cell.
      shape->points.push_back(
          {c.x + 10 + i * 6, c.y + 75 + int(30 * std::sin(i / 5.0)) + (i == 35 ? 0 : 0)});
    }
    shape->Draw(s, doc);
  }

  // The PNG is encoded once on its own so an encoding failure shows up separately from a
  // file-write failure.
  const EncodedImage png = EncodePng(s);
  ASSERT_TRUE(png.ok()) << png.error;
  EXPECT_EQ(SaveImageFile("shape_gallery.png", s), "");
  // The patterned rows again at twice the size, to inspect the figures.
  const int top = 3 * kCellH;
  RasterSurface zoom(2 * s.Width(), 2 * (s.Height() - top));
  zoom.StretchBlit(Rect{0, 0, zoom.Width(), zoom.Height()}, s,
                   Rect{0, top, s.Width(), s.Height()});
  EXPECT_EQ(SaveImageFile("shape_gallery_styles_x2.png", zoom), "");

  // Every non-empty cell got ink below its label.
  for (const Cell& cell : cells) {
    int ink = 0;
    // Counting starts 22 pixels below the cell top so the label is excluded, and any non-white
    // pixel counts as ink.
    for (int y = cell.y + 22; y < cell.y + kCellH; ++y)
      for (int x = cell.x; x < cell.x + kCellW; ++x) ink += s.GetPixel(x, y) != kWhite;
    // The cell's index comes from its distance to the start of the vector, since the loop is
    // range-based.
    const std::size_t i = std::size_t(&cell - cells.data());
    // Indices 13 and 14 are the blank cells that push the styles to the start of a row.
    if (i >= 13 && i < 15) continue;  // padding before the styles
    // A machine without any CJK or sans font draws no text at all.
    if (i == textCell && !Font::Create(FontSpec{20, 20, false, "黑体"})) continue;
    // More than 30 inked pixels is required, which a few stray pixels at a cell border cannot
    // meet.
    EXPECT_GT(ink, 30) << "cell at " << cell.x << "," << cell.y;
  }
}

}  // namespace
}  // namespace quorlux
