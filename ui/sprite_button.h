#pragma once
// SpriteButton: a push button drawn from four equal image cells in one row:
// normal, hover, pressed (also shown while selected), inactive. The cells
// come from the sprite atlas or from a picture file. A selected button
// ignores clicks. Without images it draws a plain face with its text.

#include <QAbstractButton>
#include <QPixmap>

namespace quorlux {

class SpriteButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit SpriteButton(QWidget* parent = nullptr, int id = 0);

  // Cells at (x, y), (x + w, y), ... of the atlas; resizes the button to w x h.
  void SetSpriteImages(int x, int y, int w, int h, bool transparent = false);
  // A file whose width holds four cells; `key` is the transparent colour (0: none).
  void SetFileImages(const QString& path, QRgb key);
  void SetSelected(bool selected);
  void SetInactive(bool inactive);
  // Tool buttons stay clickable while shown pressed (a second click on the
  // pen advances its style); other selected buttons ignore clicks.
  void SetClickableWhenSelected(bool on) { clickableWhenSelected_ = on; }
  bool IsSelected() const { return selected_; }
  bool IsInactive() const { return inactive_; }
  bool IsHovered() const { return hover_; }
  int Id() const { return id_; }

  // The cell the button shows now (0..3).
  int CurrentCell() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QPixmap cells_[4];
  QSize cellSize_;
  int id_;
  bool selected_ = false;
  bool inactive_ = false;
  bool hover_ = false;
  bool clickableWhenSelected_ = false;
};

}  // namespace quorlux
