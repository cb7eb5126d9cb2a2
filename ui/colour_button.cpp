/*
 * Paints a 20 by 20 colour swatch inside a fixed grey frame with a two-line bevel. The stored
 * 0x00BBGGRR colour is turned into a QColor only when painting, and ToQColor and FromQColor
 * convert in both directions.
 */
#include "ui/colour_button.h"

#include <QPainter>

namespace quorlux {

QColor ToQColor(Colour c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
Colour FromQColor(const QColor& c) {
  return Rgb(static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue()));
}

ColourButton::ColourButton(QWidget* parent) : QAbstractButton(parent) {
  resize(20, 20);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ColourButton::SetColour(Colour colour) {
  // The top byte is cleared so that only the three colour bytes are kept, and GetColour returns
  // them.
  colour_ = colour & 0x00FFFFFF;
  update();
}

void ColourButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(212, 208, 200));
  p.setPen(QColor(128, 128, 128));  // outer left and top
  // The bevel coordinates are fixed for 20 by 20, the size the constructor sets.
  p.drawLine(0, 0, 19, 0);
  p.drawLine(0, 0, 0, 19);
  p.setPen(Qt::black);  // inner left and top
  p.drawLine(1, 1, 18, 1);
  p.drawLine(1, 1, 1, 18);
  p.setPen(QColor(212, 208, 200));  // inner right and bottom
  p.drawLine(18, 1, 18, 18);
  p.drawLine(1, 18, 18, 18);
  p.setPen(Qt::white);  // outer right
  p.drawLine(19, 0, 19, 19);
  // The fill covers the inside of the bevel, x 2 to 17 and y 2 to 18.
  p.fillRect(QRect(QPoint(2, 2), QPoint(17, 18)), ToQColor(colour_));
}

}  // namespace quorlux
