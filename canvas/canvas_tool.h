#pragma once
// Tools, the per-slot drawing state, and the small rules around them.

#include "canvas/geometry.h"

#include <cstdint>
#include <string_view>

namespace quorlux {

enum CanvasTool : int32_t {
  kToolSelect = 0,
  kToolPen = 1,
  kToolStamp = 2,
  kToolText = 3,
  kToolShape = 4,
  kToolFill = 5,
  kToolEraser = 6,
  kToolHand = 7,  // only while the middle or right button is held
};
inline constexpr int32_t kLastTool = kToolHand;

// Pen styles 0-3 are the plain pens; 4-18 the patterned ones (drawing/pen_style.h).
inline constexpr int32_t kPenFreehand = 0, kPenLine = 1, kPenSpray = 2, kPenArrow = 3;
enum ShapeKind : int32_t { kShapeRectangle = 0, kShapeCircle = 1, kShapeEllipse = 2, kShapePolygon = 3 };

// The drawing state of one drawer slot. For slot 0 `anchor` and `lastPoint`
// are view coordinates, for the other slots document coordinates.
struct DrawerState {
  int32_t tool = kToolSelect;
  uint32_t penColour = 0;     // COLORREF actually drawn with
  int32_t lineWidth = 0;
  int32_t penStyle = 0;
  int32_t stampNumber = 0;
  int32_t shapeKind = 0;
  int32_t eraserSizeIndex = 0;
  int32_t eraserSize = 0;
  CanvasPoint anchor;
  CanvasPoint lastPoint;
  bool polygonRestart = true;
  int32_t undoDepth = 0;
  int32_t rubberBandCount = 0;

  // Slot 0's initial values; other slots start from the defaults above.
  static DrawerState Local() {
    DrawerState s;
    s.lineWidth = 1;
    s.eraserSizeIndex = 1;
    return s;
  }
};

// Each channel becomes trunc((1 - opacity) * 255 + channel * opacity):
// lower opacity lightens toward white; nothing is ever really transparent.
uint32_t EffectiveColour(uint32_t colour, float opacity);

// The pen button cycles 0, 1, 2, 3, 14, 15, 17 and back to 0; from a value
// outside the cycle it moves to the next larger value of the cycle.
int32_t NextPenStyle(int32_t style);
// The pen panel's label for a style of the cycle ("手画线", "直线", ...);
// empty otherwise.
std::string_view PenCycleLabel(int32_t style);

// Which cursor the GUI shows; it maps each to an image.
enum class CanvasCursor { Arrow, Line, Pen, Spray, Stamp, TextBeam, Hand, Eraser8, Eraser32, Eraser64, Eraser128, Unchanged };
CanvasCursor CursorFor(const DrawerState& slot0, bool panning);

}  // namespace quorlux
