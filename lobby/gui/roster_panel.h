#pragma once
// RosterPanel: the roster panel. A borderless tool window 200 wide, kept
// above its main window (not above other programs),
// expanded (334 high) or collapsed to its 34-pixel title strip, painted from
// the sprite atlas: the local name with its rename box, the collapse and
// expand buttons, the group buttons of the local role, the roster tree, the
// voice button and "更新用户". It docks below the main window's advert:
// dropped near there it snaps into place and then follows the main window.
//
// The panel owns the windows the core's roster and groups talk through: the
// tree, the pop-ups (PopupStack) and the "新建组" dialog; QtUiPort hands the
// core's UiPort calls to it. Every action goes to the core (Roster, Groups,
// Popups), which changes its state and tells the user interface again, so
// the panel only ever shows what the core holds. GUI thread only.

#include "base/ui_port.h"
#include "lobby/groups.h"
#include "lobby/gui/popup_stack.h"
#include "lobby/gui/roster_tree_widget.h"
#include "lobby/popups.h"
#include "lobby/roster.h"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

namespace quorlux {

class SpriteButton;
class Lobby;

class RosterPanel : public QWidget {
  Q_OBJECT
 public:
  // `mainWindow` (may be null) is what the panel docks to and follows; it
  // also owns the panel. The core objects must outlive the panel.
  RosterPanel(Roster& roster, Groups& groups, Popups& popups, QWidget* mainWindow);
  RosterPanel(Lobby& lobby, QWidget* mainWindow);
  ~RosterPanel() override;

  // ---- what QtUiPort hands on ----
  void RosterChanged();      // tree rows and the name
  void GroupStateChanged();  // buttons by role, the voice face
  void ShowPopup(int id, const PopupRequest& request) { popupStack_.Show(id, request); }
  void HidePopup(int id) { popupStack_.Hide(id); }
  // The modal "新建组" dialog; none on "取消".
  std::optional<GroupDialogResult> RunTeamDialog(std::string_view preset);

  // ---- commands (buttons and context-menu items share them) ----
  void OnCommand(int id);
  // The group context menu for `item` as it would open now (items enabled
  // by the core's rules), each action's data() its command id.
  std::unique_ptr<QMenu> ContextMenuFor(TreeItem item);
  // The voice feature's switch: called with the new state of the voice-open
  // flag when the voice button is pressed.
  void SetVoiceToggle(std::function<void(bool open)> toggle) { voiceToggle_ = std::move(toggle); }
  // The session's pins: whether a key is pinned for a user, and forgetting
  // it ("忘记此用户的密钥" in a user's context menu; absent without them).
  void SetKeyPins(std::function<bool(uint32_t)> pinned, std::function<void(uint32_t)> forget) {
    keyPinned_ = std::move(pinned);
    forgetKey_ = std::move(forget);
  }

  // ---- name editing ----
  // "头像": shows the box, hides it when empty, or commits its text.
  void OnNameButton();
  // Commits the box's text as the new name (an empty box is just hidden).
  // `writeIni`: the button stores the name for the next start; a click
  // elsewhere in the panel does not.
  void CommitNameEdit(bool writeIni);

  // ---- size, docking, closing ----
  void SetExpanded(bool expanded);
  bool Expanded() const { return expanded_; }
  bool Docked() const { return docked_; }
  // Moves a docked panel to its place at the main window.
  void FollowMainWindow();
  // The width the main window keeps free for the docked, expanded panel at
  // the right of its board (0 otherwise); RoomChanged tells a change.
  int Room() const;
  // The program is ending: the next close request is honoured (until then
  // the panel refuses to close; it goes with the main window that owns it).
  void SetClosing() { closing_ = true; }

  // ---- parts, for tests ----
  RosterTreeWidget* Tree() const { return tree_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  SpriteButton* Button(int id) const;
  PopupStack& PopupWindows() { return popupStack_; }
  QWidget* FollowedWindow() const { return main_; }

 signals:
  void RoomChanged(int width);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void closeEvent(QCloseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  SpriteButton* AddButton(int id, int x, int y, int spriteX, int spriteY, int w, int h, const char* tip);
  void ShowContextMenu(TreeItem item, QPoint globalPos);
  void ApplyVoiceFace();
  void WatchPresses(QWidget* w);
  void TellRoom();

  Roster& roster_;
  Groups& groups_;
  PopupStack popupStack_;
  QPointer<QWidget> main_;
  RosterTreeWidget* tree_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  std::map<int, SpriteButton*> buttons_;
  std::function<void(bool)> voiceToggle_;
  std::function<bool(uint32_t)> keyPinned_;
  std::function<void(uint32_t)> forgetKey_;

  bool expanded_ = true;
  bool docked_ = true;
  int toldRoom_ = -1;
  bool closing_ = false;
  bool voiceOpen_ = false;
  Role shownRole_ = Role::Lobby;
  bool hiddenWithMain_ = false;
  // A drag from the title strip: where it was pressed (panel coordinates).
  bool dragging_ = false;
  bool moved_ = false;
  QPoint pressPoint_;
};

}  // namespace quorlux
