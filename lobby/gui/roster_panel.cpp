/*
 * Builds the panel's children: sprite buttons keyed by command id, the hidden rename box and the
 * tree. Every button and context-menu item is routed through OnCommand, which calls the core and
 * then refreshes the tree and buttons from the core's state. Docking is decided during title-strip
 * drags; a docked panel follows the main window, whose moves, resizes, hides and shows reach it
 * through an event filter. Room() is reported through RoomChanged only when it differs from the
 * last value sent. A press on any watched child commits an open rename box without storing it.
 */
#include "lobby/gui/roster_panel.h"

#include "ui/interface_font.h"

#include "lobby/gui/group_menu.h"
#include "lobby/gui/new_group_dialog.h"
#include "lobby/gui/panel_geometry.h"
#include "lobby/lobby.h"
#include "ui/sprite_atlas.h"
#include "ui/sprite_button.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quorlux {

namespace {

const QColor kNameColour{93, 94, 174};

QFont NameFont() {
  return InterfaceFont(10);
}

}  // namespace

RosterPanel::RosterPanel(Lobby& lobby, QWidget* mainWindow)
    : RosterPanel(lobby.roster(), lobby.groups(), lobby.popups(), mainWindow) {}

RosterPanel::RosterPanel(Roster& roster, Groups& groups, quorlux::Popups& popups, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint),
      roster_(roster), groups_(groups), popupStack_(popups, this), main_(mainWindow) {
  setWindowTitle("QUORL好友");
  // Showing the panel, including when it reappears with the main window, does not take activation
  // from the main window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(kPanelWidth, kPanelExpandedHeight);
  move(kPanelStartPosition);

  AddButton(kCmdName, 166, 3, 480, 83, 28, 28, "修改用户名");
  AddButton(kCmdCollapse, 23, 11, 532, 70, 13, 13, "收起");
  // The panel starts expanded, so only the collapse button is visible; SetExpanded swaps the two.
  AddButton(kCmdExpand, 23, 11, 480, 70, 13, 13, "展开")->hide();
  AddButton(kCmdCreateDissolve, 7, 47, 0, 400, 35, 23, "建组/解散");
  AddButton(kCmdInvite, 45, 47, 0, 446, 35, 23, "邀请选中的用户");
  AddButton(kCmdKick, 83, 47, 0, 469, 35, 23, "把选中的组员踢出");
  AddButton(kCmdJoin, 121, 47, 0, 492, 35, 23, "申请加入选中的组");
  AddButton(kCmdLeave, 159, 47, 0, 515, 35, 23, "退出协同组");
  AddButton(kCmdVoice, 12, 303, 324, 906, 81, 23, "语音通话");
  AddButton(kCmdRefreshUsers, 110, 303, 324, 952, 81, 23, "更新用户");
  // This is the only button given a text here; the create/dissolve and voice buttons get theirs in
  // GroupStateChanged.
  buttons_[kCmdRefreshUsers]->setText("更新用户");

  nameEdit_ = new QLineEdit(this);
  nameEdit_->setGeometry(43, 7, 118, 20);
  // QLineEdit counts QString characters, not the UTF-8 bytes that RenameSelf later receives.
  nameEdit_->setMaxLength(static_cast<int>(kRenameMaxChars));
  nameEdit_->setPlaceholderText("输入新用户名");
  nameEdit_->hide();
  nameEdit_->installEventFilter(this);

  tree_ = new RosterTreeWidget(roster_, this);
  tree_->setGeometry(QRect(QPoint(9, 79), QPoint(191, 295)));
  connect(tree_, &RosterTreeWidget::ContextMenuWanted, this, &RosterPanel::ShowContextMenu);

  // Every child widget that exists now reports presses to eventFilter, so that a click anywhere
  // commits an open rename box; widgets created later are not watched.
  for (QWidget* w : findChildren<QWidget*>()) WatchPresses(w);
  WatchPresses(tree_->viewport());
  // Filtering the main window lets the panel follow its moves and resizes and hide and show with
  // it.
  if (main_) main_->installEventFilter(this);

  // Fills the tree and sets the buttons from the core's current state, then places the panel if it
  // is docked.
  RosterChanged();
  GroupStateChanged();
  FollowMainWindow();
}

RosterPanel::~RosterPanel() {
  // main_ is a QPointer, so a main window that has already been destroyed is skipped.
  if (main_) main_->removeEventFilter(this);
}

SpriteButton* RosterPanel::AddButton(int id, int x, int y, int spriteX, int spriteY, int w, int h,
                                      const char* tip) {
  auto* b = new SpriteButton(this, id);
  b->SetSpriteImages(spriteX, spriteY, w, h, false);
  // If the button is still narrower than the sprite cell after SetSpriteImages, it is sized to w x
  // h.
  if (b->width() < w) b->resize(w, h);
  b->move(x, y);
  b->setToolTip(QString::fromUtf8(tip));
  connect(b, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  buttons_[id] = b;
  return b;
}

SpriteButton* RosterPanel::Button(int id) const {
  auto it = buttons_.find(id);
  return it == buttons_.end() ? nullptr : it->second;
}

void RosterPanel::WatchPresses(QWidget* w) {
  // The rename box is left unwatched, so clicking into it does not commit it.
  if (w != nameEdit_) w->installEventFilter(this);
}

// ------------------------------------------------------------------ core to panel

void RosterPanel::RosterChanged() {
  tree_->Rebuild();
  update();
}

void RosterPanel::GroupStateChanged() {
  PanelButtons b = groups_.Buttons();
  // The voice-open flag is taken from the core only when the role changes; otherwise the value
  // toggled by the voice button is kept through the refresh that follows every command.
  if (groups_.role() != shownRole_) {  // entering a role sets the voice-open flag
    shownRole_ = groups_.role();
    voiceOpen_ = groups_.voiceOpen();
  }
  Button(kCmdCreateDissolve)->setVisible(b.createDissolve);
  Button(kCmdCreateDissolve)->SetSpriteImages(0, b.dissolveFace ? 423 : 400, 35, 23, false);
  Button(kCmdCreateDissolve)->setText(b.dissolveFace ? "解散" : "建组");
  Button(kCmdInvite)->setVisible(b.invite);
  Button(kCmdKick)->setVisible(b.kick);
  Button(kCmdJoin)->setVisible(b.join);
  Button(kCmdLeave)->setVisible(b.leave);
  Button(kCmdVoice)->setVisible(b.voice);
  ApplyVoiceFace();
  update();
}

void RosterPanel::ApplyVoiceFace() {
  SpriteButton* v = Button(kCmdVoice);
  v->SetSpriteImages(324, voiceOpen_ ? 906 : 929, 81, 23, false);
  v->setText(voiceOpen_ ? "语音已开" : "语音已关");
}

std::optional<GroupDialogResult> RosterPanel::RunTeamDialog(std::string_view preset) {
  // The dialog's check is true when a top-level tree node already has the name.
  NewGroupDialog dlg(
      roster_.Ui(), [this](const std::string& name) { return roster_.Tree().FindTop(name) != kNoItem; },
      QString::fromUtf8(preset.data(), static_cast<qsizetype>(preset.size())), this);
  // exec runs a nested event loop until the dialog closes.
  if (dlg.exec() != QDialog::Accepted) return std::nullopt;
  return dlg.Result();
}

// ------------------------------------------------------------------ commands

void RosterPanel::OnCommand(int id) {
  // A menu id and a button id for the same action share a case, so both paths do the same thing.
  switch (id) {
    case kCmdCreateDissolve: groups_.CreateOrDissolve(); break;
    case kMenuCreate: groups_.Create(); break;
    case kMenuDissolve: groups_.Dissolve(); break;
    case kCmdInvite: case kMenuInvite: groups_.Invite(); break;
    case kCmdKick: case kMenuKick: groups_.Kick(roster_.Tree().Selected()); break;
    case kCmdJoin: case kMenuJoin: groups_.AskToJoin(roster_.Tree().Selected()); break;
    case kCmdLeave: case kMenuLeave: groups_.Leave(); break;
    case kCmdRefreshUsers: roster_.RefreshUsers(); break;
    case kMenuForgetKey:
      // Only a node with a parent is treated as a user, and its data is passed on as the user id.
      if (const TreeNode* n = roster_.Tree().Get(roster_.Tree().Selected()); n && n->parent != kNoItem && forgetKey_)
        forgetKey_(n->data);
      break;
    case kCmdName: OnNameButton(); break;
    case kCmdCollapse: SetExpanded(false); break;
    case kCmdExpand: SetExpanded(true); break;
    case kCmdVoice:
      voiceOpen_ = !voiceOpen_;
      ApplyVoiceFace();
      if (voiceToggle_) voiceToggle_(voiceOpen_);
      break;
    default: break;
  }
  // Refreshing after every command, unknown ids included, makes the panel show whatever state the
  // core now holds.
  RosterChanged();
  GroupStateChanged();
}

std::unique_ptr<QMenu> RosterPanel::ContextMenuFor(TreeItem item) {
  std::unique_ptr<QMenu> menu = BuildGroupMenu(groups_.MenuFor(item), this);
  const TreeNode* n = roster_.Tree().Get(item);
  // The forget item appears only when the pin callbacks are set and only for a child node other
  // than the local user; it is disabled unless a key is pinned for that user.
  if (forgetKey_ && n && n->parent != kNoItem && n->data != roster_.Me().userId) {
    menu->addSeparator();
    QAction* a = menu->addAction(QString::fromUtf8(kForgetKeyText));
    a->setData(kMenuForgetKey);
    a->setEnabled(keyPinned_ && keyPinned_(n->data));
  }
  // Users refused for their key are not listed: their pins are forgotten
  // from a submenu, one item per refused user whose key is still pinned.
  if (forgetKey_ && keyPinned_) {
    QMenu* refused = nullptr;
    // Refusals for users now listed as friends, or with no pinned key, are skipped. The submenu
    // and its separator are created at the first listed refusal, so with none they are absent.
    for (const RefusedClaim& r : roster_.Refusals()) {
      if (roster_.FindFriend(r.userId) || !keyPinned_(r.userId)) continue;
      if (!refused) {
        menu->addSeparator();
        refused = menu->addMenu(QString::fromUtf8(kForgetRefusedKeyText));
      }
      const uint32_t id = r.userId;
      // The id is shown as a signed 32-bit number, so 4294967295 appears as -1.
      QAction* a = refused->addAction(QString::fromUtf8(Fill(kRefusedUserItem, {std::to_string(static_cast<int32_t>(id)), r.ip})));
      // The id is captured by value, so the action forgets that user's key even after the refusal
      // list changes.
      connect(a, &QAction::triggered, this, [this, id] { forgetKey_(id); });
    }
  }
  return menu;
}

void RosterPanel::ShowContextMenu(TreeItem item, QPoint globalPos) {
  std::unique_ptr<QMenu> menu = ContextMenuFor(item);
  // exec blocks until the menu closes; the chosen action's data() is treated as a command id.
  if (QAction* a = menu->exec(globalPos)) OnCommand(a->data().toInt());
}

// ------------------------------------------------------------------ name

void RosterPanel::OnNameButton() {
  // The first press opens an empty box with the focus; the window is activated because the panel
  // is shown without activation.
  if (nameEdit_->isHidden()) {
    nameEdit_->clear();
    nameEdit_->show();
    nameEdit_->setFocus();
    activateWindow();
    return;
  }
  CommitNameEdit(true);
}

void RosterPanel::CommitNameEdit(bool writeIni) {
  // With no rename open there is nothing to commit, so presses elsewhere do nothing here.
  if (nameEdit_->isHidden()) return;
  std::string name = nameEdit_->text().toStdString();
  // Hiding the box first lets paintEvent draw the name again.
  nameEdit_->hide();
  nameEdit_->clear();
  // An empty box only closes, and the name stays unchanged.
  if (!name.empty()) roster_.RenameSelf(name, writeIni);
  update();
}

// ------------------------------------------------------------------ size and docking

void RosterPanel::SetExpanded(bool expanded) {
  expanded_ = expanded;
  resize(kPanelWidth, expanded ? kPanelExpandedHeight : kPanelCollapsedHeight);
  Button(kCmdCollapse)->setVisible(expanded);
  Button(kCmdExpand)->setVisible(!expanded);
  update();
  // Folding or unfolding a docked panel changes Room, which TellRoom reports.
  TellRoom();
}

// Docked and expanded gives kPanelWidth; undocked or collapsed gives 0.
int RosterPanel::Room() const { return docked_ && expanded_ ? kPanelWidth : 0; }

void RosterPanel::TellRoom() {
  // toldRoom_ starts at -1, which Room never returns, so the first call always emits.
  if (Room() == toldRoom_) return;
  toldRoom_ = Room();
  emit RoomChanged(toldRoom_);
}

void RosterPanel::FollowMainWindow() {
  if (docked_ && main_) move(DockedPosition(main_->frameGeometry()));
}

void RosterPanel::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  CommitNameEdit(false);
  QPoint local = e->position().toPoint();
  // Only a press in the top kPanelTitleStrip pixels starts a drag; pressPoint_ keeps the cursor's
  // offset so the panel moves with the cursor.
  dragging_ = local.y() < kPanelTitleStrip;
  moved_ = false;
  pressPoint_ = local;
}

void RosterPanel::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_ || !(e->buttons() & Qt::LeftButton)) return;
  move(e->globalPosition().toPoint() - pressPoint_);
  moved_ = true;
  // Docking is judged from the panel's top-left on every move, so dragging out of DockRect undocks
  // it and Room drops to 0 at once; with no main window the panel is never docked.
  docked_ = main_ && DockRect(main_->frameGeometry()).contains(pos());
  TellRoom();
}

void RosterPanel::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (docked_) {
    // Dropped at the dock (or clicked while docked): fold and sit in place.
    SetExpanded(!expanded_);
    // Snaps the dropped panel to its exact docked place.
    FollowMainWindow();
  } else if (!moved_ && e->position().y() < kPanelTitleStrip) {
    SetExpanded(!expanded_);
  }
}

void RosterPanel::closeEvent(QCloseEvent* e) {
  // Until SetClosing is called, every close request is ignored and the panel stays open.
  if (closing_) e->accept();
  else e->ignore();
}

bool RosterPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == main_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize: FollowMainWindow(); break;
      case QEvent::Hide:
        if (isVisible()) {
          // The flag records that the panel hid because the main window did, so a panel that was
          // already hidden is not shown again when the main window returns.
          hiddenWithMain_ = true;
          hide();
        }
        break;
      case QEvent::Show:
        if (hiddenWithMain_ && !closing_) {
          hiddenWithMain_ = false;
          show();
          FollowMainWindow();
        }
        break;
      default: break;
    }
    // Events of the main window are only observed, never consumed.
    return false;
  }
  if (watched == nameEdit_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      CommitNameEdit(true);  // as the name button
      // The key is consumed so the line edit does not handle it as well.
      return true;
    }
    if (k->key() == Qt::Key_Escape) {
      nameEdit_->hide();
      nameEdit_->clear();
      return true;
    }
    return false;
  }
  // A press anywhere else in the panel commits an open name box (without
  // storing it); the name button commits by itself.
  if (event->type() == QEvent::MouseButtonPress && watched != Button(kCmdName) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    CommitNameEdit(false);
  return false;
}

// ------------------------------------------------------------------ painting

void RosterPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The background is cut once at the full expanded height; a collapsed panel draws only its top
  // part through the source rectangle.
  static const QPixmap background = SpritePiece(QRect(280, 0, kPanelWidth, kPanelExpandedHeight));
  if (!background.isNull()) {
    p.drawPixmap(QPoint(0, 0), background, QRect(0, 0, width(), height()));
  } else {
    // Without the atlas piece, a plain frame, a white tree area and a border are drawn instead.
    p.fillRect(rect(), kBarColour);
    p.fillRect(QRect(7, 77, 186, 220), Qt::white);
    p.setPen(QColor(44, 72, 138));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  // While renaming, the box covers the place where the name is drawn, so the name is not painted.
  if (nameEdit_->isVisible()) return;
  p.setFont(NameFont());
  p.setPen(kNameColour);
  // A long name is cut to 118 pixels and ends with an ellipsis.
  p.drawText(QRect(45, 10, 118, 18), Qt::AlignLeft | Qt::AlignTop,
             p.fontMetrics().elidedText(QString::fromStdString(roster_.Me().displayName), Qt::ElideRight, 118));
}

}  // namespace quorlux
