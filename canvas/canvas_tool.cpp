/*
 * Helpers that turn a drawer's settings into a colour blended toward white, the pen button's next
 * style and its label, and the cursor to show. kCycle and kNames are parallel tables matched by
 * index, so each label belongs to the style at the same position.
 */
#include "canvas/canvas_tool.h"

#include <algorithm>
#include <array>

namespace quorlux {

uint32_t EffectiveColour(uint32_t colour, float opacity) {
  auto channel = [&](int shift) -> uint32_t {
    float c = static_cast<float>((colour >> shift) & 0xFF);
    // For example, channel 0x00 at opacity 0.5 gives 127.5, truncated to 127; opacity 1 keeps the
    // channel as it is.
    return static_cast<uint32_t>((1.0f - opacity) * 255.0f + c * opacity) & 0xFF;
  };
  // Only the three low bytes are rebuilt, so the result's top byte is always zero.
  return channel(0) | channel(8) << 8 | channel(16) << 16;
}

namespace {
constexpr std::array<int32_t, 7> kCycle = {0, 1, 2, 3, 14, 15, 17};
constexpr std::array<std::string_view, 7> kNames = {"手画线", "直线", "喷枪", "箭头", "行数线", "篱笆线", "点划线"};
}  // namespace

int32_t NextPenStyle(int32_t style) {
  for (int32_t v : kCycle)
    if (v > style) return v;
  // Style 17 or any larger value wraps to 0; style 5 moves to 14.
  return kCycle[0];
}

std::string_view PenCycleLabel(int32_t style) {
  for (std::size_t i = 0; i < kCycle.size(); ++i)
    if (kCycle[i] == style) return kNames[i];
  return {};
}

CanvasCursor CursorFor(const DrawerState& s, bool panning) {
  if (panning) return CanvasCursor::Hand;
  switch (s.tool) {
    case kToolPen:
      switch (s.penStyle) {
        case kPenLine:
        case kPenArrow: return CanvasCursor::Line;
        case kPenSpray: return CanvasCursor::Spray;
        // These patterned styles leave the current cursor as it is.
        case 4: case 8: case 9: case 16: case 18: return CanvasCursor::Unchanged;
        default: return CanvasCursor::Pen;
      }
    case kToolStamp: return CanvasCursor::Stamp;
    case kToolText: return CanvasCursor::TextBeam;
    case kToolShape:
    case kToolFill: return CanvasCursor::Line;
    case kToolEraser: {
      static constexpr CanvasCursor kErasers[] = {CanvasCursor::Eraser8, CanvasCursor::Eraser32,
                                                  CanvasCursor::Eraser64, CanvasCursor::Eraser128};
      // An index outside 0..3 takes the nearest eraser cursor.
      return kErasers[std::clamp(s.eraserSizeIndex, 0, 3)];
    }
    default: return CanvasCursor::Arrow;
  }
}

}  // namespace quorlux
