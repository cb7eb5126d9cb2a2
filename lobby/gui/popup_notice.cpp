/*
 * Shows one sliding pop-up notice. The constructor picks its content from the request's kind:
 * sprite buttons that report a press through the Pressed signal, or a text browser. SlideIn places
 * the notice below its resting point, and a timer raises it one step per tick. paintEvent draws
 * the sprite background, or a plain face when the artwork is missing, and then the request text
 * for every kind but Web.
 */
#include "lobby/gui/popup_notice.h"

#include "ui/interface_font.h"

#include "lobby/gui/panel_geometry.h"
#include "ui/sprite_atlas.h"
#include "ui/sprite_button.h"

#include <QFileInfo>
#include <QPainter>
#include <QTextBrowser>
#include <QUrl>

namespace quorlux {

namespace {

const QColor kPopupText{99, 107, 174};
const QColor kPopupBody{224, 228, 255};
const QColor kPopupOutline{44, 72, 138};
const QColor kTitleTop{76, 116, 201};

QFont PopupFont() {
  return InterfaceFont(10);
}

// A web request's text is an address: a local page is shown, anything else
// is offered as a link the system opens (the view cannot fetch from the net).
void ShowAddress(QTextBrowser* browser, const QString& address) {
  // AssumeLocalFile makes a bare path into a file URL instead of a host name; surrounding blanks
  // are dropped first.
  QUrl url = QUrl::fromUserInput(address.trimmed(), QString(), QUrl::AssumeLocalFile);
  // Only an existing regular file is loaded; a missing file or a directory falls through to the
  // link.
  if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
    browser->setSource(url);
    return;
  }
  // Both the link target and its visible text are HTML-escaped, so characters in the address show
  // as text instead of being read as markup.
  browser->setHtml(QString("<p style='color:#636bae'><a href=\"%1\">%2</a></p>")
                       .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), address.toHtmlEscaped()));
}

}  // namespace

PopupNotice::PopupNotice(const PopupRequest& request, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      request_(request) {
  setWindowTitle(QString::fromUtf8(kPopupTitle));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_QuitOnClose, false);  // an open pop-up must not keep the program alive
  setFixedSize(kPopupWidth, kPopupHeight);
  setFont(PopupFont());

  switch (request_.kind) {
    case PopupKind::Info: AddButton(PopupButton::Ok, 154, 480, 303, "确定"); break;
    case PopupKind::Invitation:
    case PopupKind::FileOffer:
    case PopupKind::JoinRequest:
      AddButton(PopupButton::Agree, 104, 480, 261, "同意");
      AddButton(PopupButton::Disagree, 154, 480, 282, "不同意");
      break;
    case PopupKind::Reserved:
      // "确定" and "不同意" share a place; the later one shows.
      AddButton(PopupButton::Ok, 154, 480, 303, "确定");
      AddButton(PopupButton::Disagree, 154, 480, 282, "不同意");
      buttons_[2]->hide();
      break;
    case PopupKind::Web:
      browser_ = new QTextBrowser(this);
      browser_->setGeometry(QRect(QPoint(6, 25), QPoint(193, 143)));
      browser_->setOpenExternalLinks(true);
      browser_->setFrameShape(QFrame::NoFrame);
      ShowAddress(browser_, QString::fromStdString(request_.text));
      break;
    case PopupKind::Link: AddButton(PopupButton::View, 154, 521, 324, "查看"); break;
  }

  connect(&slide_, &QTimer::timeout, this, &PopupNotice::Step);
}

void PopupNotice::AddButton(PopupButton b, int x, int spriteX, int spriteY, const char* text) {
  auto* button = new SpriteButton(this);
  button->setText(QString::fromUtf8(text));
  button->SetSpriteImages(spriteX, spriteY, 41, 21, true);
  if (button->width() < 40) button->resize(40, 20);  // plain face without the artwork
  button->move(x, 122);
  connect(button, &QAbstractButton::clicked, this, [this, b] { emit Pressed(b); });
  // Slots are Agree 0, Disagree 1, Ok 2 and any other button (View) 3, the same indices ButtonFor
  // reads.
  int slot = b == PopupButton::Agree ? 0 : b == PopupButton::Disagree ? 1 : b == PopupButton::Ok ? 2 : 3;
  buttons_[slot] = button;
}

SpriteButton* PopupNotice::ButtonFor(PopupButton b) const {
  switch (b) {
    case PopupButton::Agree: return buttons_[0];
    case PopupButton::Disagree: return buttons_[1];
    case PopupButton::Ok: return buttons_[2];
    case PopupButton::View: return buttons_[3];
    case PopupButton::TimedOut: return nullptr;
  }
  return nullptr;
}

// Starts kPopupSlideSteps × kPopupSlideStepPx = 10 × 15 = 150 px below rest. Each tick raises it
// 15 px, so after ten ticks (one second at 100 ms) it sits at rest.
void PopupNotice::SlideIn(QPoint rest, int stepMs) {
  rest_ = rest;
  stepsLeft_ = kPopupSlideSteps;
  move(rest.x(), rest.y() + kPopupSlideSteps * kPopupSlideStepPx);
  slide_.start(stepMs);
}

void PopupNotice::Step() {
  // Guards against a tick that arrives after the slide has already ended.
  if (stepsLeft_ <= 0) {
    slide_.stop();
    return;
  }
  --stepsLeft_;
  move(rest_.x(), rest_.y() + stepsLeft_ * kPopupSlideStepPx);
  if (stepsLeft_ == 0) slide_.stop();
}

void PopupNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Static, so it is cut from the atlas once and shared by every pop-up.
  static const QPixmap background = SpritePiece(QRect(480, 111, kPopupWidth, kPopupHeight));
  if (!background.isNull()) {
    p.drawPixmap(0, 0, background);
  } else {
    // Plain face when the artwork is missing.
    p.fillRect(rect(), kPopupBody);
    p.fillRect(QRect(0, 0, width(), 24), kTitleTop);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 0, width() - 16, 24), Qt::AlignVCenter, QString::fromUtf8(kPopupTitle));
    p.setPen(kPopupOutline);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  // The browser shows the Web content itself, so no text is painted under it.
  if (request_.kind == PopupKind::Web) return;
  // Lines break only at "\n"; what does not fit is cut off.
  QRect text(QPoint(10, 30), QPoint(width() - 10 - 1, height() - 50 - 1));
  p.setClipRect(text);
  p.setFont(font());
  p.setPen(kPopupText);
  p.drawText(text, Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(request_.text));
}

}  // namespace quorlux
