#pragma once
// SkinCombo: a drop-down list drawn from four pieces of the sprite atlas
// starting at a source point (x, y): a 6 x 22 left cap, a 9 x 22 middle
// stretched along the box, a 6 x 22 right cap and the 21 x 22 drop-down
// button drawn 18 wide; the current item's text is drawn over the middle.
// The list that opens is Qt's own. GUI thread only.

#include <QComboBox>
#include <QPoint>

namespace quorlux {

class SkinCombo : public QComboBox {
  Q_OBJECT
 public:
  explicit SkinCombo(QWidget* parent = nullptr);
  // The atlas point of the left cap (the text panel uses (219, 0)).
  void SetSpriteSource(QPoint source);
  QPoint SpriteSource() const { return source_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPoint source_{219, 0};
};

}  // namespace quorlux
