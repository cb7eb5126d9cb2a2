/*
 * Maps a pen style id to its pen panel label, giving an empty view for ids outside 0 to 18 and an
 * empty label for 16.
 */
#include "drawing/pen_style.h"

#include <array>

namespace quorlux {

std::string_view PenStyleName(int id) {
  static constexpr std::array<std::string_view, kPenStyleCount> kNames = {
      "手画线", "直线", "喷枪", "箭头", "城墙", "铁路线I", "人工渠边", "梯子线",
      "铁路线II", "粗虚线", "池塘线", "挡土墙", "网栅线", "未加固陡坡", "满天星",
      "点点星", "", "珍珠线", "电线"};
  return IsValidPenStyle(id) ? kNames[static_cast<size_t>(id)] : std::string_view{};
}

}  // namespace quorlux
