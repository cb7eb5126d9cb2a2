/*
 * Axis binds references to one direction's document edges, view edges and scroll bar, so the same
 * code serves both directions. Each public method builds a temporary Axis for each direction and
 * changes the view's fields through it. OnSize grows the document before resizing, so the document
 * is never smaller than the control.
 */
#include "canvas/canvas_view.h"

#include <algorithm>

namespace quorlux {

// One axis of the view: the document's extent, the view's extent and the bar.
struct CanvasView::Axis {
  int32_t& docLo;
  int32_t& docHi;
  int32_t& viewLo;
  int32_t& viewHi;
  ScrollBarState& bar;

  int32_t DocSize() const { return docHi - docLo; }

  // For example, a document of 1000 and a size of 400 give max 600. A position of 700 is clamped
  // to 600, and a view starting at 700 snaps back to 600..1000. A view at least as large as the
  // document returns to the origin and zeroes the bar.
  void Resize(int32_t size) {
    viewHi = viewLo + size;
    if (size < DocSize()) {
      bar.max = DocSize() - size;
      bar.pos = std::min(bar.pos, bar.max);
      if (bar.pos < viewLo) {
        viewLo = bar.pos;
        viewHi = bar.pos + size;
      }
    } else {
      viewLo = 0;
      viewHi = size;
      bar = {};
    }
  }

  // Unlike Resize, this recomputes only max and leaves pos where it is.
  void Refresh() {
    int32_t size = viewHi - viewLo;
    if (size < DocSize()) {
      bar.max = DocSize() - size;
    } else {
      viewLo = 0;
      viewHi = size;
      bar.max = 0;
    }
  }

  // Sets the bar position and the view start together, so the two stay equal and the view's width
  // is kept.
  void MoveTo(int32_t pos) {
    int32_t size = viewHi - viewLo;
    bar.pos = pos;
    viewLo = pos;
    viewHi = pos + size;
  }

  void Scroll(ScrollCode code, int32_t thumb) {
    switch (code) {
      case ScrollCode::LineBack:
        if (bar.pos > 0) MoveTo(bar.pos - 1);
        break;
      case ScrollCode::LineForward:
        // The bar stops one short of its largest position, as it always has.
        if (bar.pos < bar.max - 1) MoveTo(bar.pos + 1);
        break;
      // A thumb value outside 0..max is clamped into that range.
      case ScrollCode::ThumbTrack: MoveTo(std::clamp(thumb, 0, bar.max)); break;
      case ScrollCode::ToStart: MoveTo(0); break;
      case ScrollCode::PageBack:
      case ScrollCode::PageForward:
      case ScrollCode::ThumbPosition: break;
    }
  }

  void PanBy(int32_t d) {
    if (d == 0) return;
    // A step that would take either view edge past the document's edge is dropped whole, not cut
    // short.
    if (viewLo + d >= docLo && viewHi + d <= docHi) MoveTo(viewLo + d);
  }
};

void CanvasView::OnSize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  GrowDocumentTo(width, height);
  Axis{document_.left, document_.right, view_.left, view_.right, hbar_}.Resize(width);
  Axis{document_.top, document_.bottom, view_.top, view_.bottom, vbar_}.Resize(height);
}

void CanvasView::OnHScroll(ScrollCode code, int32_t thumb) {
  Axis{document_.left, document_.right, view_.left, view_.right, hbar_}.Scroll(code, thumb);
}

void CanvasView::OnVScroll(ScrollCode code, int32_t thumb) {
  Axis{document_.top, document_.bottom, view_.top, view_.bottom, vbar_}.Scroll(code, thumb);
}

void CanvasView::GrowDocument(CanvasPoint p) {
  // GrownArea treats the right and bottom edges as the size, because left and top stay 0.
  const DocumentArea grown = GrownArea({document_.right, document_.bottom}, p.x, p.y);
  document_.right = grown.width;
  document_.bottom = grown.height;
}

void CanvasView::GrowDocumentTo(int32_t width, int32_t height) {
  GrowDocument({width, height});  // the document's left and top are always 0
}

void CanvasView::RefreshBars() {
  Axis{document_.left, document_.right, view_.left, view_.right, hbar_}.Refresh();
  Axis{document_.top, document_.bottom, view_.top, view_.bottom, vbar_}.Refresh();
}

bool CanvasView::Pan(CanvasPoint pointer, CanvasPoint& panPoint) {
  // Panning does nothing until a pan area has been set.
  if (!panArea_ || !panArea_->Contains(pointer.x, pointer.y)) return false;
  // The delta is the previous point minus the pointer: a pointer moving right by 10 moves the view
  // left by 10, so the content follows the pointer.
  int32_t dx = panPoint.x - pointer.x, dy = panPoint.y - pointer.y;
  panPoint = pointer;
  Axis{document_.left, document_.right, view_.left, view_.right, hbar_}.PanBy(dx);
  Axis{document_.top, document_.bottom, view_.top, view_.bottom, vbar_}.PanBy(dy);
  return true;
}

}  // namespace quorlux
