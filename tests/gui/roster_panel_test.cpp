// The roster panel: context menu and buttons by role, the rename box,
// docking and folding, the "新建组" dialog's checks, and the pop-ups.

#include "roster_fixture.h"

#include "lobby/gui/roster_tree_widget.h"
#include "voice/voice_engine.h"
#include "voice/voice_service.h"

namespace quorlux::test {
namespace {

// "cdikjl": create, dissolve, invite, kick, join, leave; '-' where disabled.
std::string MenuFlags(RosterPanel& panel, TreeItem item) {
  // ContextMenuFor hands back a menu the caller owns; the unique_ptr deletes it when this helper
  // returns, so every action is read before that.
  std::unique_ptr<QMenu> menu = panel.ContextMenuFor(item);
  // The table fixes the letter order, so the string always reads create, dissolve, invite, kick,
  // join, leave whatever order the actions have in the menu; an id that matches two actions would
  // add its letter twice.
  const std::pair<int, char> order[] = {{kMenuCreate, 'c'}, {kMenuDissolve, 'd'}, {kMenuInvite, 'i'},
                                        {kMenuKick, 'k'},   {kMenuJoin, 'j'},     {kMenuLeave, 'l'}};
  std::string out;
  // Every menu is expected to hold exactly these six actions, disabled ones included, so a missing
  // action fails here and also shortens the returned string.
  EXPECT_EQ(menu->actions().size(), 6);
  for (auto [id, c] : order)
    for (QAction* a : menu->actions())
      if (a->data().toInt() == id) out += a->isEnabled() ? c : '-';
  return out;
}

// The role the local user holds once Arrange has run.
enum class Scene { Lobby, Leader, Member };

// Users 20 (leader) and 21 lead and sit in "T", 30 is in the lobby. As
// leader the local user leads "Mine" with member 31; as member he is in "T".
void Arrange(RosterFixture& f, Scene scene) {
  // All four users are announced before any group record, so their roster nodes exist when the
  // group records and NodeOfUser refer to them.
  for (uint32_t id : {20u, 21u, 30u, 31u}) f.Announce(id, "u" + std::to_string(id));
  // Remote user 20 creates "T"; Admit then sends a join-accept that names 21 as member and 20 as
  // leader, so "T" holds both.
  f.Group(MSG_GROUP_CREATE, 20, "T");
  f.Admit(20, 21, "T");
  if (scene == Scene::Leader) {
    // The group is created through the real dialog, which sends one MSG_GROUP_CREATE; ticking 31
    // and calling Invite sends an invite, and 31's accept record puts 31 into "Mine".
    f.CreateThroughDialog("Mine");
    f.core.roster().ClickNode(f.NodeOfUser(31));
    f.core.groups().Invite();
    f.Group(MSG_GROUP_INVITE_ACCEPT, 31, "Mine");
  }
  // AdmitLocal first asks to join "T" and then receives 20's accept, so the local user becomes a
  // member of "T".
  if (scene == Scene::Member) f.AdmitLocal(20, "T");
}

TEST(RosterPanelTest, ContextMenuItemsFollowNodeAndRole) {
  struct Case {
    Scene scene;
    const char* node;  // "lobby", "T", "Mine", or a user id
    const char* flags;
  };
  // Each flags string follows MenuFlags's "cdikjl" order; for example "----j-" for the lobby scene
  // on "T" means only join is enabled, and "-d----" for the leader on "Mine" means only dissolve.
  const Case cases[] = {
      {Scene::Lobby, "lobby", "c-----"}, {Scene::Lobby, "30", "------"}, {Scene::Lobby, "T", "----j-"},
      {Scene::Lobby, "21", "------"},    {Scene::Leader, "lobby", "------"}, {Scene::Leader, "30", "--i---"},
      {Scene::Leader, "Mine", "-d----"}, {Scene::Leader, "31", "---k--"},  {Scene::Leader, "T", "------"},
      {Scene::Leader, "21", "------"},   {Scene::Member, "lobby", "------"}, {Scene::Member, "30", "------"},
      {Scene::Member, "T", "-----l"},    {Scene::Member, "21", "------"},
  };
  // Each scene gets a fresh fixture, because Arrange changes the local role and the groups; the
  // case table is then filtered down to that scene.
  for (Scene scene : {Scene::Lobby, Scene::Leader, Scene::Member}) {
    RosterFixture f;
    Arrange(f, scene);
    for (const Case& c : cases) {
      if (c.scene != scene) continue;
      SCOPED_TRACE(std::string("scene ") + std::to_string(int(scene)) + " node " + c.node);
      std::string node = c.node;
      // "lobby" selects the lobby root, a leading digit a user id parsed with stoul, and anything
      // else a top-level group by name; the cast to unsigned char keeps isdigit defined for bytes
      // above 127.
      TreeItem item = node == "lobby" ? f.core.roster().Tree().Lobby()
                      : std::isdigit(static_cast<unsigned char>(node[0])) ? f.NodeOfUser(std::stoul(node))
                                                                          : f.Top(node);
      // An ASSERT inside the loop ends the whole test, so the cases after a missing node are not
      // checked.
      ASSERT_NE(item, kNoItem);
      EXPECT_EQ(MenuFlags(*f.panel, item), c.flags);
    }
  }
}

TEST(RosterPanelTest, ForgetKeyItemOnUserNodesAndTheUnverifiedMark) {
  RosterFixture f;
  Arrange(f, Scene::Lobby);
  std::vector<uint32_t> forgotten;
  // The first function says whose key is pinned (only 30); the second collects every id the panel
  // asks to forget.
  f.panel->SetKeyPins([](uint32_t id) { return id == 30; }, [&](uint32_t id) { forgotten.push_back(id); });
  // Three outcomes are kept apart: the enabled action, nullptr for an item that is present but
  // disabled, and the pointer value -1 when the menu has no forget item at all; that value is only
  // compared, never dereferenced.
  auto forgetItem = [&](TreeItem item) -> QAction* {
    std::unique_ptr<QMenu> menu = f.panel->ContextMenuFor(item);
    for (QAction* a : menu->actions())
      if (a->data().toInt() == kMenuForgetKey) {
        EXPECT_EQ(a->text(), QString::fromUtf8(kForgetKeyText));
        return a->isEnabled() ? a : nullptr;
      }
    return reinterpret_cast<QAction*>(-1);  // absent
  };
  // On a user whose key is pinned: enabled; on one without a pin: there
  // but disabled; on a group node or the local user: absent.
  EXPECT_NE(forgetItem(f.NodeOfUser(30)), nullptr);
  // 30 has a pin, so its item must be present as well as enabled.
  EXPECT_NE(forgetItem(f.NodeOfUser(30)), reinterpret_cast<QAction*>(-1));
  // 21 is announced but has no pin, so the item is shown disabled.
  EXPECT_EQ(forgetItem(f.NodeOfUser(21)), nullptr);
  EXPECT_EQ(forgetItem(f.Top("T")), reinterpret_cast<QAction*>(-1));
  EXPECT_EQ(forgetItem(f.NodeOfUser(10)), reinterpret_cast<QAction*>(-1));
  // The right click makes 30 the node the command acts on, so OnCommand(kMenuForgetKey) calls the
  // forget function with 30.
  f.core.roster().RightClickNode(f.NodeOfUser(30));
  f.panel->OnCommand(kMenuForgetKey);
  EXPECT_EQ(forgotten, std::vector<uint32_t>{30});

  // Users who proved no key (these announcements came without proofs) are
  // marked; the local user is not.
  RosterTreeWidget* tree = f.panel->Tree();
  // Arrange's announcements carried no key proof, so remote rows start out marked and carry the
  // unverified tooltip.
  EXPECT_TRUE(tree->IsMarkedUnverified(tree->RowOf(f.NodeOfUser(30))));
  EXPECT_EQ(tree->RowOf(f.NodeOfUser(30))->toolTip(0), QString::fromUtf8(kUnverifiedTip));
  EXPECT_FALSE(tree->IsMarkedUnverified(tree->RowOf(f.NodeOfUser(10))));
  // Verifying clears the mark on the row that already exists.
  f.core.roster().SetVerified(30);
  EXPECT_FALSE(tree->IsMarkedUnverified(tree->RowOf(f.NodeOfUser(30))));

  // A user refused for his key is not listed: his pin is forgotten from a
  // submenu of the refused (only while a key is pinned for him).
  f.panel->SetKeyPins([](uint32_t id) { return id == 77; }, [&](uint32_t id) { forgotten.push_back(id); });
  // Both 77 and 78 are refused for a wrong key, but only 77 has a pin, so the submenu lists a
  // single entry labelled with the id and the IP.
  f.core.roster().OnIdentityRefused(77, "10.0.0.77", IdentityRefusal::WrongKey);
  f.core.roster().OnIdentityRefused(78, "10.0.0.78", IdentityRefusal::WrongKey);
  std::unique_ptr<QMenu> menu = f.panel->ContextMenuFor(f.core.roster().Tree().Lobby());
  QMenu* sub = nullptr;
  for (QAction* a : menu->actions())
    if (a->menu() && a->text() == QString::fromUtf8(kForgetRefusedKeyText)) sub = a->menu();
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(sub->actions().size(), 1);
  EXPECT_EQ(sub->actions()[0]->text(), QString::fromUtf8("用户 77（10.0.0.77）"));
  // Triggering the entry calls the forget function; the vector already holds 30 from the earlier
  // command, hence {30, 77}.
  sub->actions()[0]->trigger();
  EXPECT_EQ(forgotten, (std::vector<uint32_t>{30, 77}));
}

TEST(RosterPanelTest, ButtonsFollowTheRole) {
  // visible: create/dissolve, invite, kick, join, leave, voice; then the face.
  struct Case {
    Scene scene;
    // The buttons that must be visible; every other one of the six checked below must be hidden.
    std::vector<int> shown;
    QString face;
  };
  // An empty face skips the text check; in the member scene the create/dissolve button is hidden.
  const Case cases[] = {
      {Scene::Lobby, {kCmdCreateDissolve, kCmdJoin}, "建组"},
      {Scene::Leader, {kCmdCreateDissolve, kCmdInvite, kCmdKick, kCmdVoice}, "解散"},
      {Scene::Member, {kCmdLeave, kCmdVoice}, ""},
  };
  for (const Case& c : cases) {
    RosterFixture f;
    Arrange(f, c.scene);
    // isVisibleTo(panel) checks the button's own visibility relative to the panel, so this works
    // while the panel is not shown.
    for (int id : {kCmdCreateDissolve, kCmdInvite, kCmdKick, kCmdJoin, kCmdLeave, kCmdVoice}) {
      bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
      EXPECT_EQ(f.panel->Button(id)->isVisibleTo(f.panel), shown) << int(c.scene) << " button " << id;
    }
    if (!c.face.isEmpty()) {
      EXPECT_EQ(f.panel->Button(kCmdCreateDissolve)->text(), c.face);
    }
    // The refresh button stays visible in every role.
    EXPECT_TRUE(f.panel->Button(kCmdRefreshUsers)->isVisibleTo(f.panel));
  }
}

TEST(RosterPanelTest, LeaderLeavesTheGroupThroughButtonsAndDissolves) {
  RosterFixture f;
  Arrange(f, Scene::Leader);
  EXPECT_EQ(f.core.roster().LocalGroup(), "Mine");
  // Exactly one create record was sent, the one sent by the dialog in Arrange.
  EXPECT_EQ(f.link.Count(MSG_GROUP_CREATE), 1);
  // Invite with a ticked lobby user: the waiting text goes to the notice area.
  f.core.roster().ClickNode(f.NodeOfUser(30));
  f.panel->OnCommand(kCmdInvite);
  // Count tallies every sent record with that code, so 31's invite from Arrange adds to 30's.
  EXPECT_EQ(f.link.Count(MSG_GROUP_INVITE), 2) << "31's, while arranging, and 30's";
  EXPECT_EQ(f.w.window.StatusText(), "等待u30,回复协同请求...");
  // Script queues Yes as the answer to the next question, which lets the dissolve confirmation go
  // ahead.
  f.w.ui.Script({Answer::Yes});
  f.panel->OnCommand(kCmdCreateDissolve);
  EXPECT_EQ(f.w.ui.Asked().back(), "确定要解散所建的组吗？");
  // After dissolving, the local user is back in the lobby, the "Mine" node is gone and the join
  // button is shown again.
  EXPECT_EQ(f.core.groups().role(), Role::Lobby);
  EXPECT_EQ(f.Top("Mine"), kNoItem);
  EXPECT_TRUE(f.panel->Button(kCmdJoin)->isVisibleTo(f.panel));
}

TEST(RosterPanelTest, TeamDialogRefusesEmptyAndTakenNamesAndStaysOpen) {
  RosterFixture f;
  // The record comes over the loopback, since the local user is its claimed sender, and it leaves
  // no "ignored" group behind.
  f.Group(MSG_GROUP_CREATE, 10, "ignored");  // only remote creators count; nothing happens
  f.Announce(20, "u20");
  f.Group(MSG_GROUP_CREATE, 20, "T");
  // The dialog is built on its own here with the fixture's UI, a predicate that counts a name as
  // taken when a top-level node has it, and the default name it opens with.
  NewGroupDialog dlg(f.w.ui, [&](const std::string& n) { return f.Top(n) != kNoItem; }, "王老师的组");
  EXPECT_EQ(dlg.NameEdit()->text(), "王老师的组");
  EXPECT_TRUE(dlg.CollaborationRadio()->isChecked());
  // The blank name is refused as empty and "T" as taken; "QUORL大厅" gets the same refusal as a
  // taken name; " T " is accepted although "T" exists, and Result later returns it with its
  // spaces.
  const struct {
    QString name;
    bool accepted;
    const char* box;
  } cases[] = {{"   ", false, "组名不能为空!"},
               {"T", false, "已有相同名字的协同组，请重新为组命名"},
               {"QUORL大厅", false, "已有相同名字的协同组，请重新为组命名"},
               {" T ", true, nullptr}};
  for (const auto& c : cases) {
    // The number of questions asked so far, so that an accepted name can be shown to raise no
    // message box.
    std::size_t asked = f.w.ui.Asked().size();
    dlg.NameEdit()->setText(c.name);
    EXPECT_EQ(dlg.TryAccept(), c.accepted) << c.name.toStdString();
    if (c.box) {
      EXPECT_EQ(f.w.ui.Asked().back(), c.box);
    } else {
      EXPECT_EQ(f.w.ui.Asked().size(), asked);
    }
  }
  // Kind is read when Result is called, so ticking broadcast after acceptance still yields kind 2;
  // collaboration was the default.
  dlg.BroadcastRadio()->setChecked(true);
  EXPECT_EQ(dlg.Result().name, " T ");
  EXPECT_EQ(dlg.Result().kind, 2);
}

TEST(RosterPanelTest, RenameBoxCommitsFromTheButtonWithIniAndFromElsewhereWithout) {
  RosterFixture f;
  QLineEdit* edit = f.panel->NameEdit();
  SpriteButton* nameButton = f.panel->Button(kCmdName);
  // Reads the name stored under the host name that PanelIdentity gives the local user.
  auto iniName = [] { return IniFile(kIdentityIni).Read(kIdentitySection, "testhost"); };

  nameButton->click();
  EXPECT_TRUE(edit->isVisibleTo(f.panel));
  // With an empty box the second click only hides it: no rename record is sent.
  nameButton->click();  // empty: just hidden
  EXPECT_FALSE(edit->isVisibleTo(f.panel));
  EXPECT_EQ(f.link.Count(MSG_RENAME), 0);

  nameButton->click();
  edit->setText("新名字");
  // Committing from the button sets the display name, stores it in the ini file and sends one
  // rename record.
  nameButton->click();
  EXPECT_FALSE(edit->isVisibleTo(f.panel));
  EXPECT_EQ(f.me.displayName, "新名字");
  EXPECT_EQ(iniName(), "新名字");
  EXPECT_EQ(f.link.Count(MSG_RENAME), 1);

  // A press in the tree commits without storing.
  nameButton->click();
  edit->setText("别名");
  // A press in the tree commits too: the name changes, a rename is sent and the own tree node
  // shows it, but the ini file keeps the name stored by the button.
  Mouse(f.panel->Tree()->viewport(), QEvent::MouseButtonPress, {100, 150}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(edit->isVisibleTo(f.panel));
  EXPECT_EQ(f.me.displayName, "别名");
  EXPECT_EQ(iniName(), "新名字");
  EXPECT_EQ(f.link.Count(MSG_RENAME), 2);
  EXPECT_EQ(f.core.roster().Tree().Get(f.NodeOfUser(10))->text, "别名");

  // An empty box and a press on the panel: hidden, nothing sent.
  nameButton->click();
  // An empty box dismissed by a press and release on the panel body sends nothing.
  Mouse(f.panel, QEvent::MouseButtonPress, {100, 320}, Qt::LeftButton, Qt::LeftButton);
  Mouse(f.panel, QEvent::MouseButtonRelease, {100, 320}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(edit->isVisibleTo(f.panel));
  EXPECT_EQ(f.link.Count(MSG_RENAME), 2);
}

TEST(RosterPanelTest, DocksFollowsFoldsAndUndocksByDragging) {
  RosterFixture f;
  f.w.window.setGeometry(100, 50, 800, 600);
  f.w.window.show();
  f.panel->show();
  // Recomputed from the window's current frame on every call, so after a window move it gives the
  // new docked position.
  auto docked = [&] { return DockedPosition(f.w.window.frameGeometry()); };
  EXPECT_TRUE(f.panel->Docked());
  EXPECT_EQ(f.panel->pos(), docked());
  // While docked the panel follows the main window.
  f.w.window.move(150, 80);
  EXPECT_EQ(f.panel->pos(), docked());

  // Folding by its buttons keeps the corner.
  f.panel->Button(kCmdCollapse)->click();
  EXPECT_EQ(f.panel->height(), kPanelCollapsedHeight);
  EXPECT_TRUE(f.panel->Button(kCmdExpand)->isVisibleTo(f.panel));
  f.panel->Button(kCmdExpand)->click();
  EXPECT_EQ(f.panel->height(), kPanelExpandedHeight);
  EXPECT_EQ(f.panel->pos(), docked());

  // Dragged far away by the title strip: undocked, no longer following.
  QPoint grip(60, 15);
  // The press is given at local grip and at the matching global point, so the drag starts on the
  // title strip.
  QPoint start = f.panel->pos() + grip;
  MouseAt(f.panel, QEvent::MouseButtonPress, grip, start, Qt::LeftButton);
  // The drag follows the global position: the panel's corner ends at the global point minus the
  // grip, (1140, 485).
  MouseAt(f.panel, QEvent::MouseMove, grip, QPoint(1200, 500), Qt::LeftButton);
  MouseAt(f.panel, QEvent::MouseButtonRelease, grip, QPoint(1200, 500), Qt::NoButton);
  EXPECT_FALSE(f.panel->Docked());
  EXPECT_EQ(f.panel->pos(), QPoint(1200, 500) - grip);
  EXPECT_EQ(f.panel->height(), kPanelExpandedHeight);
  // An undocked panel stays put when the main window moves.
  f.w.window.move(160, 90);
  EXPECT_EQ(f.panel->pos(), QPoint(1200, 500) - grip);

  // A click on the title strip of an undocked panel folds and unfolds it.
  for (int h : {kPanelCollapsedHeight, kPanelExpandedHeight}) {
    // Press and release at the same point without a move: the first round folds the panel, the
    // second unfolds it.
    QPoint g = f.panel->pos() + grip;
    MouseAt(f.panel, QEvent::MouseButtonPress, grip, g, Qt::LeftButton);
    MouseAt(f.panel, QEvent::MouseButtonRelease, grip, g, Qt::NoButton);
    EXPECT_EQ(f.panel->height(), h);
  }

  // Dropped with its corner inside the dock rectangle: snaps and folds.
  QRect dock = DockRect(f.w.window.frameGeometry());
  // The corner lands 40 px right and 10 px down from the dock rectangle's top-left, inside the
  // rectangle.
  QPoint drop = dock.topLeft() + QPoint(40, 10) + grip;
  MouseAt(f.panel, QEvent::MouseButtonPress, grip, f.panel->pos() + grip, Qt::LeftButton);
  MouseAt(f.panel, QEvent::MouseMove, grip, drop, Qt::LeftButton);
  MouseAt(f.panel, QEvent::MouseButtonRelease, grip, drop, Qt::NoButton);
  EXPECT_TRUE(f.panel->Docked());
  // Snapping into the dock also folds the panel.
  EXPECT_EQ(f.panel->height(), kPanelCollapsedHeight);
  EXPECT_EQ(f.panel->pos(), docked());

  // A press below the title strip drags nothing.
  QPoint before = f.panel->pos();
  // The panel is expanded first; the press at local y 320 lies below the title strip, so the move
  // after it must not drag.
  f.panel->SetExpanded(true);
  MouseAt(f.panel, QEvent::MouseButtonPress, {100, 320}, before + QPoint(100, 320), Qt::LeftButton);
  MouseAt(f.panel, QEvent::MouseMove, {100, 320}, QPoint(900, 900), Qt::LeftButton);
  MouseAt(f.panel, QEvent::MouseButtonRelease, {100, 320}, QPoint(900, 900), Qt::NoButton);
  EXPECT_EQ(f.panel->pos(), before);
  EXPECT_EQ(f.panel->height(), kPanelExpandedHeight);
}

TEST(RosterPanelTest, TreeClicksTickUsersAndFoldGroups) {
  RosterFixture f;
  f.Announce(30, "u30");
  RosterTreeWidget* tree = f.panel->Tree();
  f.panel->show();
  // ASSERT inside the lambda only returns from the lambda; the press and release land at the
  // centre of the row's visual rectangle.
  auto click = [&](TreeItem item, Qt::MouseButton b) {
    QRect r = tree->visualItemRect(tree->RowOf(item));
    ASSERT_TRUE(r.isValid());
    Mouse(tree->viewport(), QEvent::MouseButtonPress, r.center(), b, b);
    Mouse(tree->viewport(), QEvent::MouseButtonRelease, r.center(), b, Qt::NoButton);
  };
  // The first left click ticks 30 and shows the ticked state image; the second unticks it.
  click(f.NodeOfUser(30), Qt::LeftButton);
  EXPECT_TRUE(f.core.roster().IsSelected(30));
  EXPECT_EQ(f.core.roster().Tree().Get(f.NodeOfUser(30))->stateImage, kStateTicked);
  click(f.NodeOfUser(30), Qt::LeftButton);
  EXPECT_FALSE(f.core.roster().IsSelected(30));
  // Clicking the local user's own node ticks nobody.
  click(f.NodeOfUser(10), Qt::LeftButton);  // the own node: nothing
  EXPECT_TRUE(f.core.roster().Selection().empty());
  TreeItem lobby = f.core.roster().Tree().Lobby();
  // A click on a group row folds it; its icon is 18 px high and the row 20 px.
  click(lobby, Qt::LeftButton);
  EXPECT_FALSE(tree->RowOf(lobby)->isExpanded());
  EXPECT_EQ(tree->RowOf(lobby)->icon(0).actualSize(QSize(64, 64)).height(), 18);
  EXPECT_EQ(tree->visualItemRect(tree->RowOf(lobby)).height(), 20);
}

TEST(RosterPanelTest, InvitationPopupTimesOutAsRefusal) {
  RosterFixture f;
  f.panel->PopupWindows().SetTimings(1, 5);
  f.Announce(20, "u20");
  f.Announce(30, "u30");
  f.Group(MSG_GROUP_CREATE, 20, "T");
  // 30 is ticked before the invitation so that the timeout can be shown to clear the selection.
  f.core.roster().ClickNode(f.NodeOfUser(30));
  // An invite from 20 raises one pop-up with Agree and Disagree buttons and no Ok button.
  f.Group(MSG_GROUP_INVITE, 20, "T", 1);
  ASSERT_EQ(f.panel->PopupWindows().Count(), 1u);
  // The leader id stays 0 until the invitation is accepted.
  EXPECT_EQ(f.core.groups().leaderId(), 0u);  // set only on acceptance
  PopupNotice* pop = f.panel->PopupWindows().Window(1);
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->size(), QSize(200, 150));
  EXPECT_TRUE(pop->ButtonFor(PopupButton::Agree)->isVisibleTo(pop));
  EXPECT_TRUE(pop->ButtonFor(PopupButton::Disagree)->isVisibleTo(pop));
  EXPECT_EQ(pop->ButtonFor(PopupButton::Ok), nullptr);
  // qWaitFor keeps processing events for up to 2000 ms until sliding stops; the pop-up then rests
  // at Rest().
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pop->Sliding(); }, 2000));
  EXPECT_EQ(pop->pos(), pop->Rest());

  f.clock.Advance(30000);  // slide time plus display time not yet over
  // The short real wait lets the pop-up's timers run and read the manual clock.
  QTest::qWait(30);
  EXPECT_EQ(f.panel->PopupWindows().Count(), 1u);
  // One more second on the manual clock (31000 ms in all) ends the pop-up: it closes as a refusal,
  // so no accept is sent, the role stays Lobby and the tick on 30 is cleared.
  f.clock.Advance(1000);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.panel->PopupWindows().Count() == 0; }, 2000));
  EXPECT_EQ(f.core.popups().Count(), 0u);
  EXPECT_TRUE(f.core.roster().Selection().empty());
  EXPECT_EQ(f.core.groups().leaderId(), 0u);
  EXPECT_EQ(f.core.groups().role(), Role::Lobby);
  EXPECT_EQ(f.link.Count(MSG_GROUP_INVITE_ACCEPT), 0);
}

TEST(RosterPanelTest, PopupsStackAndAgreeJoinsTheGroup) {
  RosterFixture f;
  // A fixed 1024 x 768 work area makes the pop-up places independent of the real screen.
  f.panel->PopupWindows().SetWorkArea([] { return QRect(0, 0, 1024, 768); });
  f.Announce(20, "u20");
  f.Announce(21, "u21");
  f.Group(MSG_GROUP_CREATE, 20, "T");
  f.Group(MSG_GROUP_CREATE, 21, "U");
  // The invite for "U" arrives first, then the one for "T"; the Agree click on Window(2) below
  // joins "T", the second invite to arrive.
  f.Group(MSG_GROUP_INVITE, 21, "U", 2);
  f.Group(MSG_GROUP_INVITE, 20, "T", 1);
  PopupStack& stack = f.panel->PopupWindows();
  ASSERT_EQ(stack.Count(), 2u);
  // Each pop-up's rest rectangle is its 200 x 150 size placed at Rest(); the two must not overlap
  // and must lie inside the work area.
  QRect a(stack.Window(1)->Rest(), QSize(200, 150)), b(stack.Window(2)->Rest(), QSize(200, 150));
  EXPECT_FALSE(a.intersects(b));
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(a));
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(b));

  // Agreeing joins "T" as member, sends one accept, closes that pop-up and shows the leave button.
  stack.Window(2)->ButtonFor(PopupButton::Agree)->click();
  EXPECT_EQ(f.core.roster().LocalGroup(), "T");
  EXPECT_EQ(f.core.groups().role(), Role::Member);
  EXPECT_EQ(f.link.Count(MSG_GROUP_INVITE_ACCEPT), 1);
  EXPECT_EQ(stack.Count(), 1u);
  EXPECT_TRUE(f.panel->Button(kCmdLeave)->isVisibleTo(f.panel));
  // A new pop-up takes the freed lowest place.
  f.core.popups().Show({"notice", "", PopupKind::Info, 30, 0});
  // With two places 0 and 1, the new pop-up 3 takes the place pop-up 1 does not hold; if pop-up 1
  // sits at place 1, pop-up 3 gets place 0.
  EXPECT_EQ(stack.SlotOf(3), 1 - stack.SlotOf(1));
}

TEST(RosterPanelTest, RefreshUnticksEveryoneAndPingsAgainVoiceButtonFlipsItsFace) {
  RosterFixture f;
  Arrange(f, Scene::Member);
  f.core.roster().ClickNode(f.NodeOfUser(30));
  // The ping count so far; one refresh must add exactly one discovery.
  int pings = f.link.pings;
  f.panel->Button(kCmdRefreshUsers)->click();
  EXPECT_EQ(f.link.pings, pings + 1);
  EXPECT_TRUE(f.core.roster().Selection().empty());
  EXPECT_EQ(f.core.roster().Tree().Get(f.NodeOfUser(30))->stateImage, kStateUnticked);

  std::vector<bool> toggled;
  // Each toggle request is recorded with the state the button asks for.
  f.panel->SetVoiceToggle([&](bool open) { toggled.push_back(open); });
  EXPECT_EQ(f.panel->Button(kCmdVoice)->text(), "语音已开");  // entering a group opens voice
  // The voice starts open, so the first click asks to close (false) and the second to open (true),
  // and the face is back to its starting text.
  f.panel->Button(kCmdVoice)->click();
  f.panel->Button(kCmdVoice)->click();
  EXPECT_EQ(toggled, (std::vector<bool>{false, true}));
  EXPECT_EQ(f.panel->Button(kCmdVoice)->text(), "语音已开");
}

TEST(RosterPanelTest, NoticeAreaShowsTheNewestFiveNewestFirst) {
  RosterFixture f;
  // Seven notices are added; only the newest five remain, newest first, each followed by a
  // newline.
  for (int i = 0; i < 7; ++i) f.core.roster().AddNotice("n" + std::to_string(i));
  EXPECT_EQ(f.w.window.StatusText(), "n6\nn5\nn4\nn3\nn2\n");
}


TEST(RosterPanelTest, SpeakingMarkShowsOnTheMembersRowAndSurvivesRebuilds) {
  RosterFixture f;
  Arrange(f, Scene::Member);
  RosterTreeWidget* tree = f.panel->Tree();
  auto row = [&](uint32_t id) { return tree->RowOf(f.NodeOfUser(id)); };
  // The mark is set by user id, not on a row, so it is applied again to the new row after Rebuild.
  tree->SetSpeaking(30, true);
  EXPECT_TRUE(tree->IsMarkedSpeaking(row(30)));
  EXPECT_FALSE(tree->IsMarkedSpeaking(row(10)));
  tree->Rebuild();  // any roster change rebuilds the rows
  EXPECT_TRUE(tree->IsMarkedSpeaking(row(30)));
  EXPECT_EQ(row(30)->toolTip(0), "正在说话");
  // Clearing is also by id: the row is unmarked now and stays unmarked after the next rebuild.
  tree->SetSpeaking(30, false);
  EXPECT_FALSE(tree->IsMarkedSpeaking(row(30)));
  tree->Rebuild();
  EXPECT_FALSE(tree->IsMarkedSpeaking(row(30)));
}

TEST(RosterPanelTest, VoiceButtonSwitchesTheVoiceServiceAndBroadcasts) {
  RosterFixture f;
  // The engine's send function discards its data, so no audio goes anywhere.
  VoiceEngine engine(10, [](const std::string&, int, std::vector<uint8_t>, bool) {});  // no device
  VoiceService voice(f.core.lobby(), f.core.session(), engine);
  // The toggle is wired before Arrange, so entering "T" opens the voice service and it starts
  // unmuted.
  f.panel->SetVoiceToggle([&](bool open) { voice.SetVoiceOpen(open); });
  Arrange(f, Scene::Member);
  EXPECT_FALSE(voice.Muted());
  f.panel->Button(kCmdVoice)->click();
  EXPECT_TRUE(voice.Muted());
  // Closing mutes the service and broadcasts one MSG_VOICE_OFF; opening again sends one
  // MSG_VOICE_ON, the last record sent.
  EXPECT_EQ(f.link.Count(MSG_VOICE_OFF), 1);
  f.panel->Button(kCmdVoice)->click();
  EXPECT_FALSE(voice.Muted());
  EXPECT_EQ(f.link.Count(MSG_VOICE_ON), 1);
  EXPECT_EQ(f.link.codes.back(), MSG_VOICE_ON);
}

}  // namespace
}  // namespace quorlux::test
