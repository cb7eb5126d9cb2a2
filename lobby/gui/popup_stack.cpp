/*
 * Keeps one PopupNotice per shown request id, placed at the lowest slot no other shown window
 * holds. Button presses go to Popups::Answer. A single-shot timer is re-armed after each change;
 * it fires at the core's next display deadline, capped at maxCheckMs_, and then calls
 * Popups::Tick. Windows are held through QPointer, so one destroyed elsewhere reads as null.
 */
#include "lobby/gui/popup_stack.h"

#include "lobby/gui/panel_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <set>

namespace quorlux {

PopupStack::PopupStack(Popups& popups, QObject* parent)
    : QObject(parent), popups_(popups), slideStepMs_(kPopupSlideIntervalMs) {
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, &PopupStack::CheckDeadlines);
  // The area is asked for on every Show, so SetWorkArea counts from the next pop-up on; with no
  // primary screen a 1024 x 768 area is used.
  workArea_ = [] {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  };
}

PopupStack::~PopupStack() {
  for (auto& [id, shown] : windows_) delete shown.window.data();
}

void PopupStack::SetTimings(int slideStepMs, int maxCheckMs) {
  slideStepMs_ = slideStepMs;
  maxCheckMs_ = maxCheckMs;
  Arm();
}

// Example: with slots 0 and 2 held this gives 1, so a gap left by a hidden window is filled first.
int PopupStack::FreeSlot() const {
  std::set<int> used;
  for (const auto& [id, shown] : windows_) used.insert(shown.slot);
  int slot = 0;
  while (used.count(slot)) ++slot;
  return slot;
}

void PopupStack::Show(int id, const PopupRequest& request) {
  // A repeated id replaces its old window and frees that window's slot before FreeSlot runs.
  Hide(id);
  auto* w = new PopupNotice(request);
  int slot = FreeSlot();
  windows_[id] = {w, slot};
  connect(w, &PopupNotice::Pressed, this, [this, id](PopupButton b) {
    // The core hides the window (Hide) when it takes the answer.
    popups_.Answer(id, b);
    Arm();
  });
  w->SlideIn(PopupRestPosition(workArea_(), slot), slideStepMs_);
  w->show();
  Arm();
}

void PopupStack::Hide(int id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  if (PopupNotice* w = it->second.window) {
    w->hide();
    w->deleteLater();  // a button of it may be calling us
  }
  windows_.erase(it);
}

PopupNotice* PopupStack::Window(int id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.window.data();
}

int PopupStack::SlotOf(int id) const {
  auto it = windows_.find(id);
  return it == windows_.end() ? -1 : it->second.slot;
}

void PopupStack::CheckDeadlines() {
  popups_.Tick();
  Arm();
}

void PopupStack::Arm() {
  std::optional<int64_t> left = popups_.MsUntilNextDeadline();
  if (!left) {
    deadline_.stop();
    return;
  }
  // An overdue deadline (0 or less) fires at once; a far one is still checked every maxCheckMs_,
  // which is 500 by default.
  deadline_.start(static_cast<int>(std::clamp<int64_t>(*left, 0, maxCheckMs_)));
}

}  // namespace quorlux
