#include "canvas/gui/canvas_widget.h"

#include "canvas/gui/canvas_cursors.h"
#include "drawing/stamp_image.h"
#include "ui/sprite_atlas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cstring>

namespace quorlux {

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
  QImage wrapped(reinterpret_cast<const uchar*>(surface.Pixels()), surface.Width(), surface.Height(),
                 static_cast<qsizetype>(surface.StrideBytes()), QImage::Format_RGB32);
  return wrapped.copy();
}

CanvasWidget::CanvasWidget(DrawingLink& link, QWidget* parent)
    : QWidget(parent), textBox_(new CanvasTextBox(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  canvas_ = std::make_unique<Whiteboard>(*this, link, *textBox_,
                                        [](int32_t n) { return LoadStampImage(n); });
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
    connect(bar, &QAbstractSlider::actionTriggered, this, [this, h](int a) { OnScrollAction(h, a); });
  }
  ScrollBarsChanged(canvas_->View().HBar(), canvas_->View().VBar());
}

void CanvasWidget::OnScrollAction(bool horizontal, int action) {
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
  hbar_->setPageStep(std::max(1, width()));
  hbar_->setValue(h.pos);
  vbar_->setRange(0, v.max);
  vbar_->setPageStep(std::max(1, height()));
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
  if (screen.IsEmpty()) {
    p.fillRect(rect(), Qt::white);
    return;
  }
  // The surface's words are 0xFFRRGGBB: shown in place, no conversion.
  QImage view(reinterpret_cast<const uchar*>(screen.Pixels()), screen.Width(), screen.Height(),
              static_cast<qsizetype>(screen.StrideBytes()), QImage::Format_RGB32);
  p.drawImage(0, 0, view);
  if (screen.Width() < width() || screen.Height() < height()) {
    p.fillRect(screen.Width(), 0, width() - screen.Width(), height(), Qt::white);
    p.fillRect(0, screen.Height(), width(), height() - screen.Height(), Qt::white);
  }
  if (markerShown_) {
    static const QPixmap marker = SpritePiece(QRect(176, 211, 40, 50), true);
    p.drawPixmap(100, 100, marker);
  }
}

void CanvasWidget::ShowArrivalMarker() {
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

void CanvasWidget::resizeEvent(QResizeEvent*) { canvas_->OnSize(width(), height()); }

static CanvasPoint At(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  return {p.x(), p.y()};
}

void CanvasWidget::mousePressEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton:
      emit LeftPressed();
      canvas_->OnLeftDown(At(e));
      break;
    case Qt::RightButton: canvas_->OnRightDown(At(e)); break;
    case Qt::MiddleButton: canvas_->OnMiddleDown(At(e)); break;
    default: break;
  }
}

void CanvasWidget::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) canvas_->OnLeftDoubleClick(At(e));
  else mousePressEvent(e);
}

void CanvasWidget::mouseMoveEvent(QMouseEvent* e) {
  Qt::MouseButtons b = e->buttons();
  bool plain = !(e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
  canvas_->OnMouseMove(At(e), b == Qt::LeftButton && plain, b == Qt::MiddleButton, b == Qt::RightButton);
}

void CanvasWidget::mouseReleaseEvent(QMouseEvent* e) {
  switch (e->button()) {
    case Qt::LeftButton: canvas_->OnLeftUp(At(e)); break;
    case Qt::RightButton: canvas_->OnRightUp(At(e)); break;
    case Qt::MiddleButton: canvas_->OnMiddleUp(At(e)); break;
    default: break;
  }
}

void CanvasWidget::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) return;  // the canvas swallows Esc
  QWidget::keyPressEvent(e);
}

}  // namespace quorlux
