#pragma once
// Stored patterned strokes, one class per patterned pen style. Each holds only
// the stroke's points; the look (colours, widths, spacings) is the style's
// and drawn by its pattern routine (pen_style_routines.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/geometry.h"
#include "drawing/shape.h"

namespace quorlux {

class PatternedShape : public Shape {
 public:
  explicit PatternedShape(int32_t serialValue) : Shape(serialValue) {}
  virtual int Style() const = 0;

  std::vector<Point> points;
  std::size_t MemoryBytes() const override { return kShapeBaseBytes + points.size() * sizeof(Point); }

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

template <int kStyle>
class PatternedStyle : public PatternedShape {
 public:
  using PatternedShape::PatternedShape;
  int Style() const override { return kStyle; }
};

class CityWallStyle final : public PatternedStyle<4> { using PatternedStyle::PatternedStyle; };     // "城墙"
class RailwayStyle final : public PatternedStyle<5> { using PatternedStyle::PatternedStyle; };      // "铁路线I"
class CanalBankStyle final : public PatternedStyle<6> { using PatternedStyle::PatternedStyle; };    // "人工渠边"
class LadderStyle final : public PatternedStyle<7> { using PatternedStyle::PatternedStyle; };     // "梯子线"
class DoubleRailwayStyle final : public PatternedStyle<8> { using PatternedStyle::PatternedStyle; };    // "铁路线II"
class WideDashStyle final : public PatternedStyle<9> { using PatternedStyle::PatternedStyle; };    // "粗虚线"
class PondEdgeStyle final : public PatternedStyle<10> { using PatternedStyle::PatternedStyle; };   // "池塘线"
class RetainingWallStyle final : public PatternedStyle<11> { using PatternedStyle::PatternedStyle; };     // "挡土墙"
class FenceStyle final : public PatternedStyle<12> { using PatternedStyle::PatternedStyle; };   // "网栅线"
class SteepSlopeStyle final : public PatternedStyle<13> { using PatternedStyle::PatternedStyle; };     // "未加固陡坡"
class StarFieldStyle final : public PatternedStyle<14> { using PatternedStyle::PatternedStyle; };     // "满天星"
class DottedStarStyle final : public PatternedStyle<15> { using PatternedStyle::PatternedStyle; };  // "点点星"
class DottedStarTwinStyle final : public PatternedStyle<16> { using PatternedStyle::PatternedStyle; };  // drawn like 15
class PearlStyle final : public PatternedStyle<17> { using PatternedStyle::PatternedStyle; };       // "珍珠线"
class PowerLineStyle final : public PatternedStyle<18> { using PatternedStyle::PatternedStyle; };   // "电线"

// The shape class of a patterned style (4 to 18) with no points yet; nullptr
// for any other id.
std::unique_ptr<PatternedShape> MakePatternedShape(int style, int32_t serial);

}  // namespace quorlux
