#include "drawing/shape_patterned.h"

#include "drawing/pen_style.h"
#include "drawing/pen_style_routines.h"

namespace quorlux {

void CPatternedShape::DoDraw(RasterSurface& surface, DocumentArea&) {
  DrawPatternStroke(Style(), points, surface);
}

std::unique_ptr<CPatternedShape> MakePatternedShape(int style, int32_t serial) {
  switch (static_cast<PenStyle>(style)) {
    case PenStyle::CityWall: return std::make_unique<CDrawwall>(serial);
    case PenStyle::RailwayI: return std::make_unique<DrawRoad>(serial);
    case PenStyle::CanalBank: return std::make_unique<CDrawcanal>(serial);
    case PenStyle::Ladder: return std::make_unique<CDrawladd>(serial);
    case PenStyle::RailwayII: return std::make_unique<CDrawrail2>(serial);
    case PenStyle::ThickDash: return std::make_unique<CDrawwideb>(serial);
    case PenStyle::PondLine: return std::make_unique<CDrawtankL>(serial);
    case PenStyle::RetainingWall: return std::make_unique<CDrawbkl>(serial);
    case PenStyle::WireFence: return std::make_unique<CDrawwirba>(serial);
    case PenStyle::SteepSlope: return std::make_unique<CDrawdam>(serial);
    case PenStyle::StarField: return std::make_unique<CDrawdot>(serial);
    case PenStyle::DottedStars: return std::make_unique<CDrawfense1>(serial);
    case PenStyle::DottedStars2: return std::make_unique<CDrawfense2>(serial);
    case PenStyle::PearlLine: return std::make_unique<CDrawp>(serial);
    case PenStyle::PowerLine: return std::make_unique<CDrawelect>(serial);
    default: return nullptr;
  }
}

}  // namespace quorlux
