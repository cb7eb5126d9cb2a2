#pragma once
// The widget that shows the whiteboard: it owns the canvas core Whiteboard,
// shows its screen surface (0xFFRRGGBB words wrapped as a QImage without a
// copy), forwards pointer events in view coordinates, drives the main
// window's two scroll bars and hosts the text box. GUI thread only.
//
// The board is drawn at the device pixel ratio: a board pixel is a logical
// pixel of the interface (the board keeps its size beside it), and the
// screen surface holds ceil(zoom x ratio) device pixels per board pixel, on
// which lines and text are drawn sharp instead of pixel-doubled. The zoom
// (Ctrl+wheel, Ctrl+0) shows each board pixel as 1 to kMaxZoom logical
// pixels; the view, the pointer and the text box all go through it.

#include "canvas/gui/canvas_text_box.h"
#include "canvas/whiteboard.h"

#include <QWidget>
#include <memory>

class QScrollBar;

namespace quorlux {

class CanvasWidget : public QWidget, public CanvasHost {
  Q_OBJECT
 public:
  // `link` must outlive the widget.
  CanvasWidget(DrawingLink& link, QWidget* parent = nullptr);
  ~CanvasWidget() override;

  Whiteboard& Canvas() { return *canvas_; }
  CanvasTextBox& TextBox() { return *textBox_; }

  // The main window's bars; their notifications go to the canvas view.
  void AttachScrollBars(QScrollBar* horizontal, QScrollBar* vertical);

  // CanvasHost
  void ScreenChanged() override;
  void ScrollBarsChanged(const ScrollBarState& h, const ScrollBarState& v) override;
  void CursorChanged(CanvasCursor cursor) override;
  void RaiseChatBubble() override { emit ChatBubbleRaise(); }

  static constexpr int kMaxZoom = 4;
  // Logical pixels per board pixel.
  int Zoom() const { return zoom_; }
  void SetZoom(int zoom);
  void ResetZoom() { SetZoom(1); }
  // Logical pixels per board pixel (the zoom).
  qreal Scale() const { return zoom_; }
  // Device pixels per board pixel on the screen surface: the zoom times the
  // device pixel ratio, rounded up (a fractional ratio is met by drawing
  // the surface a little smaller, smoothed).
  int RenderScale() const;
  // A widget point (logical pixels) as a view point (board pixels).
  CanvasPoint ToView(QPointF logical) const;

  // The screen as an image of its device pixels (a deep copy; for tests
  // and screenshots).
  QImage ScreenImage() const;

  // A fellow member's picture is on its way: a marker at (100, 100) until
  // it is placed (or ten seconds pass).
  void ShowArrivalMarker();
  void HideArrivalMarker();
  bool ArrivalMarkerShown() const { return markerShown_; }

 signals:
  void ChatBubbleRaise();
  void LeftPressed();  // lets the main window come to the front

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool event(QEvent*) override;

 private:
  void OnScrollAction(bool horizontal, int action);
  // Hands the view its size in board pixels after a resize, a zoom or a
  // change of screen.
  void UpdateViewSize();

  bool markerShown_ = false;
  class QTimer* markerTimer_ = nullptr;
  CanvasTextBox* textBox_;
  std::unique_ptr<Whiteboard> canvas_;
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  bool syncingBars_ = false;
  int zoom_ = 1;
  int wheelAngle_ = 0;  // eighths of a degree not yet turned into zoom steps
};

// A picture file as a raster surface (null when it cannot be read).
std::unique_ptr<RasterSurface> SurfaceFromImage(const QImage& image);
QImage ImageFromSurface(const RasterSurface& surface);

}  // namespace quorlux
