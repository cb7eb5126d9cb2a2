#pragma once
// The nineteen pen styles of the whiteboard's pen tool. Styles 0 to 3 are the
// plain tools; 4 to 18 are patterned strokes drawn along a smoothed curve in
// the manner of map symbols (pen_style_routines.h).

#include <string_view>

namespace quorlux {

enum class PenStyle : int {
  Hand = 0,           // "手画线"
  Line = 1,           // "直线"
  Spray = 2,          // "喷枪"
  Arrow = 3,          // "箭头"
  CityWall = 4,       // "城墙"
  RailwayI = 5,       // "铁路线I"
  CanalBank = 6,      // "人工渠边"
  Ladder = 7,         // "梯子线"
  RailwayII = 8,      // "铁路线II"
  ThickDash = 9,      // "粗虚线"
  PondLine = 10,      // "池塘线"
  RetainingWall = 11, // "挡土墙"
  WireFence = 12,     // "网栅线"
  SteepSlope = 13,    // "未加固陡坡"
  StarField = 14,     // "满天星"
  DottedStars = 15,   // "点点星"
  DottedStars2 = 16,  // no panel label; peers may send it, drawn like 15
  PearlLine = 17,     // "珍珠线"
  PowerLine = 18,     // "电线"
};

inline constexpr int kPenStyleCount = 19;

inline constexpr bool IsValidPenStyle(int id) { return id >= 0 && id < kPenStyleCount; }
inline constexpr bool IsPatternedStyle(int id) { return id >= 4 && id < kPenStyleCount; }

// The pen options panel's label of a style (UTF-8); empty for 16 and for ids
// out of range.
std::string_view PenStyleName(int id);

}  // namespace quorlux
