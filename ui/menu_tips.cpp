/*
 * Shows a picture beside an open menu for items listed in the preview table. Install wires a
 * menu's hover, hide and destroy signals to one shared TipLabel. On each hover, the action's data
 * id is looked up in the table: a match loads the keyed picture and places the popup at the menu's
 * right edge, level with the item, and anything else hides it.
 */
#include "ui/menu_tips.h"

#include "ui/sprite_atlas.h"

#include <QPainter>
#include <QToolTip>

namespace quorlux {

TipLabel::TipLabel(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAlignment(Qt::AlignCenter);
}

void TipLabel::SetPopupText(const QString& text) {
  setPalette(QToolTip::palette());
  setAutoFillBackground(true);
  setFont(QToolTip::font());
  setMargin(4);
  setText(text);
  adjustSize();
}

// The picture is centred on a white canvas of exactly `size`. A null picture leaves a blank white
// box, and a picture larger than `size` gets negative offsets and is cropped.
void TipLabel::SetPicture(const QPixmap& picture, QSize size) {
  QPixmap canvas(size);
  canvas.fill(Qt::white);
  if (!picture.isNull()) {
    QPainter p(&canvas);
    p.drawPixmap((size.width() - picture.width()) / 2, (size.height() - picture.height()) / 2, picture);
  }
  setPixmap(canvas);
  resize(size);
}

MenuTips::MenuTips(QObject* parent) : QObject(parent), popup_(new TipLabel()) {}

void MenuTips::Install(QMenu* menu) {
  connect(menu, &QMenu::hovered, this, [this, menu](QAction* a) { OnHovered(menu, a); });
  connect(menu, &QMenu::aboutToHide, popup_, &QWidget::hide);
  connect(menu, &QObject::destroyed, popup_, &QWidget::hide);
}

void MenuTips::OnHovered(QMenu* menu, QAction* action) {
  // Separators, submenu entries and a null action (the pointer left every item) hide the popup.
  if (!action || action->isSeparator() || action->menu()) {
    popup_->hide();
    return;
  }
  // An action whose data holds no int yields 0 here.
  int id = action->data().toInt();
  for (const MenuPreview& e : table_) {
    if (e.commandId != id) continue;
    QPixmap pic = KeyedPixmap(ResourceFile(QString("stamp/%1.bmp").arg(e.previewNumber)), 0xFF0000FF);
    popup_->SetPicture(pic, QSize(e.width, e.height));
    QRect item = menu->actionGeometry(action);
    popup_->move(menu->mapToGlobal(QPoint(menu->width(), item.top())));
    popup_->show();
    return;
  }
  popup_->hide();
}

}  // namespace quorlux
