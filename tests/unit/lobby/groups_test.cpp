/*
 * Exercises the group layer of a RunningCopy: first the pure rules for panel buttons, context menu
 * and sending, then whole flows of creating, inviting, joining, kicking, dissolving and choosing a
 * new leader, driven by records fed in as NetEvents. Event makes each record arrive from the
 * address of the user it claims as sender, so the copy's sender checks see the connection they
 * expect. GroupsTest starts the copy, announces the local user and offers helpers to announce
 * others, build remote groups and tick roster entries. Results are read through the roster's tree
 * and friend store, the fake UI's boxes, notices and popups, and link.Take, which drains what was
 * sent.
 */
#include "tests/unit/fakes.h"

#include "base/text_codec.h"
#include "lobby/group_rules.h"
#include "app/running_copy.h"
#include "session/sender_binding.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// A record as the network delivers it: over the connection of the user it
// names as its sender (the loopback for the local user).
template <class R>
NetEvent Event(const R& r, uint32_t localId) {
  NetEvent e;
  e.kind = NetEvent::Kind::Record;
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  e.data.assign(p, p + sizeof r);
  e.data.push_back(0);
  // ClaimedSenders reads the ids the bytes name as sender; the first picks the address, and a
  // record naming none is treated as coming from id 0.
  std::vector<uint32_t> claimed = ClaimedSenders(e.data.data(), e.data.size());
  uint32_t sender = claimed.empty() ? 0 : claimed.front();
  e.ip = sender == localId ? "10.0.0.10" : "10.0.1." + std::to_string(sender % 250);
  e.port = kPeerPort;
  return e;
}

// argB carries the group kind in invitations and admissions: 1 or 2 in these tests, and an
// invitation with 7 is ignored.
GroupRecord Group(MsgCode code, uint32_t sender, const std::string& name, uint16_t argB = 0) {
  auto r = MakeRecord<GroupRecord>(code, sender);
  SetField(r.groupName, name);
  r.h.argB = argB;
  return r;
}

// The header names who sends and memberId who is kicked or leaves; a leave counts only when both
// name the same user.
MemberRecord Member(MsgCode code, uint32_t sender, uint32_t member) {
  auto r = MakeRecord<MemberRecord>(code, sender);
  r.memberId = member;
  return r;
}

// The local user (id 10) knows users with the given ids, all in the lobby.
class GroupsTest : public ::testing::Test {
 protected:
  // Local id defaults to 10; the election fixtures pass 200 and 5, while the identity's address
  // stays 10.0.0.10.
  explicit GroupsTest(uint32_t localId = 10)
      : me(TestIdentity(localId, "me", "10.0.0.10")), core(me, link, ui, ui, clock, [] { return true; }) {
    core.Start();
    Announce(localId, "me");
  }
  void Announce(uint32_t id, const std::string& name) {
    // Each announced user gets the address Event will use for his records, so his later records
    // arrive over his own connection.
    auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, id);
    r.user = MakeUserRecord(id, name, "02-00-00-00-00-01", "10.0.1." + std::to_string(id % 250));
    core.OnNetEvent(Event(r, me.userId));
  }
  template <class R>
  void Receive(const R& r) { core.OnNetEvent(Event(r, me.userId)); }
  std::string GroupOf(uint32_t id) {
    const FriendNode* f = core.roster().FindFriend(id);
    return f ? f->group : "?";
  }
  // Top-level texts in tree order: the lobby first, then groups as they appeared.
  std::vector<std::string> Tops() {
    std::vector<std::string> out;
    for (TreeItem t : core.roster().Tree().Tops()) out.push_back(core.roster().Tree().Get(t)->text);
    return out;
  }
  // The leader's admission of `member` into `group` (184).
  static GroupRecord Admission(uint32_t leader, uint32_t member, const std::string& group, uint16_t kind = 1) {
    // The header sender is the admitted member and argA the leader, the same layout the leader's
    // copy sends when it admits someone.
    auto r = Group(MSG_GROUP_JOIN_ACCEPT, member, group, kind);
    r.h.argA = leader;
    return r;
  }
  // Remote user `leader` creates `group` and admits `members` (as seen here).
  void RemoteGroup(uint32_t leader, const std::string& group, std::vector<uint32_t> members) {
    // A creation from an unannounced sender is ignored, so the leader must be announced before
    // this call has any effect.
    Receive(Group(MSG_GROUP_CREATE, leader, group));
    for (uint32_t m : members) Receive(Admission(leader, m, group));
  }
  void CreateLocal(const std::string& name, int kind = 1) {
    // Create takes name and kind from the queued dialog; kind 2 gives a broadcast group.
    ui.dialogs.push_back({name, kind});
    core.groups().Create();
  }
  // Clicking a friend's node puts him in the roster selection that Invite reads.
  void Tick(uint32_t id) { core.roster().ClickNode(core.roster().FindFriend(id)->item); }

  LocalIdentity me;
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy core;
};

}  // namespace

TEST(GroupRules, PanelButtonsByRole) {
  PanelButtons lobby{.createDissolve = true, .join = true};
  PanelButtons leader{.createDissolve = true, .dissolveFace = true, .invite = true, .kick = true, .voice = true};
  PanelButtons member{.leave = true, .voice = true};
  EXPECT_EQ(PanelButtonsFor(Role::Lobby), lobby);
  EXPECT_EQ(PanelButtonsFor(Role::Leader), leader);
  EXPECT_EQ(PanelButtonsFor(Role::Member), member);
}

TEST(GroupRules, ContextMenuEnableTable) {
  const std::string L = kLobbyName;
  struct Case {
    const char* what;
    MenuNode node;
    MenuItems expected;
  } cases[] = {
      {"lobby node, in lobby", {true, true, L, L, false}, {.create = true}},
      {"lobby node, leader", {true, true, L, "G", true}, {}},
      {"own group node, leader", {true, false, "G", "G", true}, {.dissolve = true}},
      {"own group node, member", {true, false, "G", "G", false}, {.leave = true}},
      {"other group, in lobby", {true, false, "H", L, false}, {.join = true}},
      {"other group, member elsewhere", {true, false, "H", "G", false}, {}},
      {"lobby user, leader", {false, false, L, "G", true}, {.invite = true}},
      {"lobby user, in lobby", {false, false, L, L, false}, {}},
      {"own member, leader", {false, false, "G", "G", true}, {.kick = true}},
      {"own member, member", {false, false, "G", "G", false}, {}},
      {"other group's member, leader", {false, false, "H", "G", true}, {}},
  };
  // Each row gives a node and where the local user stands: the own group's node offers dissolve to
  // its leader and leave to a member, and another group is joinable only from the lobby.
  for (const Case& c : cases) EXPECT_EQ(ContextMenuFor(c.node), c.expected) << c.what;
}

TEST(GroupRules, WhoMaySend) {
  using enum Traffic;
  // The lobby may chat but not draw; in a broadcast group a member may neither draw nor chat,
  // while its leader may draw.
  EXPECT_FALSE(MaySend(Role::Lobby, GroupKind::Collaboration, Drawing));
  EXPECT_TRUE(MaySend(Role::Lobby, GroupKind::Collaboration, Chat));
  EXPECT_TRUE(MaySend(Role::Member, GroupKind::Collaboration, Drawing));
  EXPECT_TRUE(MaySend(Role::Leader, GroupKind::Broadcast, Drawing));
  EXPECT_FALSE(MaySend(Role::Member, GroupKind::Broadcast, Drawing));
  EXPECT_FALSE(MaySend(Role::Member, GroupKind::Broadcast, Chat));
}

TEST_F(GroupsTest, CreateChecksTheNameThenBroadcastsAndLeads) {
  RemoteGroup(20, "H", {});  // unknown sender: nothing
  EXPECT_EQ(Tops(), std::vector<std::string>{kLobbyName});
  Announce(20, "bob");
  RemoteGroup(20, "H", {});
  link.Take();
  // Dialogs are taken in order: a blank name, the remote group's name H and the lobby's own name
  // are each refused with a box, then G of kind 2 succeeds.
  ui.dialogs = {{"  ", 1}, {"H", 1}, {"QUORL大厅", 1}, {"G", 2}};
  core.groups().Create();
  // The first dialog is preset to a name built from the local user's name.
  EXPECT_EQ(ui.presets.front(), "me的组");
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{"组名不能为空!", "已有相同名字的协同组，请重新为组命名",
                                                "已有相同名字的协同组，请重新为组命名"}));
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code(), MSG_GROUP_CREATE);
  // Only the creation is sent, to everyone, and the creator becomes leader of a broadcast group
  // with voice open.
  EXPECT_TRUE(sent[0].toAll);
  EXPECT_EQ(FieldUtf8(sent[0].as<GroupRecord>().groupName), "G");
  EXPECT_EQ(core.groups().role(), Role::Leader);
  EXPECT_EQ(core.groups().kind(), GroupKind::Broadcast);
  EXPECT_TRUE(core.groups().voiceOpen());
  EXPECT_EQ(GroupOf(10), "G");
  EXPECT_EQ(FieldUtf8(me.record.groupName), "G");
  // The new group's node follows H, which appeared first.
  EXPECT_EQ(Tops(), (std::vector<std::string>{kLobbyName, "H", "G"}));
  EXPECT_TRUE(core.groups().MaySend(Traffic::Drawing));
}

TEST_F(GroupsTest, InviteSkipsOtherGroupsAndNamesEveryone) {
  for (uint32_t id : {20, 30, 40}) Announce(id, "u" + std::to_string(id));
  RemoteGroup(40, "H", {});
  CreateLocal("G");
  core.groups().Invite();
  EXPECT_EQ(ui.boxes.back(), "您还没选择任何好友，请选择好友后进行邀请！");
  // 40 leads H, so although ticked he gets no invitation, yet the waiting notice still names all
  // three.
  for (uint32_t id : {20, 30, 40}) Tick(id);
  link.Take();
  core.groups().Invite();
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 2u);
  for (const SentRecord& s : sent) {
    EXPECT_EQ(s.code(), MSG_GROUP_INVITE);
    // argB carries the group's kind, 1 for the collaboration group created here.
    EXPECT_EQ(s.header().argB, 1);
    EXPECT_FALSE(s.toAll);
  }
  EXPECT_EQ(sent[0].ip, "10.0.1.20");
  EXPECT_EQ(sent[1].ip, "10.0.1.30");
  EXPECT_EQ(ui.noticeText, "等待u20,u30,u40,回复协同请求...");
  // Inviting clears the selection, and the local user is recorded as leader.
  EXPECT_TRUE(core.roster().Selection().empty());
  EXPECT_EQ(core.groups().leaderId(), 10u);

  // Eleven more ticked users exceed the limit of ten named in the box, so nothing at all is sent.
  for (uint32_t id = 100; id < 111; ++id) {
    Announce(id, "x");
    Tick(id);
  }
  core.groups().Invite();
  EXPECT_EQ(ui.boxes.back(), "选中用户过多，当前组中人数上限为 10 人");
  EXPECT_TRUE(link.Take().empty());
}

TEST_F(GroupsTest, InvitationAcceptedDeclinedOrTimedOut) {
  Announce(20, "bob");
  RemoteGroup(20, "G", {});
  std::vector<std::string> voice;
  core.groups().Hooks().openVoice = [&](const std::string& ip, int) { voice.push_back(ip); };
  // Kind must be 1 or 2; the inviter must be in the group he invites to.
  Receive(Group(MSG_GROUP_INVITE, 20, "G", 7));
  Receive(Group(MSG_GROUP_INVITE, 20, "Other", 1));
  EXPECT_TRUE(ui.popups.empty());

  Receive(Group(MSG_GROUP_INVITE, 20, "G", 2));
  ASSERT_EQ(ui.popups.size(), 1u);
  EXPECT_EQ(ui.flashes, 1);
  EXPECT_EQ(ui.popups.begin()->second.text, " bob \n 邀请您加入组 G ,\n 是否接受邀请?");
  // Left alone for the display time: declined, nothing sent.
  Announce(30, "carol");
  Tick(30);
  link.Take();
  // Past the slide-in time plus thirty seconds, ticking the popups closes the invitation: nothing
  // is sent, and the selection made meanwhile is cleared too.
  clock.Advance(kPopupSlideMs + 30000);
  core.popups().Tick();
  EXPECT_TRUE(ui.popups.empty());
  EXPECT_TRUE(link.Take().empty());
  EXPECT_TRUE(core.roster().Selection().empty());
  EXPECT_EQ(core.groups().leaderId(), 0u);
  EXPECT_EQ(GroupOf(10), kLobbyName);

  Receive(Group(MSG_GROUP_INVITE, 20, "G", 2));
  int id = ui.popups.begin()->first;
  // Agreeing sends one acceptance and makes the local user a member of G under 20, in a broadcast
  // group whose members only receive drawing.
  ASSERT_TRUE(core.popups().Answer(id, PopupButton::Agree));
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code(), MSG_GROUP_INVITE_ACCEPT);
  EXPECT_EQ(GroupOf(10), "G");
  EXPECT_EQ(core.groups().role(), Role::Member);
  EXPECT_EQ(core.groups().leaderId(), 20u);
  EXPECT_EQ(core.groups().kind(), GroupKind::Broadcast);
  EXPECT_TRUE(core.groups().audioPumpEnabled());
  EXPECT_FALSE(core.groups().MaySend(Traffic::Drawing)) << "a broadcast group's member only receives";

  // Someone else's acceptance counts only on the leader's copy; the
  // leader's admission opens our voice channel to him, whether he was
  // invited or asked to join.
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 30, "G"));
  EXPECT_EQ(GroupOf(30), kLobbyName);
  EXPECT_TRUE(voice.empty());
  Receive(Admission(20, 30, "G"));
  EXPECT_EQ(GroupOf(30), "G");
  EXPECT_EQ(voice, std::vector<std::string>{"10.0.1.30"});
  EXPECT_EQ(ui.notices.front(), "carol 加入了 G 组");
}

TEST_F(GroupsTest, JoinRequestAdmissionAndFullGroup) {
  Announce(20, "bob");
  CreateLocal("G");
  Receive(Group(MSG_GROUP_JOIN_REQUEST, 20, "Other"));
  EXPECT_TRUE(ui.popups.empty()) << "only the leader of that group reacts";
  Receive(Group(MSG_GROUP_JOIN_REQUEST, 20, "G"));
  ASSERT_EQ(ui.popups.size(), 1u);
  const PopupRequest& p = ui.popups.begin()->second;
  EXPECT_EQ(p.text, "bob\n 申请加入您的Quorl组 \n 是否允许其加入？");
  // The request popup stays 20 seconds and carries the requester's id as its parameter.
  EXPECT_EQ(p.seconds, 20);
  EXPECT_EQ(p.param, 20);
  link.Take();
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  MsgHeader h = sent[0].header();
  EXPECT_EQ(h.type, MSG_GROUP_JOIN_ACCEPT);
  // The admission names the leader in argA, the admitted user as header sender and the kind in
  // argB.
  EXPECT_EQ(h.argA, 10);
  EXPECT_EQ(h.senderId, 20);
  EXPECT_EQ(h.argB, 1);
  EXPECT_EQ(ui.boxes.back(), "20");
  EXPECT_EQ(GroupOf(20), "G");
}

TEST_F(GroupsTest, AdmissionOfTheLocalUserAndAskingToJoin) {
  Announce(20, "bob");
  RemoteGroup(20, "G", {});
  for (uint32_t id = 100; id < 110; ++id) Announce(id, "m");
  TreeItem g = core.roster().Tree().FindTop("G");
  link.Take();
  // Asking to join G sends one request; asking to join the lobby node sends nothing.
  core.groups().AskToJoin(g);
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code(), MSG_GROUP_JOIN_REQUEST);
  core.groups().AskToJoin(core.roster().Tree().Lobby());
  EXPECT_TRUE(link.Take().empty());

  // Admission by someone who is not in G, or into an unknown group: nothing.
  auto accept = Group(MSG_GROUP_JOIN_ACCEPT, 10, "G", 2);
  accept.h.argA = 100;
  Receive(accept);
  auto unknown = Group(MSG_GROUP_JOIN_ACCEPT, 10, "Nowhere", 2);
  unknown.h.argA = 20;
  Receive(unknown);
  EXPECT_EQ(GroupOf(10), kLobbyName);
  EXPECT_EQ(Tops(), (std::vector<std::string>{kLobbyName, "G"}));

  // Only once argA names G's creator does the admission move the local user in, as a member of a
  // broadcast group.
  accept.h.argA = 20;
  Receive(accept);
  EXPECT_EQ(GroupOf(10), "G");
  EXPECT_EQ(core.groups().role(), Role::Member);
  EXPECT_EQ(core.groups().leaderId(), 20u);
  EXPECT_EQ(core.groups().kind(), GroupKind::Broadcast);
  EXPECT_EQ(ui.notices.front(), "me 加入了 G 组");

  // Eleven members: asking to join is refused locally.
  for (uint32_t id = 100; id < 110; ++id) Receive(Admission(20, id, "G"));
  // The ten admitted users, the leader and the local user make twelve.
  ASSERT_EQ(core.roster().MembersOf("G").size(), 12u);
  Announce(30, "carol");
  RemoteGroup(30, "H", {});
  // With no answer queued the confirmation is declined.
  core.groups().Leave();  // declined question: still a member
  EXPECT_EQ(core.groups().role(), Role::Member);
  ui.answers = {Answer::Yes};
  core.groups().Leave();
  EXPECT_EQ(GroupOf(10), kLobbyName);
  EXPECT_EQ(ui.boxes.back(), "确定要退出协同组吗？");
  link.Take();
  core.groups().AskToJoin(core.roster().Tree().FindTop("G"));
  EXPECT_EQ(ui.boxes.back(), "该组人数已达到上限，无法加入");
  EXPECT_TRUE(link.Take().empty());
}

TEST_F(GroupsTest, InconsistentAndUnknownSenderRecordsChangeNothing) {
  for (uint32_t id : {20, 30, 40}) Announce(id, "u" + std::to_string(id));
  RemoteGroup(20, "G", {30});
  RemoteGroup(40, "H", {});
  // Joins the tree tops with each friend's id and group, so any move or new group shows as a
  // difference.
  auto snapshot = [&] {
    std::vector<std::string> s = Tops();
    for (const FriendNode& f : core.roster().Store()) s.push_back(std::to_string(f.userId) + f.group);
    return s;
  };
  auto before = snapshot();
  auto notices = ui.notices;
  Receive(Member(MSG_GROUP_KICK, 40, 30));       // 30 is not in the kicker's group
  Receive(Member(MSG_GROUP_KICK, 99, 30));       // unknown kicker
  Receive(Member(MSG_GROUP_LEAVE, 20, 30));      // leaving on someone else's behalf
  Receive(Member(MSG_GROUP_LEAVE, 99, 99));      // unknown leaver
  Receive(Group(MSG_GROUP_DISSOLVE, 40, "G"));   // not a member of G
  Receive(Group(MSG_GROUP_DISSOLVE, 99, "G"));   // unknown sender
  Receive(Group(MSG_GROUP_CREATE, 30, "K"));     // already in a group
  Receive(Group(MSG_GROUP_CREATE, 99, "K"));     // unknown sender
  // A creation claiming the lobby's name is ignored even when it comes from the local user's
  // address.
  Receive(Group(MSG_GROUP_CREATE, 10, "QUORL大厅"));
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 99, "G"));
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 10, "Nowhere"));
  // Admissions into an unknown group, or naming an unknown leader, move no one.
  auto admit = Group(MSG_GROUP_JOIN_ACCEPT, 10, "Nowhere", 1);
  admit.h.argA = 20;
  Receive(admit);
  admit = Group(MSG_GROUP_JOIN_ACCEPT, 10, "G", 1);
  admit.h.argA = 99;
  Receive(admit);
  auto truncated = Event(Group(MSG_GROUP_CREATE, 10, "T"), me.userId);
  // Cut to its first 100 bytes, this creation is dropped.
  truncated.data.resize(100);
  core.OnNetEvent(truncated);
  // None of the records above changed the tree, any group, the notices or the popups, and the
  // local user stayed in the lobby.
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(ui.notices, notices);
  EXPECT_TRUE(ui.popups.empty());
  EXPECT_EQ(core.groups().role(), Role::Lobby);
}

TEST_F(GroupsTest, AnAcceptanceAdmitsOnlyAsTheAnswerToTheLeadersInvitation) {
  for (uint32_t id : {20, 30, 40, 50}) Announce(id, "u" + std::to_string(id));
  CreateLocal("G");
  std::vector<std::string> voice;
  core.groups().Hooks().openVoice = [&](const std::string& ip, int) { voice.push_back(ip); };
  Tick(20);
  Tick(30);
  Tick(40);
  core.groups().Invite();
  link.Take();
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 50, "G"));  // never invited
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 20, "H"));  // invited to another group
  EXPECT_EQ(GroupOf(50), kLobbyName);
  EXPECT_EQ(GroupOf(20), kLobbyName);
  EXPECT_TRUE(link.Take().empty());

  // The invited 20 is admitted: voice opens to him and one admission goes to everyone, naming the
  // leader in argA.
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 20, "G"));
  EXPECT_EQ(GroupOf(20), "G");
  EXPECT_EQ(voice, std::vector<std::string>{"10.0.1.20"});
  auto sent = link.Take();
  ASSERT_EQ(sent.size(), 1u) << "no other member to name to him yet";
  EXPECT_TRUE(sent[0].toAll);
  EXPECT_EQ(sent[0].code(), MSG_GROUP_JOIN_ACCEPT);
  EXPECT_EQ(sent[0].header().argA, 10);
  EXPECT_EQ(sent[0].header().senderId, 20);

  // The second newcomer is told who the members are, by the leader.
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 30, "G"));
  sent = link.Take();
  // The second newcomer brings two records: his admission to everyone, and a direct one to him
  // naming 20 as a member.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_TRUE(sent[0].toAll);
  EXPECT_EQ(sent[0].header().senderId, 30);
  EXPECT_FALSE(sent[1].toAll);
  EXPECT_EQ(sent[1].ip, "10.0.1.30");
  EXPECT_EQ(sent[1].header().senderId, 20);

  // An answer counts once, and not after its time.
  Receive(Member(MSG_GROUP_LEAVE, 20, 20));
  // After 20 has left, his earlier invitation no longer admits him.
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 20, "G"));
  EXPECT_EQ(GroupOf(20), kLobbyName);
  // Past the slide-in plus twice the invitation time, 40's late acceptance is refused.
  clock.Advance(kPopupSlideMs + 2 * kInviteSeconds * 1000);
  Receive(Group(MSG_GROUP_INVITE_ACCEPT, 40, "G"));
  EXPECT_EQ(GroupOf(40), kLobbyName);
}

// The local user (10) is a member of G, led by 20, with member 30; 40 is in
// the lobby; 50 leads H. Records sent without the authority they need
// change nothing here.
TEST_F(GroupsTest, RecordsWithoutTheLeadersAuthorityChangeNothing) {
  for (uint32_t id : {20, 30, 40, 50}) Announce(id, "u" + std::to_string(id));
  RemoteGroup(20, "G", {30});
  RemoteGroup(50, "H", {});
  Receive(Group(MSG_GROUP_INVITE, 20, "G", 1));
  // The local user accepts G's invitation, so he is a member under 20 beside 30.
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  ASSERT_EQ(core.groups().role(), Role::Member);
  std::vector<std::string> voice;
  core.groups().Hooks().openVoice = [&](const std::string& ip, int) { voice.push_back(ip); };
  core.groups().Hooks().closeVoice = [&](const std::string& ip, int) { voice.push_back("-" + ip); };
  // Also records whether each friend is established, so a change in that flag counts too.
  auto snapshot = [&] {
    std::vector<std::string> s = Tops();
    for (const FriendNode& f : core.roster().Store())
      s.push_back(std::to_string(f.userId) + f.group + (f.established ? "+" : ""));
    return s;
  };
  // Re-announces a known user from his own address, now claiming the given group.
  auto announceAgain = [&](uint32_t id, const std::string& group) {
    auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, id);
    r.user = MakeUserRecord(id, "u" + std::to_string(id), "02-00-00-00-00-01", "10.0.1." + std::to_string(id));
    SetField(r.user.groupName, group);
    Receive(r);
  };
  const auto before = snapshot();
  const auto notices = ui.notices;
  struct Case {
    const char* what;
    std::function<void()> send;
  };
  const Case cases[] = {
      {"an acceptance nobody asked for", [&] { Receive(Group(MSG_GROUP_INVITE_ACCEPT, 40, "G")); }},
      {"a kick by a lobby user", [&] { Receive(Member(MSG_GROUP_KICK, 40, 10)); }},
      {"a kick by a member", [&] { Receive(Member(MSG_GROUP_KICK, 30, 10)); }},
      {"a dissolution by a member", [&] { Receive(Group(MSG_GROUP_DISSOLVE, 30, "G")); }},
      {"an admission by a member", [&] { Receive(Admission(30, 40, "G")); }},
      {"an admission into H nobody asked for", [&] { Receive(Admission(50, 10, "H")); }},
      {"an admission by a lobby user", [&] { Receive(Admission(40, 40, "G")); }},
      {"a creation under a name in use", [&] { Receive(Group(MSG_GROUP_CREATE, 40, "G")); }},
      {"a known user announcing our group", [&] { announceAgain(40, "G"); }},
      {"a known user announcing another group", [&] { announceAgain(40, "H"); }},
      {"a member announcing another group", [&] { announceAgain(30, "H"); }},
      {"500 voice notices", [&] {
         // Many voice notices from a member must open no voice channel and add at most one popup.
         for (int i = 0; i < 500; ++i) Receive(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_ON, 30));
       }},
  };
  for (const Case& c : cases) {
    // Popups may grow by at most one per case; nothing else may change.
    std::size_t popups = ui.popups.size();
    c.send();
    EXPECT_EQ(snapshot(), before) << c.what;
    EXPECT_EQ(core.groups().role(), Role::Member) << c.what;
    EXPECT_EQ(core.groups().leaderId(), 20u) << c.what;
    EXPECT_TRUE(voice.empty()) << c.what;
    EXPECT_LE(ui.popups.size(), popups + 1) << c.what;
  }
  // A newcomer naming our group is listed in the lobby.
  Announce(60, "u60");
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, 70);
  r.user = MakeUserRecord(70, "u70", "02-00-00-00-00-01", "10.0.1.70");
  SetField(r.user.groupName, "G");
  Receive(r);
  // G keeps its three members: 20, 30 and the local user.
  EXPECT_EQ(GroupOf(70), kLobbyName);
  EXPECT_EQ(core.roster().MembersOf("G").size(), 3u);
}

// A newcomer's copy learns the members from the leader: those another copy
// listed under the group by their own claim get nothing until then.
TEST_F(GroupsTest, AJoiningUserTrustsOnlyTheMembersTheLeaderNames) {
  Announce(20, "lead");
  // 30 and 40 list themselves under G with no creation or admission of G seen here, and the copy
  // shows them under G on their word alone.
  for (uint32_t id : {30, 40}) {
    auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, id);
    r.user = MakeUserRecord(id, "u" + std::to_string(id), "02-00-00-00-00-01", "10.0.1." + std::to_string(id));
    SetField(r.user.groupName, "G");
    Receive(r);
  }
  ASSERT_EQ(GroupOf(30), "G");
  // Only a listed member answers for a group whose leader is unknown here:
  // the join request names G, its answer comes from 30 (as the leader would).
  core.groups().AskToJoin(core.roster().Tree().FindTop("G"));
  std::vector<std::string> voice;
  core.groups().Hooks().openVoice = [&](const std::string& ip, int) { voice.push_back(ip); };
  Receive(Admission(30, 10, "G"));
  ASSERT_EQ(core.groups().role(), Role::Member);
  // The admission came from 30, so 30 is taken as leader.
  EXPECT_EQ(core.groups().leaderId(), 30u);
  const FriendNode* f40 = core.roster().FindFriend(40);
  EXPECT_FALSE(core.roster().IsFellow(*f40)) << "40's own claim made him no member";
  EXPECT_TRUE(core.roster().IsFellow(*core.roster().FindFriend(30)));
  // Once 30 names 40, 40 becomes a fellow and voice opens to him too.
  Receive(Admission(30, 40, "G"));
  EXPECT_TRUE(core.roster().IsFellow(*core.roster().FindFriend(40)));
  EXPECT_EQ(voice, (std::vector<std::string>{"10.0.1.30", "10.0.1.40"})) << "the leader on entry, 40 once named";
  Receive(Admission(40, 20, "G"));  // a member is not the leader
  EXPECT_EQ(GroupOf(20), kLobbyName);
}

TEST_F(GroupsTest, KickAndDissolveAsSeenByAMember) {
  Announce(20, "bob");
  Announce(30, "carol");
  RemoteGroup(20, "G", {30});
  Receive(Group(MSG_GROUP_INVITE, 20, "G", 1));
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  std::vector<std::string> closed;
  core.groups().Hooks().closeVoice = [&](const std::string& ip, int) { closed.push_back(ip); };
  Receive(Member(MSG_GROUP_KICK, 20, 30));
  EXPECT_EQ(GroupOf(30), kLobbyName);
  EXPECT_EQ(closed, std::vector<std::string>{"10.0.1.30"});
  EXPECT_EQ(ui.notices.front(), "carol 退出了 G 组");
  Receive(Member(MSG_GROUP_KICK, 20, 10));
  EXPECT_EQ(ui.notices[0], "你被bob踢出了协同组");
  EXPECT_EQ(ui.notices[1], "me 退出了 G 组");
  EXPECT_EQ(core.groups().role(), Role::Lobby);

  Receive(Group(MSG_GROUP_INVITE, 20, "G", 1));
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  Receive(Group(MSG_GROUP_DISSOLVE, 20, "G"));
  EXPECT_EQ(ui.notices.front(), "bob 解散了 G 组");
  EXPECT_EQ(Tops(), std::vector<std::string>{kLobbyName});
  EXPECT_EQ(GroupOf(10), kLobbyName);
  EXPECT_EQ(GroupOf(20), kLobbyName);
  EXPECT_EQ(core.groups().leaderId(), 0u);
}

// The leader (id 100) goes; members 5, 200 and -3 (as signed) remain.
class ElectionTest : public GroupsTest {
 protected:
  ElectionTest() : GroupsTest(200) {}
};

TEST_F(ElectionTest, GreatestSignedIdWinsWithoutAWord) {
  Announce(100, "boss");
  Announce(5, "five");
  Announce(static_cast<uint32_t>(-3), "minus3");
  // 5 and -3 are admitted beside leader 100; the local 200 then joins by invitation.
  RemoteGroup(100, "G", {5, static_cast<uint32_t>(-3)});
  Receive(Group(MSG_GROUP_INVITE, 100, "G", 2));
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  ASSERT_EQ(core.groups().leaderId(), 100u);
  link.Take();
  // The leader logs out; compared as signed, the remaining ids are 200, 5 and -3, so 200 wins,
  // whereas as unsigned -3 would be 4294967293 and win.
  core.OnNetEvent(Event(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 100), me.userId));
  EXPECT_EQ(core.groups().leaderId(), 200u);
  EXPECT_EQ(core.groups().role(), Role::Leader);
  // The local user takes over the same group node, and the takeover sends nothing.
  EXPECT_EQ(core.groups().groupNode(), core.roster().Tree().FindTop("G"));
  EXPECT_EQ(ui.boxes.back(), "原组长boss退出了程序，你已成为本组组长!");
  EXPECT_TRUE(link.Take().size() <= 0) << "no message is exchanged";
  EXPECT_TRUE(core.groups().MaySend(Traffic::Drawing));
}

class ElectionLoserTest : public GroupsTest {
 protected:
  ElectionLoserTest() : GroupsTest(5) {}
};

TEST_F(ElectionLoserTest, MembersAgreeOnTheWinner) {
  Announce(100, "boss");
  Announce(200, "twohundred");
  Announce(static_cast<uint32_t>(-3), "minus3");
  RemoteGroup(100, "G", {200, static_cast<uint32_t>(-3)});
  Receive(Group(MSG_GROUP_INVITE, 100, "G", 1));
  core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree);
  // Losing the leader's connection starts the same choice: 200 wins, so the local 5 stays a member
  // and sees no box.
  core.OnNetEvent({NetEvent::Kind::Lost, "10.0.1.100", kPeerPort, false, {}});
  EXPECT_EQ(core.groups().leaderId(), 200u);
  EXPECT_EQ(core.groups().role(), Role::Member);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST(GroupNotices, TheGroupWordIsNotDoubled) {
  struct Case { const char* group; const char* notice; } cases[] = {
      {"G", "bob 加入了 G 组"},
      {"teacher的组", "bob 加入了 teacher的组"},
      {"组", "bob 加入了 组"},
      {"三年二班", "bob 加入了 三年二班 组"},
  };
  // " 组" is appended only when the name does not already end in 组: "teacher的组" and "组" keep their
  // own ending, "G" and "三年二班" get it.
  for (const Case& c : cases) EXPECT_EQ(JoinedNotice("bob", c.group), c.notice) << c.group;
}
