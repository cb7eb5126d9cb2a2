/*
 * A label that paints only its text, in a palette colour, over whatever lies behind it.
 */
#include "ui/transparent_label.h"

namespace quorlux {

TransparentLabel::TransparentLabel(const QString& text, QWidget* parent, Qt::Alignment align)
    : QLabel(text, parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(false);
  setAlignment(align);
  // The default alignment includes AlignVCenter, so a default label does not wrap.
  setWordWrap(!(align & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter)));
  SetTextColour(Qt::black);
}

void TransparentLabel::SetTextColour(const QColor& c) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, c);
  setPalette(pal);
}

}  // namespace quorlux
