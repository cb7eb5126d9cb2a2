#pragma once
// ColourButton: a 20 x 20 colour swatch with a sunken bevel. Clicking it is
// the owner's business (it opens the colour chooser).

#include "drawing/colour.h"

#include <QAbstractButton>

namespace quorlux {

class ColourButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ColourButton(QWidget* parent = nullptr);
  void SetColour(Colour colour);  // 0x00BBGGRR
  Colour GetColour() const { return colour_; }
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Colour colour_ = 0;
};

// 0x00BBGGRR <-> QColor.
QColor ToQColor(Colour c);
Colour FromQColor(const QColor& c);

}  // namespace quorlux
