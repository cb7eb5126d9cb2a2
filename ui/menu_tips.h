#pragma once
// Menu previews: while a menu is open, hovering an item whose command id is
// in the preview table shows the picture "stamp/<n>.bmp" (blue keyed out, on
// white) beside the menu, level with the item. TipLabel is the small
// non-activating window that shows a picture or a text.

#include <QLabel>
#include <QMenu>
#include <vector>

namespace quorlux {

class TipLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TipLabel(QWidget* parent = nullptr);
  // Text mode: tooltip colours and font, 4-pixel margins, sized to the text.
  void SetPopupText(const QString& text);
  void SetPicture(const QPixmap& picture, QSize size);
};

struct MenuPreview {
  int commandId;
  int previewNumber;  // stamp/<n>.bmp
  int width, height;
};

class MenuTips : public QObject {
  Q_OBJECT
 public:
  explicit MenuTips(QObject* parent = nullptr);
  // Watches `menu`; actions carry their command id in QAction::data().
  void Install(QMenu* menu);
  void SetTable(std::vector<MenuPreview> table) { table_ = std::move(table); }
  const TipLabel* Popup() const { return popup_; }

 private:
  void OnHovered(QMenu* menu, QAction* action);

  std::vector<MenuPreview> table_;
  TipLabel* popup_;
};

}  // namespace quorlux
