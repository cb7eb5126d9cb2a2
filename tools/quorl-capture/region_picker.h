#pragma once
// A full-screen window over a frozen picture of the screen: the user drags
// a rectangle with the left button; Escape or the right button gives up.

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace quorlux::capture {

class RegionPicker : public QWidget {
  Q_OBJECT
 public:
  // `frozen`: the screen as it was, at device pixels; `geometry`: the
  // screen's place on the desktop.
  RegionPicker(QPixmap frozen, QRect geometry);

 signals:
  void Picked(const QImage& region);
  void Cancelled();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QRect Selection() const { return QRect(anchor_, current_).normalized(); }

  QPixmap frozen_;
  QPoint anchor_, current_;
  bool dragging_ = false;
};

}  // namespace quorlux::capture
