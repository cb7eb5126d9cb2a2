/*
 * Draws the latest chat line in a frameless window that does not take focus, shaped like a speech
 * bubble, and hides it when the single-shot timer fires. ShowLine restarts the timer, so each new
 * line gets the full display time.
 */
#include "chat/gui/speech_bubble.h"

#include "ui/interface_font.h"

#include <QPainter>
#include <QRegion>

namespace quorlux {

QPolygon SpeechBubble::Outline() {
  // A 300 by 40 body with a tail below it, running from (40,40) down to (40,60) and back up to
  // (58,40).
  return QPolygon({QPoint(0, 0), QPoint(0, 40), QPoint(40, 40), QPoint(40, 60), QPoint(58, 40), QPoint(300, 40),
                   QPoint(300, 0)});
}

SpeechBubble::SpeechBubble(QWidget* owner, std::function<QRect()> anchor)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus),
      anchor_(std::move(anchor)) {
  setObjectName("speechBubble");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TranslucentBackground);
  resize(300, 60);
  setMask(QRegion(Outline(), Qt::OddEvenFill));
  timer_.setSingleShot(true);
  timer_.setInterval(kShowMs);
  connect(&timer_, &QTimer::timeout, this, &SpeechBubble::HideBubble);
}

void SpeechBubble::ShowLine(const std::string& bubbleText) {
  timer_.stop();
  hide();
  text_ = QString::fromStdString(bubbleText);
  QRect owner = anchor_ ? anchor_() : QRect();
  // The bubble sits 359 pixels left of the window's right edge and 139 above its bottom; a right()
  // of 999 and a bottom() of 699 put it at (640, 560).
  setGeometry(owner.right() + 1 - 360, owner.bottom() + 1 - 140, 300, 60);
  show();
  update();
  timer_.start();
}

void SpeechBubble::HideBubble() {
  timer_.stop();
  hide();
}

void SpeechBubble::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QPolygon outline = Outline();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 205));
  p.drawPolygon(outline, Qt::OddEvenFill);
  // A 1-pixel frame inside the region: a 2-pixel line clipped to it.
  p.save();
  p.setClipRegion(QRegion(outline, Qt::OddEvenFill));
  p.setPen(QPen(QColor(213, 187, 154), 2));
  p.setBrush(Qt::NoBrush);
  p.drawPolygon(outline, Qt::OddEvenFill);
  p.restore();
  QFont f = InterfaceFont(10);
  p.setFont(f);
  p.setPen(Qt::black);
  // The text is clipped to the body, above the tail.
  p.setClipRect(QRect(QPoint(5, 5), QPoint(290, 30)));
  p.drawText(QRect(QPoint(5, 5), QPoint(290, 30)), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
             text_.trimmed());
}

}  // namespace quorlux
