#pragma once
// Point-list strokes drawn with a tool rather than a pen line: the spray
// stroke and the eraser stroke.

#include <cstdint>
#include <vector>

#include "drawing/colour.h"
#include "drawing/shape.h"
#include "drawing/shape_coords.h"

namespace quorlux {

// One spray blot at every point. Only the points and the colour are used.
class SprayStroke : public Shape {
 public:
  SprayStroke(int32_t serialValue, Colour colourValue, int32_t widthValue, uint32_t penStyleValue)
      : Shape(serialValue), width(widthValue), colour(colourValue), penStyle(penStyleValue) {}

  std::vector<Point> points;
  int32_t width;
  Colour colour;
  uint32_t penStyle;
  std::size_t MemoryBytes() const override { return kShapeBaseBytes + points.size() * sizeof(Point); }

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// The area swept by a size x size square whose top-left corner follows the
// points, painted white (the board's background). Needs two points.
class EraserStroke : public Shape {
 public:
  // Constructor order: serial, colour, size, width, penStyle.
  EraserStroke(int32_t serialValue, Colour colourValue, int32_t sizeValue, int32_t widthValue,
          uint32_t penStyleValue)
      : Shape(serialValue), width(widthValue), colour(colourValue), penStyle(penStyleValue),
        size(sizeValue) {}

  std::vector<Point> points;
  int32_t width;
  Colour colour;
  uint32_t penStyle;
  int32_t size;  // the square's side in pixels
  std::size_t MemoryBytes() const override { return kShapeBaseBytes + points.size() * sizeof(Point); }

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

// The eraser panel's options 0 to 3 as square sides (8, 32, 64, 128); an
// option out of range gives the smallest.
int32_t EraserSizeForOption(int option);

}  // namespace quorlux
