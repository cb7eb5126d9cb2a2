/*
 * Draws a push button from four image cells chosen by its state, or a plain rounded face when the
 * cells are null. The cells come from a row of the atlas or from a file cut into four equal
 * widths, and both setters resize the button to one cell. Hover comes from enter and leave events,
 * and pressing comes from the base class. Presses and releases are swallowed while the button is
 * inactive, or while it is selected unless clickable-when-selected is on.
 */
#include "ui/sprite_button.h"

#include "ui/sprite_atlas.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorlux {

SpriteButton::SpriteButton(QWidget* parent, int id) : QAbstractButton(parent), id_(id) {
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
}

void SpriteButton::SetSpriteImages(int x, int y, int w, int h, bool transparent) {
  cellSize_ = QSize(w, h);
  // Cells lie side by side: x 100 and w 40 put them at x 100, 140, 180 and 220. A missing atlas
  // leaves all four null.
  for (int i = 0; i < 4; ++i) cells_[i] = SpritePiece(QRect(x + i * w, y, w, h), transparent);
  resize(w, h);
  update();
}

void SpriteButton::SetFileImages(const QString& path, QRgb key) {
  QPixmap all = KeyedPixmap(path, key);
  if (all.isNull()) return;
  // Integer division: a 243-pixel-wide file gives 60-pixel cells and leaves the last 3 columns
  // unused.
  int w = all.width() / 4;
  cellSize_ = QSize(w, all.height());
  for (int i = 0; i < 4; ++i) cells_[i] = all.copy(i * w, 0, w, all.height());
  resize(cellSize_);
  update();
}

void SpriteButton::SetSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void SpriteButton::SetInactive(bool inactive) {
  if (inactive_ == inactive) return;
  inactive_ = inactive;
  update();
}

int SpriteButton::CurrentCell() const {
  // Selected outranks inactive, and both outrank pressing and hover.
  if (selected_) return 2;
  if (inactive_) return 3;
  if (isDown()) return 2;
  if (hover_) return 1;
  return 0;
}

QSize SpriteButton::sizeHint() const { return cellSize_.isValid() ? cellSize_ : QSize(60, 24); }

void SpriteButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPixmap& cell = cells_[CurrentCell()];
  if (!cell.isNull()) {
    p.drawPixmap(0, 0, cell);
    return;
  }
  // Plain fallback when the artwork is missing.
  int c = CurrentCell();
  QColor face = c == 2 ? QColor(211, 222, 246) : c == 1 ? Qt::white : kBarColour;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(160, 182, 230));
  p.setBrush(face);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  p.setPen(c == 3 ? QColor(169, 177, 198) : kInkColour);
  p.drawText(rect(), Qt::AlignCenter, text());
}

void SpriteButton::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void SpriteButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void SpriteButton::mousePressEvent(QMouseEvent* e) {
  // Swallowing both the press and the release keeps the base class from ever emitting clicked.
  if ((selected_ && !clickableWhenSelected_) || inactive_) {
    e->accept();  // a selected button ignores clicks
    return;
  }
  QAbstractButton::mousePressEvent(e);
}

void SpriteButton::mouseReleaseEvent(QMouseEvent* e) {
  if ((selected_ && !clickableWhenSelected_) || inactive_) {
    e->accept();
    return;
  }
  QAbstractButton::mouseReleaseEvent(e);
}

}  // namespace quorlux
