#pragma once
// BitmapSlider: a slider drawn from a channel bitmap and a thumb bitmap.
// Dragging emits Dragging(position) on every thumb move and Moved(position)
// when the drag ends or a key moved it. Geometry follows the thumb-centre
// rule: positions map linearly onto the channel between the margins.

#include <QPixmap>
#include <QWidget>

namespace quorlux {

class BitmapSlider : public QWidget {
  Q_OBJECT
 public:
  explicit BitmapSlider(QWidget* parent = nullptr, int id = 0);

  // Resizes the control to the channel's size. `key` 0: no transparency.
  void SetChannel(const QPixmap& channel);
  void SetThumb(const QPixmap& normal, const QPixmap& active);
  void SetRange(int minimum, int maximum, bool repaint = true);
  void SetPos(int position);
  void SetMargins(int left, int top, int right, int bottom);
  void SetPageSize(int page) { page_ = page; }
  void SetVertical(bool vertical) { vertical_ = vertical; }
  void SetFocusRectangle(bool on) { focusRect_ = on; }
  void SetEnabled(bool on) { setEnabled(on); }
  int Pos() const { return pos_; }
  int Min() const { return min_; }
  int Max() const { return max_; }
  int Id() const { return id_; }

  // Geometry along the axis (exposed for tests).
  int ThumbCentre(int position) const;
  int PositionAt(int coordinate) const;

 signals:
  void Dragging(int id, int position);  // while the thumb is dragged
  void Moved(int id, int position);     // drag ended or a key moved it

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }

 private:
  int Length() const;
  int ThumbLength() const;
  int FirstMargin() const { return vertical_ ? marginTop_ : marginLeft_; }
  int SecondMargin() const { return vertical_ ? marginBottom_ : marginRight_; }
  int Along(const QPoint& p) const { return vertical_ ? p.y() : p.x(); }
  void DragTo(int coordinate);

  QPixmap channel_, thumb_, thumbActive_;
  int id_;
  int min_ = 0, max_ = 100, pos_ = 0, page_ = 20;
  int marginLeft_ = 0, marginTop_ = 0, marginRight_ = 0, marginBottom_ = 0;
  bool vertical_ = false;
  bool focusRect_ = true;
  bool dragging_ = false;
  int grabOffset_ = 0;
};

}  // namespace quorlux
