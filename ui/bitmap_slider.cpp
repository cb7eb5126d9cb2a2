/*
 * Draws and drives a slider whose position pos_ is kept within min_ to max_ by every setter and
 * handler. ThumbCentre and PositionAt map between positions and pixel coordinates along the axis;
 * the span they use is the length between the two margins, less one thumb length. Painting,
 * dragging and the keys all go through these two. A drag emits Dragging as the thumb moves; the
 * button release, or any handled key, emits Moved.
 */
#include "ui/bitmap_slider.h"

#include "ui/sprite_atlas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace quorlux {

BitmapSlider::BitmapSlider(QWidget* parent, int id) : QWidget(parent), id_(id) {
  // With click focus only, the keys take effect once the control has been clicked.
  setFocusPolicy(Qt::ClickFocus);
}

void BitmapSlider::SetChannel(const QPixmap& channel) {
  channel_ = channel;
  // A null channel leaves the size unchanged, and Length then falls back to the widget's own size.
  if (!channel_.isNull()) resize(channel_.size());
  update();
}

void BitmapSlider::SetThumb(const QPixmap& normal, const QPixmap& active) {
  thumb_ = normal;
  // A missing active image falls back to the normal one, so focus and dragging still show a thumb.
  thumbActive_ = active.isNull() ? normal : active;
  update();
}

void BitmapSlider::SetRange(int minimum, int maximum, bool repaint) {
  min_ = minimum;
  // A maximum below the minimum collapses the range to a single value, and the current position is
  // clamped into the new range.
  max_ = std::max(maximum, minimum);
  pos_ = std::clamp(pos_, min_, max_);
  if (repaint) update();
}

void BitmapSlider::SetPos(int position) {
  pos_ = std::clamp(position, min_, max_);
  update();
}

void BitmapSlider::SetMargins(int left, int top, int right, int bottom) {
  marginLeft_ = left;
  marginTop_ = top;
  marginRight_ = right;
  marginBottom_ = bottom;
  update();
}

int BitmapSlider::Length() const {
  if (!channel_.isNull()) return vertical_ ? channel_.height() : channel_.width();
  return vertical_ ? height() : width();
}

int BitmapSlider::ThumbLength() const {
  if (thumb_.isNull()) return vertical_ ? 8 : 8;
  return vertical_ ? thumb_.height() : thumb_.width();
}

int BitmapSlider::ThumbCentre(int position) const {
  // With a channel 200 wide, margins of 10 and 10 and a thumb of 20, the span is 160. In the range
  // 0 to 100, position 50 gives an offset of 80 and a centre of 100. The 64-bit product keeps span
  // times position from overflowing, and an empty range pins the thumb to the first end.
  int span = Length() - SecondMargin() - ThumbLength() - FirstMargin();
  int range = max_ - min_;
  int offset = range == 0 ? 0 : static_cast<int>(static_cast<int64_t>(span) * (position - min_) / range);
  return FirstMargin() + offset + ThumbLength() / 2;
}

int BitmapSlider::PositionAt(int c) const {
  double span = Length() - SecondMargin() - FirstMargin() - ThumbLength();
  if (span <= 0) return min_;
  // This is the inverse of ThumbCentre: with the same geometry, coordinate 100 gives 80 / 160 *
  // 100 = 50. The result is truncated toward zero and clamped, so coordinates past either end give
  // min_ or max_.
  double v = min_ + (c - ThumbLength() / 2 - FirstMargin()) / span * (max_ - min_);
  return std::clamp(static_cast<int>(std::trunc(v)), min_, max_);
}

void BitmapSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!channel_.isNull()) {
    p.drawPixmap(0, 0, channel_);
  } else {
    // Plain groove when the bitmap is missing.
    int mid = vertical_ ? width() / 2 : height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(kBarLineColour);
    if (vertical_) p.drawRect(mid - 2, 0, 4, height());
    else p.drawRect(0, mid - 2, width(), 4);
  }
  int centre = ThumbCentre(pos_);
  // The active image shows while the thumb is dragged or the control has focus.
  const QPixmap& t = (dragging_ || hasFocus()) ? thumbActive_ : thumb_;
  if (!t.isNull()) {
    if (vertical_) p.drawPixmap((width() - t.width()) / 2, centre - t.height() / 2, t);
    else p.drawPixmap(centre - t.width() / 2, (height() - t.height()) / 2, t);
  } else {
    // The fallback thumb is 8 pixels long, which matches the length ThumbLength assumes when there
    // is no thumb bitmap.
    p.setBrush(kTitleColour);
    if (vertical_) p.drawRect(0, centre - 4, width() - 1, 8);
    else p.drawRect(centre - 4, 0, 8, height() - 1);
  }
  if (hasFocus() && focusRect_) {
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void BitmapSlider::mousePressEvent(QMouseEvent* e) {
  if (!isEnabled() || e->button() != Qt::LeftButton) return;
  setFocus();
  dragging_ = true;
  int c = Along(e->position().toPoint());
  int d = c - ThumbCentre(pos_);
  // A press on the thumb keeps the grabbed point under the cursor, so the thumb does not jump. A
  // press elsewhere centres the thumb on the cursor.
  grabOffset_ = std::abs(d) <= ThumbLength() / 2 ? d : 0;
  DragTo(c);
}

void BitmapSlider::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) DragTo(Along(e->position().toPoint()));
}

void BitmapSlider::DragTo(int c) {
  int lo = FirstMargin() + ThumbLength() / 2;
  int hi = Length() - SecondMargin() - ThumbLength() / 2;
  // Clamps the thumb centre between the ends of the span; max(lo, hi) keeps the clamp valid when
  // the control is shorter than its margins plus the thumb.
  c = std::clamp(c - grabOffset_, lo, std::max(lo, hi));
  // A press on the thumb lands exactly on its centre once the grab offset is taken off, so it
  // emits nothing until the mouse moves.
  if (c == ThumbCentre(pos_)) return;
  pos_ = PositionAt(c);
  update();
  emit Dragging(id_, pos_);
}

void BitmapSlider::mouseReleaseEvent(QMouseEvent* e) {
  // Moved is only emitted when a left-button drag ends.
  if (!dragging_ || e->button() != Qt::LeftButton) return;
  dragging_ = false;
  update();
  emit Moved(id_, pos_);
}

void BitmapSlider::keyPressEvent(QKeyEvent* e) {
  // A disabled control passes every key on to QWidget.
  if (!isEnabled()) return QWidget::keyPressEvent(e);
  int next = pos_;
  switch (e->key()) {
    case Qt::Key_PageUp: next = pos_ - page_; break;
    case Qt::Key_PageDown: next = pos_ + page_; break;
    case Qt::Key_Home: next = min_; break;
    case Qt::Key_End: next = max_; break;
    case Qt::Key_Left: case Qt::Key_Up: next = pos_ - 1; break;
    case Qt::Key_Right: case Qt::Key_Down: next = pos_ + 1; break;
    default: return QWidget::keyPressEvent(e);
  }
  // Moved is emitted even when clamping leaves the position unchanged, for example Home pressed
  // while already at min_.
  pos_ = std::clamp(next, min_, max_);
  update();
  emit Moved(id_, pos_);
}

}  // namespace quorlux
