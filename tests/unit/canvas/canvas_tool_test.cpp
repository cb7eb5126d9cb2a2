/*
 * Checks the pure tool helpers: EffectiveColour's lightening by opacity, the pen button's style
 * cycle and labels, and the cursor CursorFor picks.
 */
#include "canvas/canvas_tool.h"

#include <gtest/gtest.h>

using namespace quorlux;

TEST(CanvasTool, EffectiveColourLightensTowardWhite) {
  // Each channel moves toward 0xFF by (1 - opacity): 0x00 at 0.5 gives 0x7F, 0xFF stays, opacity 1
  // keeps the colour and 0 gives white.
  struct Case { uint32_t colour; float opacity; uint32_t expect; } cases[] = {
      {0x000000FF, 0.5f, 0x007F7FFF}, {0x00000000, 0.5f, 0x007F7F7F}, {0x00123456, 1.0f, 0x00123456},
      {0x00123456, 0.0f, 0x00FFFFFF}, {0x00FFFFFF, 0.3f, 0x00FFFFFF}};
  for (auto& c : cases) EXPECT_EQ(EffectiveColour(c.colour, c.opacity), c.expect) << std::hex << c.colour;
}

TEST(CanvasTool, PenButtonCyclesStyles) {
  // The cycle runs 0, 1, 2, 3, 14, 15, 17 and back to 0. A style off the cycle jumps to the next
  // member above it: 4 to 14, 16 to 17, 18 to 0.
  struct Case { int32_t from, to; } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 14}, {14, 15}, {15, 17},
                                               {17, 0}, {4, 14}, {16, 17}, {18, 0}};
  for (auto& c : cases) EXPECT_EQ(NextPenStyle(c.from), c.to) << c.from;
  EXPECT_EQ(PenCycleLabel(17), "点划线");
  EXPECT_EQ(PenCycleLabel(0), "手画线");
  // Style 5 is not in the cycle, so it has no label.
  EXPECT_EQ(PenCycleLabel(5), "");
}

TEST(CanvasTool, CursorByToolAndStyle) {
  auto with = [](int32_t tool, int32_t style, int32_t eraser = 0) {
    DrawerState s;
    s.tool = tool;
    s.penStyle = style;
    s.eraserSizeIndex = eraser;
    return CursorFor(s, false);
  };
  EXPECT_EQ(with(kToolPen, 0), CanvasCursor::Pen);
  EXPECT_EQ(with(kToolPen, 1), CanvasCursor::Line);
  EXPECT_EQ(with(kToolPen, 2), CanvasCursor::Spray);
  EXPECT_EQ(with(kToolPen, 16), CanvasCursor::Unchanged);
  EXPECT_EQ(with(kToolPen, 15), CanvasCursor::Pen);
  EXPECT_EQ(with(kToolEraser, 0, 3), CanvasCursor::Eraser128);
  EXPECT_EQ(with(kToolFill, 0), CanvasCursor::Line);
  EXPECT_EQ(with(kToolSelect, 0), CanvasCursor::Arrow);
  // Passing true yields the hand cursor, here with a default DrawerState.
  EXPECT_EQ(CursorFor(DrawerState{}, true), CanvasCursor::Hand);
}
