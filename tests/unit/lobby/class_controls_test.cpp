// The classroom controls on the leader's copy: what he sends, whose hands
// and drawing it takes, and that the state goes with the group.

#include "tests/unit/fakes.h"

#include "app/running_copy.h"
#include "base/text_codec.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Runs a RunningCopy on a fake link, fake UI and manual clock, and feeds it records as raw
// NetEvents to check the classroom controls from the leader's side. The fixture starts the copy,
// creates collaboration group G, announces 20, 30 and 40, invites 20 and 30 and takes their
// acceptances, then drains the link. Tests then read where records went, the hand changes the hook
// reports and the drawing link's answers.
NetEvent From(const std::string& ip, const uint8_t* p, std::size_t n) {
  NetEvent e;
  e.kind = NetEvent::Kind::Record;
  e.ip = ip;
  e.port = kPeerPort;
  e.data.assign(p, p + n);
  e.data.push_back(0);
  return e;
}

template <class R>
NetEvent From(const std::string& ip, const R& r) {
  return From(ip, reinterpret_cast<const uint8_t*>(&r), sizeof r);
}

std::string IpOf(uint32_t id) { return "10.0.0." + std::to_string(id); }

// The header and the body name the same sender; the record can still arrive from another user's
// address, as one hand case does.
ClassRecord Class(MsgCode code, uint32_t sender, uint32_t on) {
  auto r = MakeRecord<ClassRecord>(code, sender);
  r.senderId = sender;
  r.on = on;
  return r;
}

// The local user (10) leads collaboration group "G" with members 20 and 30;
// 40 waits in the lobby.
class ClassControlsTest : public ::testing::Test {
 protected:
  ClassControlsTest() : me(TestIdentity(10, "me", "10.0.0.10")), core(me, link, ui, ui, clock, [] { return true; }) {
    core.Start();
    NetEvent pong;
    pong.kind = NetEvent::Kind::Pong;
    pong.ip = me.ipText;
    pong.port = kPeerPort;
    core.OnNetEvent(pong);
    for (SentRecord& s : link.Take()) core.OnNetEvent(From(me.ipText, s.bytes.data(), s.bytes.size()));
    ui.dialogs.push_back({"G", 1});
    core.groups().Create();
    for (uint32_t id : {20u, 30u, 40u}) {
      auto a = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, id);
      a.user = MakeUserRecord(id, "u" + std::to_string(id), "02-00-00-00-00-02", IpOf(id));
      SetField(a.user.groupName, "QUORL大厅");
      core.OnNetEvent(From(IpOf(id), a));
    }
    for (uint32_t id : {20u, 30u}) core.roster().ClickNode(core.roster().FindFriend(id)->item);
    core.groups().Invite();
    for (uint32_t id : {20u, 30u}) {
      auto accept = MakeRecord<GroupRecord>(MSG_GROUP_INVITE_ACCEPT, id);
      SetField(accept.groupName, "G");
      core.OnNetEvent(From(IpOf(id), accept));
    }
    // Setup traffic is dropped here so SentTo in each test sees only records sent after this
    // point.
    link.Take();
    core.classControls().Hooks().hand = [this](uint32_t id, bool up) { hands.push_back({id, up}); };
  }
  // Takes, and so clears, everything sent; the set keeps one entry per address, so a second call
  // right after sees nothing.
  std::set<std::string> SentTo(MsgCode code) {
    std::set<std::string> to;
    for (const SentRecord& s : link.Take())
      if (s.code() == code) to.insert(s.ip);
    return to;
  }

  LocalIdentity me;
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy core;
  std::vector<std::pair<uint32_t, bool>> hands;
};

TEST_F(ClassControlsTest, TheLeaderLocksHisMembersAndTheLockGoesWithTheGroup) {
  ClassControls& c = core.classControls();
  ASSERT_TRUE(c.SetLocked(true));
  EXPECT_EQ(SentTo(MSG_CLASS_LOCK), (std::set<std::string>{IpOf(20), IpOf(30)}));
  EXPECT_FALSE(core.drawingLink().AcceptsDrawingFrom(20)) << "the leader's copy refuses a locked member too";
  EXPECT_TRUE(core.drawingLink().MayDrawLocally());
  EXPECT_TRUE(core.drawingLink().MaySendDrawing());
  EXPECT_FALSE(c.HandPen(20)) << "no pen in a collaboration group";
  EXPECT_FALSE(c.RaiseHand(true)) << "the leader raises no hand";

  ui.answers.push_back(Answer::Yes);  // "确定要解散所建的组吗？"
  core.groups().Dissolve();
  EXPECT_EQ(core.groups().role(), Role::Lobby);
  c.Refresh();
  EXPECT_FALSE(c.locked()) << "the lock belonged to the dissolved group";
}

TEST_F(ClassControlsTest, HandsCountFromMembersOnlyAndLeaveWithThem) {
  struct Case {
    const char* what;
    uint32_t from;
    ClassRecord record;
    std::vector<std::pair<uint32_t, bool>> hands;
  } cases[] = {
      {"a member raises his hand", 20, Class(MSG_CLASS_HAND, 20, 1), {{20, true}}},
      {"raised again: no change", 20, Class(MSG_CLASS_HAND, 20, 1), {}},
      {"a lobby user's hand", 40, Class(MSG_CLASS_HAND, 40, 1), {}},
      {"a body naming another member", 30, Class(MSG_CLASS_HAND, 20, 0), {}},
      {"a member's lock reaching the leader", 30, Class(MSG_CLASS_LOCK, 30, 1), {}},
      {"the member lowers it", 20, Class(MSG_CLASS_HAND, 20, 0), {{20, false}}},
      {"the other member raises his", 30, Class(MSG_CLASS_HAND, 30, 1), {{30, true}}},
  };
  for (const Case& k : cases) {
    hands.clear();
    // Each record arrives from its `from` address; a repeated raise, a lobby user's hand, 30
    // sending a body that names 20, and a member's lock reaching the leader all leave the hook
    // uncalled.
    core.OnNetEvent(From(IpOf(k.from), k.record));
    EXPECT_EQ(hands, k.hands) << k.what;
  }
  EXPECT_FALSE(core.classControls().locked());
  EXPECT_EQ(core.classControls().raisedHands(), std::set<uint32_t>{30});

  hands.clear();
  // Member 30 leaves; the hook reports his hand lowered only once Refresh has run.
  auto leave = MakeRecord<MemberRecord>(MSG_GROUP_LEAVE, 30);
  leave.memberId = 30;
  core.OnNetEvent(From(IpOf(30), leave));
  core.classControls().Refresh();
  EXPECT_EQ(hands, (std::vector<std::pair<uint32_t, bool>>{{30, false}})) << "a member who left has no hand up";
}

TEST_F(ClassControlsTest, PointerPositionsGoAtMostThirtyTimesASecondAndHidingAlwaysGoes) {
  ManualClock pace;
  // A separate clock paces this controls object, so the test sets pointer timing by itself.
  ClassControls c(core.roster(), core.groups(), link, pace);
  struct Step {
    int64_t advanceMs;
    bool shown;
    bool sent;
  } steps[] = {
      {0, true, true}, {10, true, false}, {kPointerIntervalMs - 10, true, true},
      {1, true, false}, {0, false, true}, {0, true, true},
  };
  // Trace: at 0 a position goes; at 10 it is held back; at kPointerIntervalMs it goes again; one
  // ms later it is held; hiding goes at once even then, and showing right after goes too.
  for (const Step& s : steps) {
    pace.Advance(s.advanceMs);
    EXPECT_EQ(c.Pointer(5, 6, s.shown), s.sent) << "after " << pace.NowMs() << " ms";
    // Each pointer that goes reaches the two members, 20 and 30.
    EXPECT_EQ(SentTo(MSG_CLASS_POINTER).size(), s.sent ? 2u : 0u);
  }
}

}  // namespace
