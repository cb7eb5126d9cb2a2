/*
 * Tests the lobby roster as driven through RunningCopy. Network events go in through OnNetEvent,
 * FakeLink collects the records the core sends, and notices and popups land in FakeUi. The fixture
 * first lets the local user announce himself over the loopback, so every test starts with his own
 * entry in the lobby. Helpers turn record structs into the raw bytes a peer would send.
 */
#include "tests/unit/fakes.h"

#include "base/text_codec.h"
#include "app/running_copy.h"
#include "lobby/roster.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Wraps record bytes as an arriving Record event from the peer port. fromCentral marks the central
// endpoint, the only sender allowed to push notices.
NetEvent RecordEvent(const std::vector<uint8_t>& bytes, const std::string& ip, bool central = false) {
  NetEvent e;
  e.kind = NetEvent::Kind::Record;
  e.ip = ip;
  e.port = kPeerPort;
  e.fromCentral = central;
  e.data = bytes;
  e.data.push_back(0);  // the transport's extra byte
  return e;
}

// Copies the object's raw memory, padding included, so R must be a trivially copyable record
// struct.
template <class R>
std::vector<uint8_t> Bytes(const R& r) {
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  return {p, p + sizeof r};
}

AnnounceRecord Announce(uint32_t id, const std::string& name, const std::string& ip,
                        const std::string& group = kLobbyName, bool reply = false) {
  // Setting reply picks MSG_ANNOUNCE_REPLY, which the core does not answer.
  auto r = MakeRecord<AnnounceRecord>(reply ? MSG_ANNOUNCE_REPLY : MSG_ANNOUNCE, id);
  r.user = MakeUserRecord(id, name, "02-00-00-00-00-02", ip);
  SetField(r.user.groupName, group);
  return r;
}

// A core whose local user "me" (id 10, 10.0.0.10) has seen his own pong.
class CoreTest : public ::testing::Test {
 protected:
  // A pong from our own address makes the core connect and announce to itself. That announcement
  // is fed back as if it came from the network, which creates the local entry. The reply it
  // triggers is then discarded.
  CoreTest() : me(TestIdentity(10, "me", "10.0.0.10")), core(me, link, ui, ui, clock, [] { return true; }) {
    core.Start();
    Deliver({NetEvent::Kind::Pong, "10.0.0.10", kPeerPort, false, {}});
    // The announcement went to ourselves; the loopback brings it back.
    auto sent = link.Take();
    EXPECT_EQ(sent.size(), 1u);
    Deliver(RecordEvent(sent.at(0).bytes, "10.0.0.10"));
    link.Take();  // the reply to ourselves
  }
  void Deliver(const NetEvent& e) { core.OnNetEvent(e); }
  template <class R>
  void From(const std::string& ip, const R& r) { Deliver(RecordEvent(Bytes(r), ip)); }
  std::vector<std::string> GroupNames() {
    std::vector<std::string> out;
    // Collects the text of the top-level nodes, in tree order.
    for (TreeItem t : core.roster().Tree().Tops()) out.push_back(core.roster().Tree().Get(t)->text);
    return out;
  }

  LocalIdentity me;
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy core;
};

}  // namespace

TEST_F(CoreTest, OwnPongAnnouncesThroughTheLoopbackAndLobbyLists) {
  Roster& r = core.roster();
  ASSERT_EQ(r.Store().size(), 1u);
  EXPECT_EQ(r.LocalEntry()->name, "me");
  EXPECT_EQ(ui.notices, std::vector<std::string>{"me 上线了！"});
  const TreeNode* own = r.Tree().Get(r.LocalEntry()->item);
  EXPECT_EQ(own->stateImage, kStateNone);
  EXPECT_EQ(own->parent, r.Tree().Lobby());
  // One ping comes from Start, and one connect goes to our own pong address on port 55666.
  EXPECT_EQ(link.pings, 1);
  EXPECT_EQ(link.connects, std::vector<std::string>{"10.0.0.10:55666"});
}

TEST_F(CoreTest, AnnouncementInsertsRepliesOnceAndPlacesGroupMembers) {
  std::vector<uint32_t> slots;
  core.roster().Hooks().addDrawerSlot = [&](uint32_t id) { slots.push_back(id); };
  From("10.0.0.20", Announce(20, "bob", "10.0.0.20"));
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code(), MSG_ANNOUNCE_REPLY);
  EXPECT_EQ(sent[0].header().argB, 65535);
  EXPECT_EQ(sent[0].ip, "10.0.0.20");
  EXPECT_EQ(sent[0].as<AnnounceRecord>().user.userId, 10u);
  EXPECT_EQ(ui.notices.front(), "bob 上线了！");

  // Known already: no notice, but an answer (his copy may have been
  // restarted and needs it to list us). Replies never answer.
  From("10.0.0.20", Announce(20, "bob", "10.0.0.20"));
  // Carol's record is a reply, so only Bob's second announcement is answered.
  From("10.0.0.30", Announce(30, "carol", "10.0.0.30", "G", true));
  sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code(), MSG_ANNOUNCE_REPLY);
  EXPECT_EQ(sent[0].ip, "10.0.0.20");
  EXPECT_EQ(ui.notices.front(), "bob 上线了！");

  // A reply from a user already in group "G" creates the node and puts him there.
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"QUORL大厅", "G"}));
  EXPECT_EQ(core.roster().FindFriend(30)->group, "G");
  // addDrawerSlot runs once for each newly listed user, in arrival order.
  EXPECT_EQ(slots, (std::vector<uint32_t>{20, 30}));
}

TEST_F(CoreTest, LogoutLostAndRename) {
  std::vector<std::string> voiceClosed;
  core.roster().Hooks().closeVoice = [&](const std::string& ip, int) { voiceClosed.push_back(ip); };
  From("10.0.0.20", Announce(20, "bob", "10.0.0.20"));
  From("10.0.0.30", Announce(30, "carol", "10.0.0.30"));
  // This id is above the signed 32-bit range, and the rename notice later prints it as -16, the
  // value of 0xFFFFFFF0 read as signed.
  From("10.0.0.40", Announce(0xFFFFFFF0u, "dave", "10.0.0.40"));
  link.Take();

  From("10.0.0.20", MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 20));
  EXPECT_EQ(ui.notices.front(), "bob 退出了QUORL");
  EXPECT_EQ(core.roster().FindFriend(20), nullptr);
  // A logout also closes the peer's connection on the peer port.
  EXPECT_EQ(link.closed, std::vector<std::string>{"10.0.0.20:55666"});

  std::size_t noticesBefore = ui.notices.size();
  Deliver({NetEvent::Kind::Lost, "10.0.0.30", kPeerPort, false, {}});
  EXPECT_EQ(core.roster().FindFriend(30), nullptr);
  EXPECT_EQ(ui.notices.size(), noticesBefore) << "a lost connection shows no notice";
  // closeVoice runs for both departures, the logout and the lost connection.
  EXPECT_EQ(voiceClosed, (std::vector<std::string>{"10.0.0.20", "10.0.0.30"}));

  auto rename = MakeRecord<RenameRecord>(MSG_RENAME, 0xFFFFFFF0u);
  SetField(rename.newName, "大卫");
  From("10.0.0.40", rename);
  EXPECT_EQ(ui.notices.front(), "用户 -16 变更用户名为 大卫");
  const FriendNode* d = core.roster().FindFriend(0xFFFFFFF0u);
  EXPECT_EQ(d->name, "大卫");
  EXPECT_EQ(core.roster().Tree().Get(d->item)->text, "大卫");

  // Unknown senders change nothing.
  std::size_t storeBefore = core.roster().Store().size();
  // Id 50 never announced itself, so its logout and rename are ignored.
  From("10.0.0.50", MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 50));
  rename.h.senderId = 50;
  From("10.0.0.50", rename);
  EXPECT_EQ(core.roster().Store().size(), storeBefore);
  EXPECT_EQ(ui.notices.front(), "用户 -16 变更用户名为 大卫");
}

TEST_F(CoreTest, NoticeListKeepsTheFiveNewest) {
  Roster& r = core.roster();
  // Notices go newest first and only five are kept: after n1 to n7, n1 and n2 are gone.
  for (int i = 1; i <= 7; ++i) r.AddNotice("n" + std::to_string(i));
  EXPECT_EQ(ui.notices, (std::vector<std::string>{"n7", "n6", "n5", "n4", "n3"}));
}

TEST_F(CoreTest, ClicksTickUntickAndRefreshClearsTheSelection) {
  From("10.0.0.20", Announce(20, "bob", "10.0.0.20"));
  Roster& r = core.roster();
  TreeItem bob = r.FindFriend(20)->item;
  TreeItem own = r.LocalEntry()->item;
  // Clicking one's own entry never selects it, while a peer's entry toggles between ticked and
  // unticked.
  r.ClickNode(own);
  EXPECT_TRUE(r.Selection().empty());
  r.ClickNode(bob);
  ASSERT_EQ(r.Selection().size(), 1u);
  EXPECT_EQ(r.Tree().Get(bob)->stateImage, kStateTicked);
  r.ClickNode(bob);
  EXPECT_TRUE(r.Selection().empty());
  EXPECT_EQ(r.Tree().Get(bob)->stateImage, kStateUnticked);

  // A top-level node toggles between expanded and collapsed.
  TreeItem lobby = r.Tree().Lobby();
  r.ClickNode(lobby);
  EXPECT_EQ(r.Tree().Get(lobby)->stateImage, kStateCollapsed);
  r.ClickNode(lobby);
  EXPECT_EQ(r.Tree().Get(lobby)->stateImage, kStateExpanded);

  // Right click on a lobby user ticks him; on oneself no menu opens.
  EXPECT_FALSE(r.RightClickNode(own));
  EXPECT_TRUE(r.RightClickNode(bob));
  EXPECT_EQ(r.Selection().size(), 1u);

  // RefreshUsers clears the selection and drops group nodes that have no members. It also pings
  // again, which makes two pings counting the one from Start.
  r.InsertGroupNode("empty");
  r.RefreshUsers();
  EXPECT_TRUE(r.Selection().empty());
  EXPECT_EQ(r.Tree().Get(bob)->stateImage, kStateUnticked);
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"QUORL大厅"}) << "empty groups go";
  EXPECT_EQ(link.pings, 2);
}

TEST_F(CoreTest, RenameSelfBroadcastsAndKeepsTwentyCharacters) {
  // RenameSelf writes Logininfo/chat_rec.INI relative to the current directory, so the test runs
  // it inside a per-process temp directory and then restores the old one.
  auto dir = std::filesystem::temp_directory_path() / ("quorlux-rename-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // Twenty-two characters go in and twenty are kept. The broadcast, the local entry and me.record
  // all hold the shortened name.
  core.roster().RenameSelf("一二三四五六七八九十一二三四五六七八九十多余", true);
  std::filesystem::current_path(old);
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].toAll);
  auto r = sent[0].as<RenameRecord>();
  EXPECT_EQ(r.senderId, 10u);
  std::string twenty = "一二三四五六七八九十一二三四五六七八九十";
  EXPECT_EQ(FieldUtf8(r.newName), twenty);
  EXPECT_EQ(core.roster().LocalEntry()->name, twenty);
  EXPECT_EQ(FieldUtf8(me.record.displayName), twenty);
  EXPECT_TRUE(std::filesystem::exists(dir / "Logininfo/chat_rec.INI"));
  std::filesystem::remove_all(dir);
}

TEST_F(CoreTest, CentralNoticesOnlyFromTheCentralEndpoint) {
  // Builds a record: a zeroed 32-byte header with the code little-endian in bytes 0 and 1 and n
  // copied into bytes 16 to 19, followed by the body.
  auto text = [](uint16_t code, const std::string& body, uint32_t n = 0) {
    std::vector<uint8_t> d(32, 0);
    d[0] = code & 0xFF;
    d[1] = code >> 8;
    std::memcpy(&d[16], &n, 4);
    d.insert(d.end(), body.begin(), body.end());
    return d;
  };
  // Code 141 from a sender that is not central shows nothing.
  Deliver(RecordEvent(text(141, std::string("hello") + '\0'), "10.0.0.99"));
  EXPECT_TRUE(ui.popups.empty()) << "a peer cannot push notices";

  Deliver(RecordEvent(text(141, std::string("hello") + '\0'), "10.0.0.99", true));
  std::string body = "see";  // n = 4: three bytes of text, then the link
  body += '\0';
  body += "http://x/";
  body += '\0';
  // With n = 4, the first four body bytes ("see" and its terminator) are the popup text, and the
  // rest is the link.
  Deliver(RecordEvent(text(142, body, 4), "10.0.0.99", true));
  Deliver(RecordEvent(text(142, "abc", 0xFFFF), "10.0.0.99", true));  // n beyond the record
  // Only two popups appear, because the record whose n runs past its end was dropped.
  ASSERT_EQ(ui.popups.size(), 2u);
  auto it = ui.popups.begin();
  EXPECT_EQ(it->second.kind, PopupKind::Info);
  EXPECT_EQ(it->second.text, "hello");
  // Central info notices stay for 30 seconds.
  EXPECT_EQ(it->second.seconds, 30);
  ++it;
  EXPECT_EQ(it->second.kind, PopupKind::Link);
  EXPECT_EQ(it->second.text, "see");
  EXPECT_EQ(it->second.argText, "http://x/");
  // Pressing View on a link popup opens its URL through the UI.
  EXPECT_TRUE(core.popups().Answer(it->first, PopupButton::View));
  EXPECT_EQ(ui.opened, std::vector<std::string>{"http://x/"});
}

TEST_F(CoreTest, ConnectionsAreAnnouncedToAndShortRecordsDropped) {
  // A connection that comes up is announced to; a failed connect attempt
  // at a pong is a notice.
  Deliver({NetEvent::Kind::Connected, "10.0.0.20", kPeerPort, false, {}});
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code(), MSG_ANNOUNCE);
  EXPECT_EQ(sent[0].ip, "10.0.0.20");
  // With connects made to fail, a pong leads to the failure notice instead of a connection.
  link.connectResult = false;
  Deliver({NetEvent::Kind::Pong, "10.0.0.21", kPeerPort, false, {}});
  EXPECT_EQ(ui.notices.front(), "连接 IP地址为 10.0.0.21 的用户时失败!");
  // A truncated announcement is ignored.
  auto a = Bytes(Announce(22, "dan", "10.0.0.22"));
  // Cut to 200 bytes, the announcement is shorter than its record and is dropped.
  a.resize(200);
  Deliver(RecordEvent(a, "10.0.0.22"));
  EXPECT_EQ(core.roster().FindFriend(22), nullptr);
}

namespace quorlux::test {
namespace {

TEST(RosterIdentity, ARefusalIsToldOnceWhileTheSameCopyTriesAgain) {
  LocalIdentity me = TestIdentity(10, "me", "10.0.0.10");
  FakeLink link;
  FakeUi ui;
  // A bare Roster, without the running core, is enough for the refusal notices.
  Roster roster(me, link, ui);
  roster.OnIdentityRefused(20, "10.0.0.66", IdentityRefusal::WrongKey);
  roster.OnIdentityRefused(20, "10.0.0.66", IdentityRefusal::WrongKey);
  // The same id, address and reason twice yield one notice.
  ASSERT_EQ(ui.notices.size(), 1u);
  EXPECT_EQ(ui.notices[0], "来自 10.0.0.66 的连接自称用户 20，但密钥与记住的不符，已拒绝");
  roster.OnIdentityRefused(20, "10.0.0.67", IdentityRefusal::NoProof);
  ASSERT_EQ(ui.notices.size(), 2u);
  // A new address and reason give a second notice, shown first because notices are newest first.
  EXPECT_EQ(ui.notices[0], "来自 10.0.0.67 的连接自称用户 20，但未证明身份，已拒绝");
  // Refusals keeps one entry per id, holding the latest address.
  ASSERT_EQ(roster.Refusals().size(), 1u) << "one entry per user id";
  EXPECT_EQ(roster.Refusals().front().ip, "10.0.0.67");
}

}  // namespace
}  // namespace quorlux::test
