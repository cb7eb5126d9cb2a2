#pragma once
// What the canvas tells the window that shows it. The Qt widget implements
// it; the headless peer and tests use simple recorders. App thread only.

#include "canvas/canvas_tool.h"
#include "canvas/canvas_view.h"

namespace quorlux {

class CanvasHost {
 public:
  virtual ~CanvasHost() = default;
  // The screen surface changed; the widget schedules a repaint of it.
  virtual void ScreenChanged() = 0;
  // New ranges or positions for the two scroll bars.
  virtual void ScrollBarsChanged(const ScrollBarState& horizontal, const ScrollBarState& vertical) = 0;
  virtual void CursorChanged(CanvasCursor cursor) = 0;
  // A left press keeps the chat bubble above the canvas.
  virtual void RaiseChatBubble() {}
};

}  // namespace quorlux
