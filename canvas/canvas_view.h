#pragma once
// The document area, the part of it the canvas shows, the two scroll bars
// that move the view, and panning. The document starts empty and only grows:
// to the control's size, to points received from peers, to large pictures.
// App thread only.

#include "canvas/geometry.h"
#include "drawing/shape.h"

#include <optional>

namespace quorlux {

// What a scroll bar shows; the GUI mirrors it onto its widget.
struct ScrollBarState {
  int32_t max = 0;  // range is 0..max
  int32_t pos = 0;
  friend bool operator==(const ScrollBarState&, const ScrollBarState&) = default;
};

enum class ScrollCode { LineBack, LineForward, ThumbTrack, ToStart, PageBack, PageForward, ThumbPosition };

class CanvasView {
 public:
  // Documents never grow past the shared document cap (drawing/shape.h):
  // a peer sending absurd coordinates must not make every copy allocate a
  // giant surface, nor one larger than a raster surface can be.
  static constexpr int32_t kMaxDocumentSide = quorlux::kMaxDocumentSide;

  void OnSize(int32_t width, int32_t height);

  // Scroll bar notifications; the caller repaints afterwards.
  void OnHScroll(ScrollCode code, int32_t thumb);
  void OnVScroll(ScrollCode code, int32_t thumb);

  // Grows the document to include `p` (document coordinates), within the
  // document cap (GrownArea). Negative coordinates do not grow anything.
  void GrowDocument(CanvasPoint p);
  // Grows the document to at least width x height (pictures).
  void GrowDocumentTo(int32_t width, int32_t height);

  // Recomputes both bar ranges without moving the bars, resetting the view
  // along an axis where it is not smaller than the document (done before
  // every repaint).
  void RefreshBars();

  // The panning area is recorded at every left press; before the first one
  // panning does nothing.
  void SetPanArea(const CanvasRect& area) { panArea_ = area; }
  const std::optional<CanvasRect>& PanArea() const { return panArea_; }

  // One pan step: `pointer` is in view coordinates and `panPoint` the last
  // one (updated). Returns false when the pointer left the panning area, in
  // which case panning ends.
  bool Pan(CanvasPoint pointer, CanvasPoint& panPoint);

  const CanvasRect& Document() const { return document_; }
  const CanvasRect& View() const { return view_; }
  CanvasPoint Offset() const { return {view_.left, view_.top}; }
  CanvasPoint ToDocument(CanvasPoint view) const { return view + Offset(); }
  CanvasPoint ToView(CanvasPoint doc) const { return doc - Offset(); }
  const ScrollBarState& HBar() const { return hbar_; }
  const ScrollBarState& VBar() const { return vbar_; }

 private:
  struct Axis;
  CanvasRect document_;
  CanvasRect view_;
  ScrollBarState hbar_, vbar_;
  std::optional<CanvasRect> panArea_;
};

}  // namespace quorlux
