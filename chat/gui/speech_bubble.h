#pragma once
// SpeechBubble: the speech bubble that shows the latest chat line for ten
// seconds near the main window's lower right corner. A new line replaces
// the text and restarts the ten seconds. GUI thread only.

#include "chat/chat_service.h"

#include <QTimer>
#include <QWidget>
#include <functional>

namespace quorlux {

class SpeechBubble : public QWidget, public ChatBubble {
  Q_OBJECT
 public:
  static constexpr int kShowMs = 10000;

  // `anchor` gives the main window's outer rectangle in screen coordinates.
  SpeechBubble(QWidget* owner, std::function<QRect()> anchor);

  void ShowLine(const std::string& bubbleText) override;
  void HideBubble();
  // The display time (10 s; tests shorten it).
  void SetShowMs(int ms) { timer_.setInterval(ms); }
  QString Text() const { return text_; }
  const QTimer& Timer() const { return timer_; }
  // The seven-point outline in window coordinates.
  static QPolygon Outline();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::function<QRect()> anchor_;
  QString text_;
  QTimer timer_;
};

}  // namespace quorlux
