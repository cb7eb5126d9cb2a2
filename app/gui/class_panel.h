#pragma once
// The classroom window: a small tool window beside the main window while
// the local user is in a group. The leader locks the group's drawing (a
// collaboration group), hands the pen to a member and takes it back (a
// broadcast group), turns "follow me" on and shows his pointer while the
// pointer button is down; a member raises his hand and, after scrolling
// away from a leader he follows, goes back to the leader's view.
//
// On the canvas it adds what the controls show: the leader's pointer, and
// while the local user is locked a notice (the drawing tools are greyed).
// In the roster a raised hand shows beside the member's name on the
// leader's copy. It only adds children and marks; nothing existing moves.
// GUI thread only.

#include "app/running_copy.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace quorlux {

class MainWindow;
class RosterTreeWidget;
class PointerOverlay;

class ClassPanel : public QWidget {
 public:
  // `tree` may be null (no roster marks then).
  ClassPanel(RunningCopy& copy, MainWindow& window, RosterTreeWidget* tree);
  ~ClassPanel() override;

  // For tests and screenshots.
  QPushButton* LockButton() const { return lock_; }
  QPushButton* HandButton() const { return hand_; }
  QPushButton* PointerButton() const { return pointer_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Update();  // buttons after the role, the group or the controls changed
  void ShowLocked(bool locked);
  void MarkHands();
  void PlaceOverlays();

  RunningCopy& copy_;
  MainWindow& window_;
  QPointer<RosterTreeWidget> tree_;
  QPushButton* lock_ = nullptr;
  QComboBox* members_ = nullptr;
  QPushButton* pen_ = nullptr;
  QPushButton* follow_ = nullptr;
  QPushButton* pointer_ = nullptr;
  QPushButton* hand_ = nullptr;
  QPushButton* back_ = nullptr;
  QLabel* state_ = nullptr;
  QLabel* lockNotice_ = nullptr;  // on the canvas
  PointerOverlay* overlay_ = nullptr;  // on the canvas
  QTimer* refresh_ = nullptr;
  bool lockedShown_ = false;
};

}  // namespace quorlux
