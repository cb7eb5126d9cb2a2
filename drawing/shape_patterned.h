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

class CPatternedShape : public CGraphic {
 public:
  explicit CPatternedShape(int32_t serialValue) : CGraphic(serialValue) {}
  virtual int Style() const = 0;

  std::vector<Point> points;

 private:
  void DoDraw(RasterSurface& surface, DocumentArea& document) override;
};

template <int kStyle>
class CPatternedStyle : public CPatternedShape {
 public:
  using CPatternedShape::CPatternedShape;
  int Style() const override { return kStyle; }
};

class CDrawwall final : public CPatternedStyle<4> { using CPatternedStyle::CPatternedStyle; };     // "城墙"
class DrawRoad final : public CPatternedStyle<5> { using CPatternedStyle::CPatternedStyle; };      // "铁路线I"
class CDrawcanal final : public CPatternedStyle<6> { using CPatternedStyle::CPatternedStyle; };    // "人工渠边"
class CDrawladd final : public CPatternedStyle<7> { using CPatternedStyle::CPatternedStyle; };     // "梯子线"
class CDrawrail2 final : public CPatternedStyle<8> { using CPatternedStyle::CPatternedStyle; };    // "铁路线II"
class CDrawwideb final : public CPatternedStyle<9> { using CPatternedStyle::CPatternedStyle; };    // "粗虚线"
class CDrawtankL final : public CPatternedStyle<10> { using CPatternedStyle::CPatternedStyle; };   // "池塘线"
class CDrawbkl final : public CPatternedStyle<11> { using CPatternedStyle::CPatternedStyle; };     // "挡土墙"
class CDrawwirba final : public CPatternedStyle<12> { using CPatternedStyle::CPatternedStyle; };   // "网栅线"
class CDrawdam final : public CPatternedStyle<13> { using CPatternedStyle::CPatternedStyle; };     // "未加固陡坡"
class CDrawdot final : public CPatternedStyle<14> { using CPatternedStyle::CPatternedStyle; };     // "满天星"
class CDrawfense1 final : public CPatternedStyle<15> { using CPatternedStyle::CPatternedStyle; };  // "点点星"
class CDrawfense2 final : public CPatternedStyle<16> { using CPatternedStyle::CPatternedStyle; };  // drawn like 15
class CDrawp final : public CPatternedStyle<17> { using CPatternedStyle::CPatternedStyle; };       // "珍珠线"
class CDrawelect final : public CPatternedStyle<18> { using CPatternedStyle::CPatternedStyle; };   // "电线"

// The shape class of a patterned style (4 to 18) with no points yet; nullptr
// for any other id.
std::unique_ptr<CPatternedShape> MakePatternedShape(int style, int32_t serial);

}  // namespace quorlux
