#pragma once
// The pop-ups on screen: one PopupNotice per request the core shows, each
// resting in the lowest free place of a stack that climbs from the lower
// right corner of the work area, so that no pop-up hides another. Buttons
// go back to the core (Popups::Answer); the core's display times are run
// out by a timer here (Popups::Tick), which hides what has expired.
// GUI thread only.

#include "lobby/gui/popup_notice.h"
#include "lobby/popups.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <functional>
#include <map>

namespace quorlux {

class PopupStack : public QObject {
  Q_OBJECT
 public:
  explicit PopupStack(Popups& popups, QObject* parent = nullptr);
  ~PopupStack() override;

  // UiPort::ShowPopup / HidePopup.
  void Show(int id, const PopupRequest& request);
  void Hide(int id);

  // Tests: the slide's step interval and the longest wait between two
  // checks of the display times (a manual clock moves without telling).
  void SetTimings(int slideStepMs, int maxCheckMs);
  // The work area the stack climbs in (default: the primary screen's).
  void SetWorkArea(std::function<QRect()> area) { workArea_ = std::move(area); }

  PopupNotice* Window(int id) const;
  std::size_t Count() const { return windows_.size(); }
  int SlotOf(int id) const;

  // Runs out the display times now and re-arms the timer.
  void CheckDeadlines();

 private:
  struct Shown {
    QPointer<PopupNotice> window;
    int slot = 0;
  };
  void Arm();
  int FreeSlot() const;

  Popups& popups_;
  std::map<int, Shown> windows_;
  QTimer deadline_;
  std::function<QRect()> workArea_;
  int slideStepMs_;
  int maxCheckMs_ = 500;
};

}  // namespace quorlux
