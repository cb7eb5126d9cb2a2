/*
 * Builds the About dialog. It loads the skin and sizes the dialog to the inner area plus the
 * skin's frame. It then places the labels, the read-only about text, the help link and the OK
 * button at offsets from the top-left of the contents. Return and Enter are routed to the OK
 * button.
 */
#include "app/gui/about_box.h"

#include "ui/sprite_atlas.h"
#include "ui/transparent_label.h"

#include <QKeyEvent>
#include <QTextEdit>
#include <QUrl>

namespace quorlux {

namespace {

constexpr const char* kAboutText =
    "Quorlux 是一个局域网课堂协作白板：同组成员共享画板，"
    "彼此实时看到每一笔；另有小组文字聊天与聊天记录、语音聊天、"
    "文件和图片传送。\n\n"
    "所有副本彼此平等，通过广播互相发现，无需服务器。";

QIcon SmallAppIcon() {
  QIcon icon;
  for (int s : {16, 24, 32})
    icon.addFile(ResourceFile(QString("icons/hicolor/%1x%1/apps/quorlux.png").arg(s)));
  return icon;
}

}  // namespace

AboutBox::AboutBox(QWidget* parent) : QDialog(parent), skin_(new SkinWindow(this)) {
  setWindowTitle("关于 Quorlux");
  setWindowIcon(SmallAppIcon());
  // Inner layout, inside whatever frame the box gets.
  constexpr int kWidth = 372, kHeight = 236;
  if (skin_->LoadSkin(ResourceFile(kAboutSkin))) {
    const SkinFrameGeometry& g = skin_->Geometry();
    // The skin's frame sizes are added so the inner 372x236 area stays the same with or without
    // the skin. For example, 8-pixel side borders make the box 388 wide.
    setFixedSize(kWidth + g.leftWidth + g.rightWidth, kHeight + g.titleHeight + g.bottomHeight);
    skin_->InstallSkin(this);
  } else {
    setFixedSize(kWidth, kHeight);
  }
  // Every child is placed relative to this point, which moves when the skin frame is installed.
  const QPoint o = contentsRect().topLeft();

  QFont bold = font();
  bold.setBold(true);
  bold.setPixelSize(15);
  auto* product = new TransparentLabel("Quorlux(局域网版)", this);  // 1180
  product->setFont(bold);
  product->SetTextColour(kInkColour);
  product->setGeometry(o.x() + 16, o.y() + 12, 240, 22);
  auto* version = new TransparentLabel("版本 " QUORLUX_VERSION_TEXT, this);  // 1181
  version->SetTextColour(kInkColour);
  version->setGeometry(o.x() + 16, o.y() + 36, 240, 18);
  auto* publisher = new TransparentLabel("Quorlux 开发组 · 自由软件", this);  // 1182
  publisher->SetTextColour(kInkColour);
  publisher->setGeometry(o.x() + 16, o.y() + 56, 240, 18);

  auto* text = new QTextEdit(this);  // 1179
  text->setReadOnly(true);
  text->setPlainText(QString::fromUtf8(kAboutText));
  // The text takes no focus, so focus stays on the OK button.
  text->setFocusPolicy(Qt::NoFocus);
  text->setGeometry(o.x() + 16, o.y() + 80, kWidth - 32, 98);
  text->setStyleSheet("QTextEdit { background: rgba(255,255,255,200); border: 1px solid rgb(190,160,110); }");

  link_ = new HyperLink(this);  // 1178
  link_->setText("帮助文档");
  link_->SetUrl(QUrl::fromLocalFile(ResourceFile("help/index.html")).toString());
  link_->setGeometry(o.x() + 16, o.y() + kHeight - 40, 120, 20);

  ok_ = new SpriteButton(this, 1);
  ok_->setText("确定");
  ok_->SetFileImages(ResourceFile("UserSkin/GoldenAutumn/AboutDlg/Enter.bmp"), qRgb(255, 0, 255));
  // If the skin picture gives the button a width under 40, a 75x25 size is used instead.
  if (ok_->width() < 40) ok_->resize(75, 25);
  ok_->move(o.x() + kWidth - ok_->width() - 16, o.y() + kHeight - ok_->height() - 12);
  ok_->setFocusPolicy(Qt::StrongFocus);
  ok_->setFocus();
  connect(ok_, &QAbstractButton::clicked, this, &QDialog::accept);
}

void AboutBox::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    // Enter goes through the same clicked signal that accepts the dialog.
    ok_->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

}  // namespace quorlux
