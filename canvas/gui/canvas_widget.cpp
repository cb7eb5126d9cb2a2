/*
 * Bridges Qt and the Whiteboard core. The widget builds the core with itself as host and paints
 * the core's screen surface by wrapping its pixels. It converts mouse positions from logical
 * pixels to board pixels through the zoom, and it turns scroll-bar actions into the core's scroll
 * codes. The core answers through the host calls, which repaint the widget, rewrite the bars'
 * ranges and positions, or swap the cursor. Zoom, resizes and screen changes all go through
 * UpdateViewSize, which updates the text box's scale, the render scale and the view size together.
 */
#include "canvas/gui/canvas_widget.h"

#include "canvas/gui/canvas_cursors.h"
#include "drawing/stamp_image.h"
#include "ui/sprite_atlas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorlux {

// The image is converted to RGB32 so that each scan line holds 32-bit words like the surface's,
// and StrideBytes() bytes are copied per row. A null image, or a surface that comes out empty,
// gives null.
std::unique_ptr<RasterSurface> SurfaceFromImage(const QImage& image) {
  if (image.isNull()) return nullptr;
  QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  auto s = std::make_unique<RasterSurface>(rgb.width(), rgb.height());
  if (s->IsEmpty()) return nullptr;
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(s->Row(y), rgb.constScanLine(y), s->StrideBytes());
  return s;
}

QImage ImageFromSurface(const RasterSurface& surface) {
  if (surface.IsEmpty()) return {};
  // The QImage only wraps the surface's memory; copy() detaches it, so the result stays valid
  // after the surface changes or goes away.
  QImage wrapped(reinterpret_cast<const uchar*>(surface.Pixels()), surface.DeviceWidth(), surface.DeviceHeight(),
                 static_cast<qsizetype>(surface.StrideBytes()), QImage::Format_RGB32);
  return wrapped.copy();
}

// textBox_ is created in the initializer list, before the core, because the Whiteboard is handed a
// reference to it. The lambda gives the core stamp pictures by number.
CanvasWidget::CanvasWidget(DrawingLink& link, QWidget* parent)
    : QWidget(parent), textBox_(new CanvasTextBox(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  canvas_ = std::make_unique<Whiteboard>(*this, link, *textBox_,
                                        [](int32_t n) { return LoadStampImage(n); });
  // Every accepted edit in the text box reports its line count to the core.
  textBox_->SetLinesChanged([this](int lines) { canvas_->OnTextTyped(lines); });
  canvas_->SetSplash(SurfaceFromImage(QImage(ResourceFile("bitmaps/103_splash.png"))));
}

CanvasWidget::~CanvasWidget() {
  // The core holds references to the text box; drop it first.
  canvas_.reset();
}

QImage CanvasWidget::ScreenImage() const { return ImageFromSurface(canvas_->Screen()); }

void CanvasWidget::AttachScrollBars(QScrollBar* horizontal, QScrollBar* vertical) {
  hbar_ = horizontal;
  vbar_ = vertical;
  for (QScrollBar* bar : {hbar_, vbar_}) {
    bar->setRange(0, 0);
    bar->setSingleStep(1);
    bool h = bar == hbar_;
    // Qt emits actionTriggered after adjusting sliderPosition but before the value is applied, so
    // OnScrollAction reads the position the action asked for.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, h](int a) { OnScrollAction(h, a); });
  }
  // Gives the bars the view's current ranges at once, without waiting for the view's next change.
  ScrollBarsChanged(canvas_->View().HBar(), canvas_->View().VBar());
}

void CanvasWidget::OnScrollAction(bool horizontal, int action) {
  // Set while ScrollBarsChanged rewrites the bars, so those changes are not sent back to the core
  // as user scrolling.
  if (syncingBars_) return;
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  ScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: code = ScrollCode::LineBack; break;
    case QAbstractSlider::SliderSingleStepAdd: code = ScrollCode::LineForward; break;
    case QAbstractSlider::SliderPageStepSub: code = ScrollCode::PageBack; break;
    case QAbstractSlider::SliderPageStepAdd: code = ScrollCode::PageForward; break;
    case QAbstractSlider::SliderToMinimum: code = ScrollCode::ToStart; break;
    case QAbstractSlider::SliderMove: code = ScrollCode::ThumbTrack; break;
    // Any other action, such as SliderToMaximum, is sent as ThumbPosition with the bar's current
    // thumb.
    default: code = ScrollCode::ThumbPosition; break;
  }
  int thumb = bar->sliderPosition();
  if (horizontal) canvas_->OnHScroll(code, thumb);
  else canvas_->OnVScroll(code, thumb);
  // The view owns the position: whatever the bar computed is overridden.
  const ScrollBarState& s = horizontal ? canvas_->View().HBar() : canvas_->View().VBar();
  bar->setSliderPosition(s.pos);
}

void CanvasWidget::ScreenChanged() { update(); }

void CanvasWidget::ScrollBarsChanged(const ScrollBarState& h, const ScrollBarState& v) {
  if (!hbar_ || !vbar_) return;
  syncingBars_ = true;
  hbar_->setRange(0, h.max);
  // The page step is the widget's extent in board pixels, at least 1. For example, a widget 800
  // logical pixels wide at zoom 2 pages by 400.
  hbar_->setPageStep(std::max(1, static_cast<int>(width() / Scale())));
  hbar_->setValue(h.pos);
  vbar_->setRange(0, v.max);
  vbar_->setPageStep(std::max(1, static_cast<int>(height() / Scale())));
  vbar_->setValue(v.pos);
  syncingBars_ = false;
}

void CanvasWidget::CursorChanged(CanvasCursor cursor) {
  if (cursor == CanvasCursor::Unchanged) return;
  setCursor(CursorForRole(cursor));
}

void CanvasWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const RasterSurface& screen = canvas_->Screen();
  // Before the core has a screen surface, the whole widget is painted white.
  if (screen.IsEmpty()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  // The surface's words are 0xFFRRGGBB: shown in place, no conversion. Its
  // device pixels meet the widget's one to one unless the pixel ratio is
  // fractional.
  QImage view(reinterpret_cast<const uchar*>(screen.Pixels()), screen.DeviceWidth(), screen.DeviceHeight(),
              static_cast<qsizetype>(screen.StrideBytes()), QImage::Format_RGB32);
  const qreal scale = Scale();
  // The image's ratio is surface device pixels per logical pixel, so one board pixel covers
  // `scale` logical pixels. For example, at render scale 3, zoom 1 and a screen ratio of 2.5, each
  // board pixel's 3 device pixels are drawn into 2.5; 3 ≠ 2.5, so smoothing is turned on.
  view.setDevicePixelRatio(screen.Scale() / scale);
  const qreal shownW = screen.Width() * scale, shownH = screen.Height() * scale;
  if (screen.Scale() != scale * devicePixelRatioF()) p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QPointF(0, 0), view);
  // When the surface is smaller than the widget, the bands to its right and below it are cleared
  // to white.
  if (shownW < width() || shownH < height()) {
    p.fillRect(QRectF(shownW, 0, width() - shownW, height()), Qt::white);
    p.fillRect(QRectF(0, shownH, width(), height() - shownH), Qt::white);
  }
  if (markerShown_) {
    // The piece is cut from the sprite atlas once. It is drawn at board point (100, 100), scaled
    // by the zoom.
    static const QPixmap marker = SpritePiece(QRect(176, 211, 40, 50), true);
    p.drawPixmap(QPointF(100 * scale, 100 * scale), marker);
  }
}

void CanvasWidget::ShowArrivalMarker() {
  // One single-shot timer is created on first use and reused. Starting it again restarts the ten
  // seconds, so a new arrival extends the marker.
  if (!markerTimer_) {
    markerTimer_ = new QTimer(this);
    markerTimer_->setSingleShot(true);
    connect(markerTimer_, &QTimer::timeout, this, &CanvasWidget::HideArrivalMarker);
  }
  markerShown_ = true;
  markerTimer_->start(10000);
  update();
}

void CanvasWidget::HideArrivalMarker() {
  if (!markerShown_) return;
  markerShown_ = false;
  if (markerTimer_) markerTimer_->stop();
  update();
}

int CanvasWidget::RenderScale() const {
  // Ratios below 1 count as 1. The 1e-3 margin keeps a product such as 2.0000001 from rounding up
  // to 3. For example, zoom 2 at ratio 1.25 gives ceil(2.5) = 3, then the result is clamped to
  // 1..kMaxScale.
  const qreal device = zoom_ * std::max<qreal>(devicePixelRatioF(), 1.0);
  return std::clamp(static_cast<int>(std::ceil(device - 1e-3)), 1, RasterSurface::kMaxScale);
}

CanvasPoint CanvasWidget::ToView(QPointF logical) const {
  const qreal s = Scale();
  // floor, not truncation: a pointer dragged left of or above the widget at -0.5 maps to -1 rather
  // than 0.
  return {static_cast<int32_t>(std::floor(logical.x() / s)), static_cast<int32_t>(std::floor(logical.y() / s))};
}

void CanvasWidget::UpdateViewSize() {
  const qreal s = Scale();
  textBox_->SetScale(s);
  canvas_->SetScreenScale(RenderScale());
  // Rounding up covers a board pixel that is only partly shown at the right or bottom edge. For
  // example, 801 logical pixels at zoom 2 give 401.
  canvas_->OnSize(static_cast<int32_t>(std::ceil(width() / s)), static_cast<int32_t>(std::ceil(height() / s)));
  update();
}

void CanvasWidget::SetZoom(int zoom) {
  // Values outside 1..kMaxZoom are clamped; an unchanged zoom does no work.
  zoom = std::clamp(zoom, 1, kMaxZoom);
  if (zoom == zoom_) return;
  zoom_ = zoom;
  UpdateViewSize();
}

void CanvasWidget::resizeEvent(QResizeEvent*) { UpdateViewSize(); }

bool CanvasWidget::event(QEvent* e) {
  // A move to a screen of another pixel ratio changes the view's size.
  if (e->type() == QEvent::ScreenChangeInternal) UpdateViewSize();
  return QWidget::event(e);
}

void CanvasWidget::wheelEvent(QWheelEvent* e) {
  if (!(e->modifiers() & Qt::ControlModifier)) {
    QWidget::wheelEvent(e);
    return;
  }
  // One notch is 120 eighths of a degree; fine-grained wheels add up.
  wheelAngle_ += e->angleDelta().y();
  // Integer division truncates toward zero, so the remainder keeps its sign in both directions.
  // For example, three deltas of +50 add up to 150, which gives one step and leaves 30.
  int steps = wheelAngle_ / 120;
  wheelAngle_ -= steps * 120;
  if (steps) SetZoom(zoom_ + steps);
  e->accept();
}

void CanvasWidget::mousePressEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton:
      // LeftPressed is emitted before the core handles the press.
      emit LeftPressed();
      canvas_->OnLeftDown(ToView(e->position()));
      break;
    case Qt::RightButton: canvas_->OnRightDown(ToView(e->position())); break;
    case Qt::MiddleButton: canvas_->OnMiddleDown(ToView(e->position())); break;
    default: break;
  }
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click of any other button is handled as a second press, so the core still sees a down
  // for it.
  if (e->button() == Qt::LeftButton) canvas_->OnLeftDoubleClick(ToView(e->position()));
  else mousePressEvent(e);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
  Qt::MouseButtons b = e->buttons();
  // A left drag counts only when the left button alone is held without Shift or Control. The
  // middle and right flags likewise need that button alone.
  bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  canvas_->OnMouseMove(ToView(e->position()), b == Qt::LeftButton && plain, b == Qt::MiddleButton, b == Qt::RightButton);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: canvas_->OnLeftUp(ToView(e->position())); break;
    case Qt::RightButton: canvas_->OnRightUp(ToView(e->position())); break;
    case Qt::MiddleButton: canvas_->OnMiddleUp(ToView(e->position())); break;
    default: break;
  }
}

void CanvasWidget::keyPressEvent(QKeyEvent* e) {
  // Esc is not passed on to QWidget, so it never reaches the parent widgets.
  if (e->key() == Qt::Key_Escape) return;  // the canvas swallows Esc
  QWidget::keyPressEvent(e);
}

}  // namespace quorlux
