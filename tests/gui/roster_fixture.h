#pragma once
// A main window with the roster panel on a RunningCopy whose network is a
// recording fake: records arrive as the receive loop would hand them over,
// sent records are kept, and time runs on a manual clock.

#include "gui_test_support.h"

#include "app/identity.h"
#include "base/ini_file.h"
#include "base/text_codec.h"
#include "lobby/gui/group_menu.h"
#include "lobby/gui/new_group_dialog.h"
#include "lobby/gui/panel_geometry.h"
#include "lobby/gui/roster_panel.h"
#include "app/running_copy.h"
#include "session/sender_binding.h"
#include "ui/sprite_button.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace quorlux::test {

class RecordingLink : public PeerLink {
 public:
  bool SendRecord(std::span<const uint8_t> record, const std::string&, int, bool) override {
    codes.push_back(ReadHeader(record.data()).type);
    return true;
  }
  bool ConnectPeer(const std::string&, int) override { return true; }
  void ClosePeer(const std::string&, int) override {}
  void DiscoverPeers() override { ++pings; }
  int Count(uint16_t code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
  std::vector<uint16_t> codes;
  int pings = 0;
};

inline LocalIdentity PanelIdentity() {
  LocalIdentity me;
  me.userId = 10;
  me.displayName = "王老师";
  me.ipText = "10.0.0.10";
  me.hostName = "testhost";
  me.record = MakeUserRecord(10, me.displayName, "02-00-00-00-00-0a", me.ipText);
  return me;
}

struct RosterFixture {
  RosterFixture() : me(PanelIdentity()), core(me, link, w.ui, w.ui, clock, [] { return true; }) {
    panel = new RosterPanel(core.lobby(), &w.window);
    w.ui.AttachMainWindow(&w.window);
    w.ui.AttachRosterPanel(panel);
    core.Start();
    Announce(10, "王老师");
  }

  template <class R>
  void Receive(const R& r) {
    NetEvent e;
    e.kind = NetEvent::Kind::Record;
    // Over the connection of the user the record names as its sender (the
    // loopback for the local user), as the network would hand it over.
    std::vector<uint32_t> claimed = ClaimedSenders(reinterpret_cast<const uint8_t*>(&r), sizeof r);
    uint32_t sender = claimed.empty() ? 0 : claimed.front();
    e.ip = sender == me.userId ? me.ipText : "10.0.1." + std::to_string(sender);
    e.port = kPeerPort;
    const auto* p = reinterpret_cast<const uint8_t*>(&r);
    e.data.assign(p, p + sizeof r);
    e.data.push_back(0);  // the transport's extra byte
    core.OnNetEvent(e);
  }
  void Announce(uint32_t id, const std::string& name) {
    auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, id);
    r.user = MakeUserRecord(id, name, "02-00-00-00-00-01", "10.0.1." + std::to_string(id));
    Receive(r);
  }
  void Group(MsgCode code, uint32_t sender, const std::string& name, uint16_t argB = 0) {
    auto r = MakeRecord<GroupRecord>(code, sender);
    SetField(r.groupName, name);
    r.h.argB = argB;
    Receive(r);
  }
  // `leader` admits `member` into `group` (the local user: after asking).
  void AdmitLocal(uint32_t leader, const std::string& group) { Admit(leader, me.userId, group); }
  void Admit(uint32_t leader, uint32_t member, const std::string& group) {
    if (member == me.userId) core.groups().AskToJoin(core.roster().Tree().FindTop(group));
    auto r = MakeRecord<GroupRecord>(MSG_GROUP_JOIN_ACCEPT, member);
    r.h.argA = leader;
    r.h.argB = 1;
    SetField(r.groupName, group);
    Receive(r);
  }
  // Creates a group through the panel's button, typing `name` into the
  // "新建组" dialog (whatever `prepare` does first, e.g. checking a kind).
  void CreateThroughDialog(const QString& name, bool broadcast = false) {
    QTimer::singleShot(0, [name, broadcast] {
      auto* dlg = qobject_cast<NewGroupDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dlg, nullptr);
      dlg->NameEdit()->setText(name);
      if (broadcast) dlg->BroadcastRadio()->setChecked(true);
      dlg->TryAccept();
    });
    panel->OnCommand(kCmdCreateDissolve);
  }
  TreeItem NodeOfUser(uint32_t id) { return core.roster().FindFriend(id)->item; }
  TreeItem Top(const std::string& name) { return core.roster().Tree().FindTop(name); }

  WindowFixture w;
  LocalIdentity me;
  RecordingLink link;
  ManualClock clock;
  RunningCopy core;
  RosterPanel* panel = nullptr;  // owned by the main window
};

// A mouse event with explicit local and global positions.
inline void MouseAt(QWidget* w, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons held) {
  Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(local), QPointF(global), b, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

}  // namespace quorlux::test
