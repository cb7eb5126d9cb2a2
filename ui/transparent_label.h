#pragma once
// TransparentLabel: a label drawn in black (or a chosen colour) on a
// transparent background, so the frame behind it shows through.

#include <QLabel>

namespace quorlux {

class TransparentLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TransparentLabel(const QString& text, QWidget* parent = nullptr,
                         Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
  void SetTextColour(const QColor& c);
};

}  // namespace quorlux
