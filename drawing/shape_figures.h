#pragma once
// Shapes with plain geometry: the two-point figures (line, arrow, rectangle,
// ellipse, circle, polygon edge), the freehand stroke and the flood fill.

#include <cstdint>
#include <vector>

#include "drawing/colour.h"
#include "drawing/shape.h"
#include "drawing/shape_coords.h"

namespace quorlux {

// Common layout of the two-point figures. Constructor order: x1, y1, x2, y2,
// serial, colour, width, penStyle.
class TwoPointShape : public Shape {
 public:
  TwoPointShape(int32_t x1v, int32_t y1v, int32_t x2v, int32_t y2v, int32_t serialValue,
                 Colour colourValue, int32_t widthValue, uint32_t penStyleValue)
      : Shape(serialValue), x1(x1v), y1(y1v), x2(x2v), y2(y2v), width(widthValue),
        colour(colourValue), penStyle(penStyleValue) {}

  int32_t x1, y1;     // where the drag started
  int32_t x2, y2;     // where it ended
  int32_t width;      // pen width in pixels
  Colour colour;    // 0x00BBGGRR
  uint32_t penStyle;  // always 0 (solid)
};

class LineShape : public TwoPointShape {
 public:
  using TwoPointShape::TwoPointShape;
 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

class ArrowShape : public TwoPointShape {
 public:
  using TwoPointShape::TwoPointShape;
 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

class RectangleShape : public TwoPointShape {
 public:
  using TwoPointShape::TwoPointShape;
 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

class EllipseShape : public TwoPointShape {
 public:
  using TwoPointShape::TwoPointShape;
 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// Drawn as the circle in the square spanned from (x1, y1) toward the corner
// where the drag ended, with the shorter drag component as its side. The first
// draw stores that square's corner back into x2, y2 (idempotent).
class CircleShape : public TwoPointShape {
 public:
  using TwoPointShape::TwoPointShape;
  // The rule alone, for the canvas's live drawing at release.
  static void NormaliseCorner(int32_t x1, int32_t y1, int32_t& x2, int32_t& y2);
 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// One edge of a polygon being drawn; a polygon is a run of these.
class PolygonEdge : public TwoPointShape {
 public:
  using TwoPointShape::TwoPointShape;
 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// The arrow head for a pen width: barb length L along the shaft and the
// divisor D that gives the barbs' spread W = L / D.
struct ArrowHead {
  float length;   // L
  float divisor;  // D (single precision: 1.2 is 1.20000005)
  float Spread() const { return length / divisor; }
};
ArrowHead ArrowHeadFor(int32_t width);

// The barb ends A and B of an arrow from (x1, y1) to the tip (x2, y2).
struct ArrowBarbs {
  Point a, b;
};
ArrowBarbs ArrowBarbsFor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width);

class FreehandStroke : public Shape {
 public:
  // Constructor order: serial, colour, width, penStyle; points are filled
  // afterwards from the drawer's stroke point list.
  FreehandStroke(int32_t serialValue, Colour colourValue, int32_t widthValue, uint32_t penStyleValue)
      : Shape(serialValue), width(widthValue), colour(colourValue), penStyle(penStyleValue) {}

  std::vector<Point> points;
  int32_t width;
  Colour colour;
  uint32_t penStyle;
  std::size_t MemoryBytes() const override { return kShapeBaseBytes + points.size() * sizeof(Point); }

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// A flood fill from a seed point (4-connected, replacing the colour found at
// the seed).
class FloodFillShape : public Shape {
 public:
  FloodFillShape(int32_t xv, int32_t yv, int32_t serialValue, Colour colourValue)
      : Shape(serialValue), x(xv), y(yv), colour(colourValue) {}

  int32_t x, y;
  Colour colour;

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

}  // namespace quorlux
