/*
 * Draws every patterned stroke through one shared routine, keyed by the style number that each
 * subclass reports. It also maps a style id to its subclass. The factory returns a shape with no
 * points, and AddPatterned copies the pending points in before storing it.
 */
#include "drawing/shape_patterned.h"

#include "drawing/pen_style.h"
#include "drawing/pen_style_routines.h"

namespace quorlux {

// Only the points and the style number reach the routine. Colour, width and spacing all come from
// the style.
void PatternedShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  DrawPatternStroke(Style(), points, surface);
}

std::unique_ptr<PatternedShape> MakePatternedShape(int style, int32_t serial) {
  // The id is cast to PenStyle unchecked. An id with no case here, valid enum value or not,
  // reaches the default.
  switch (static_cast<PenStyle>(style)) {
    case PenStyle::CityWall: return std::make_unique<CityWallStyle>(serial);
    case PenStyle::RailwayI: return std::make_unique<RailwayStyle>(serial);
    case PenStyle::CanalBank: return std::make_unique<CanalBankStyle>(serial);
    case PenStyle::Ladder: return std::make_unique<LadderStyle>(serial);
    case PenStyle::RailwayII: return std::make_unique<DoubleRailwayStyle>(serial);
    case PenStyle::ThickDash: return std::make_unique<WideDashStyle>(serial);
    case PenStyle::PondLine: return std::make_unique<PondEdgeStyle>(serial);
    case PenStyle::RetainingWall: return std::make_unique<RetainingWallStyle>(serial);
    case PenStyle::WireFence: return std::make_unique<FenceStyle>(serial);
    case PenStyle::SteepSlope: return std::make_unique<SteepSlopeStyle>(serial);
    case PenStyle::StarField: return std::make_unique<StarFieldStyle>(serial);
    case PenStyle::DottedStars: return std::make_unique<DottedStarStyle>(serial);
    case PenStyle::DottedStars2: return std::make_unique<DottedStarTwinStyle>(serial);
    case PenStyle::PearlLine: return std::make_unique<PearlStyle>(serial);
    case PenStyle::PowerLine: return std::make_unique<PowerLineStyle>(serial);
    // Any id without a case gives nullptr, so AddPatterned can reject an unknown style before
    // anything is stored.
    default: return nullptr;
  }
}

}  // namespace quorlux
