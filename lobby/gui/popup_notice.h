#pragma once
// PopupNotice: one pop-up window (200 x 150, borderless, on top, never
// taking the focus). It shows a request's text, or for a web request its
// page, with the buttons of the request's kind, and slides up into place in
// ten 15-pixel steps. It decides nothing: a pressed button is reported with
// Pressed, and the window goes away when its owner (PopupStack) hides it.
// GUI thread only.

#include "lobby/popup_request.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class QTextBrowser;

namespace quorlux {

class SpriteButton;

inline constexpr const char* kPopupTitle = "Quorl画板";

class PopupNotice : public QWidget {
  Q_OBJECT
 public:
  explicit PopupNotice(const PopupRequest& request, QWidget* parent = nullptr);

  // Places the window 150 pixels below `rest` and moves it up 15 pixels every
  // `stepMs` until it is at `rest`.
  void SlideIn(QPoint rest, int stepMs);
  bool Sliding() const { return slide_.isActive(); }
  QPoint Rest() const { return rest_; }

  const PopupRequest& Request() const { return request_; }
  // The button shown for `b`, or null.
  SpriteButton* ButtonFor(PopupButton b) const;
  QTextBrowser* Browser() const { return browser_; }

 signals:
  void Pressed(PopupButton button);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void AddButton(PopupButton b, int x, int spriteX, int spriteY, const char* text);
  void Step();

  PopupRequest request_;
  QTimer slide_;
  QPoint rest_;
  int stepsLeft_ = 0;
  SpriteButton* buttons_[4] = {};  // Agree, Disagree, Ok, View
  QTextBrowser* browser_ = nullptr;
};

}  // namespace quorlux
