/*
 * Paints a combo box from the sprite atlas instead of the style: four atlas pieces side by side
 * starting at the source point, then the current item's text. SetSpriteSource chooses the pieces
 * and repaints.
 */
#include "ui/skin_combo.h"

#include "ui/sprite_atlas.h"

#include <QPainter>

namespace quorlux {

SkinCombo::SkinCombo(QWidget* parent) : QComboBox(parent) {
  setFixedHeight(22);
  setFocusPolicy(Qt::NoFocus);  // tool keys stay with the main window
}

void SkinCombo::SetSpriteSource(QPoint source) {
  source_ = source;
  update();
}

void SkinCombo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage& atlas = SpriteAtlas();
  const int W = width(), x = source_.x(), y = source_.y();
  if (atlas.isNull()) {
    // Plain box when the artwork is missing.
    p.fillRect(rect(), Qt::white);
    p.setPen(kBarLineColour);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  } else {
    p.drawImage(QRect(0, 0, 6, 22), atlas, QRect(x, y, 6, 22));
    // The 9 source columns are stretched over W - 22 pixels; for example, a 100-wide box stretches
    // them to 78. std::max keeps the width from going negative on very narrow boxes.
    p.drawImage(QRect(6, 0, std::max(W - 22, 0), 22), atlas, QRect(x + 6, y, 9, 22));
    p.drawImage(QRect(W - 24, 0, 6, 22), atlas, QRect(x + 15, y, 6, 22));
    p.drawImage(QRect(W - 18, 0, 18, 22), atlas, QRect(x + 21, y, 21, 22));
  }
  p.setPen(kInkColour);
  p.setFont(font());
  // The text box starts after the left cap and ends 30 pixels short of the right edge, so text
  // never runs under the button.
  p.drawText(QRect(6, 0, std::max(W - 30, 0), 22), Qt::AlignLeft | Qt::AlignVCenter, currentText());
}

}  // namespace quorlux
