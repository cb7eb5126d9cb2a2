/*
 * Shows the frozen screen at full size, dims everything but the rectangle being dragged, and on
 * release emits that piece at device pixels.
 */
#include "region_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quorlux::capture {

RegionPicker::RegionPicker(QPixmap frozen, QRect geometry) : frozen_(std::move(frozen)) {
  // Above everything and outside any window manager's decorations.
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
  setWindowTitle("截取屏幕");
  setCursor(Qt::CrossCursor);
  setMouseTracking(true);
  setGeometry(geometry);
}

void RegionPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(rect(), frozen_);
  // Everything but the selection is dimmed.
  QRegion dim(rect());
  QRect sel = Selection();
  // Before the first press, and after a drag that was too small, the whole screen is dimmed.
  if (dragging_) dim -= QRegion(sel);
  p.setClipRegion(dim);
  p.fillRect(rect(), QColor(0, 0, 0, 90));
  p.setClipping(false);
  if (dragging_) {
    p.setPen(QPen(QColor(255, 0, 0), 1));
    // Shrinking by one keeps the one-pixel outline inside the selection.
    p.drawRect(sel.adjusted(0, 0, -1, -1));
  }
}

void RegionPicker::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::RightButton) {
    emit Cancelled();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  anchor_ = current_ = e->position().toPoint();
  dragging_ = true;
  update();
}

void RegionPicker::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  current_ = e->position().toPoint();
  update();
}

void RegionPicker::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  current_ = e->position().toPoint();
  dragging_ = false;
  QRect sel = Selection();
  // A click without a drag picks nothing; the user tries again.
  if (sel.width() < 2 || sel.height() < 2) {
    update();
    return;
  }
  const qreal ratio = frozen_.devicePixelRatio();
  // The selection is in widget pixels; scaling by the pixmap's ratio gives the source area, so at
  // ratio 2 (10, 20, 100, 50) becomes (20, 40, 200, 100).
  QRect device(qRound(sel.x() * ratio), qRound(sel.y() * ratio), qRound(sel.width() * ratio),
               qRound(sel.height() * ratio));
  hide();
  emit Picked(frozen_.copy(device).toImage());
}

void RegionPicker::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) emit Cancelled();
}

}  // namespace quorlux::capture
