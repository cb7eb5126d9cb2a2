// Voice channels follow the group: who opens them, what closes them, what
// a peer may not do, and the voice switch with its notices.

#include "tests/unit/fakes.h"
#include "session/sender_binding.h"

#include "base/text_codec.h"
#include "app/running_copy.h"
#include "voice/voice_engine.h"
#include "voice/voice_service.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>

using namespace quorlux;
using namespace quorlux::test;

namespace {

std::string Ip(uint32_t id) { return "10.0.1." + std::to_string(id); }

// A record as it arrives over its sender's own connection (records naming
// anyone else are refused by the sender binding).
template <class R>
NetEvent Event(const R& r) {
  NetEvent e;
  e.kind = NetEvent::Kind::Record;
  e.port = kPeerPort;
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  e.data.assign(p, p + sizeof r);
  e.data.push_back(0);
  std::vector<uint32_t> claimed = ClaimedSenders(e.data.data(), e.data.size());
  uint32_t sender = claimed.empty() ? 0 : claimed.front();
  e.ip = sender == 10 ? "10.0.0.10" : Ip(sender);
  return e;
}

class VoiceServiceTest : public ::testing::Test {
 protected:
  VoiceServiceTest()
      : me(TestIdentity(10, "me", "10.0.0.10")), core(me, link, ui, ui, clock, [] { return true; }),
        engine(10, [this](const std::string& ip, int, std::vector<uint8_t> p, bool reliable) {
          sentControl.push_back(ip + (p[0] == 2 ? " open" : p[0] == 3 ? " close" : " frame") +
                                (reliable ? "" : " unreliable"));
        }),
        voice(core.lobby(), core.session(), engine) {
    core.Start();
    for (auto [id, name] : {std::pair{10u, "me"}, {20u, "bob"}, {30u, "carol"}, {40u, "dave"}}) {
      auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE_REPLY, id);
      r.user = MakeUserRecord(id, name, "02-00-00-00-00-01", id == 10 ? "10.0.0.10" : Ip(id));
      core.OnNetEvent(Event(r));
    }
  }
  template <class R>
  void Receive(const R& r) { core.OnNetEvent(Event(r)); }
  void GroupRec(MsgCode code, uint32_t sender, const std::string& group) {
    auto r = MakeRecord<GroupRecord>(code, sender);
    SetField(r.groupName, group);
    Receive(r);
  }
  void MemberRec(MsgCode code, uint32_t sender, uint32_t member) {
    auto r = MakeRecord<MemberRecord>(code, sender);
    r.memberId = member;
    Receive(r);
  }
  // A control packet arriving from `ip`, claiming to come from `sender`.
  void Control(VoicePacketKind kind, uint32_t sender, const std::string& ip) {
    auto p = MakeVoicePacket(kind, sender, 0, 0);
    engine.OnPacket(ip, kPeerPort, p.data(), p.size());
    voice.PumpEngine();
  }
  // Invites `ids` into the led group; each accepts.
  void Admit(std::vector<uint32_t> ids) {
    for (uint32_t id : ids) core.roster().ClickNode(core.roster().FindFriend(id)->item);
    core.groups().Invite();
    for (uint32_t id : ids) GroupRec(MSG_GROUP_INVITE_ACCEPT, id, "G");
  }
  void LeadGroupWithBob() {
    ui.dialogs.push_back({"G", 1});
    core.groups().Create();
    Admit({20});
  }
  // bob's admission of `member` into his group G.
  void BobAdmits(uint32_t member) {
    auto admit = MakeRecord<GroupRecord>(MSG_GROUP_JOIN_ACCEPT, member);
    admit.h.argA = 20;
    admit.h.argB = 1;
    SetField(admit.groupName, "G");
    Receive(admit);
  }
  std::vector<std::string> TakeControl() {
    std::vector<std::string> out;
    out.swap(sentControl);
    return out;
  }

  LocalIdentity me;
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy core;
  std::vector<std::string> sentControl;
  VoiceEngine engine;  // no device: channels and control only
  VoiceService voice;
};

using Users = std::set<uint32_t>;

TEST_F(VoiceServiceTest, MembersPresentOpenToAJoinerLeavingAndKickingClose) {
  LeadGroupWithBob();
  EXPECT_EQ(voice.ChannelUsers(), Users{20});
  EXPECT_EQ(TakeControl(), std::vector<std::string>{Ip(20) + " open"});

  // carol joins by invitation, dave on his request: both get channels.
  Admit({30});
  GroupRec(MSG_GROUP_JOIN_REQUEST, 40, "G");
  ASSERT_TRUE(core.popups().Answer(ui.popups.rbegin()->first, PopupButton::Agree));
  EXPECT_EQ(voice.ChannelUsers(), (Users{20, 30, 40}));

  MemberRec(MSG_GROUP_LEAVE, 30, 30);
  EXPECT_EQ(voice.ChannelUsers(), (Users{20, 40}));
  ui.answers.push_back(Answer::Yes);
  core.groups().Kick(core.roster().FindFriend(20)->item);
  EXPECT_EQ(voice.ChannelUsers(), Users{40}) << "the leader who kicks closes his own channel too";
  EXPECT_EQ(TakeControl(),
            (std::vector<std::string>{Ip(30) + " open", Ip(40) + " open", Ip(30) + " close", Ip(20) + " close"}));
}

TEST_F(VoiceServiceTest, OpeningsAreTakenOnlyFromGroupMembersAtTheirOwnAddress) {
  GroupRec(MSG_GROUP_CREATE, 20, "G");
  BobAdmits(30);  // carol is in bob's group; we are not yet
  Control(VoicePacketKind::Open, 20, Ip(20));
  EXPECT_TRUE(voice.ChannelUsers().empty()) << "not from a group we are not in";

  auto invite = MakeRecord<GroupRecord>(MSG_GROUP_INVITE, 20);
  SetField(invite.groupName, "G");
  invite.h.argB = 1;
  Receive(invite);
  ASSERT_TRUE(core.popups().Answer(ui.popups.begin()->first, PopupButton::Agree));
  Control(VoicePacketKind::Open, 20, Ip(40));  // bob's id from dave's address
  Control(VoicePacketKind::Open, 40, Ip(40));  // dave is in the lobby
  Control(VoicePacketKind::Open, 77, Ip(20));  // nobody we know
  EXPECT_TRUE(voice.ChannelUsers().empty());
  Control(VoicePacketKind::Open, 20, Ip(20));
  Control(VoicePacketKind::Open, 30, Ip(30));
  EXPECT_EQ(voice.ChannelUsers(), (Users{20, 30}));
  EXPECT_TRUE(TakeControl().empty()) << "an accepted opening is not answered";

  Control(VoicePacketKind::Close, 30, Ip(30));
  EXPECT_EQ(voice.ChannelUsers(), Users{20});
  // Logout closes without a word to the one who left.
  Receive(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 20));
  EXPECT_TRUE(voice.ChannelUsers().empty());
  EXPECT_TRUE(TakeControl().empty());
}

TEST_F(VoiceServiceTest, SwitchBroadcastsAndMembersAloneSeeTheNotice) {
  LeadGroupWithBob();
  EXPECT_FALSE(voice.Muted());
  voice.Toggle();
  EXPECT_TRUE(voice.Muted());
  EXPECT_FALSE(core.groups().voiceOpen());
  voice.Toggle();
  EXPECT_FALSE(voice.Muted());
  std::vector<uint16_t> codes;
  for (const SentRecord& r : link.Take())
    if (r.code() == MSG_VOICE_ON || r.code() == MSG_VOICE_OFF) {
      codes.push_back(r.code());
      EXPECT_TRUE(r.toAll);
    }
  EXPECT_EQ(codes, (std::vector<uint16_t>{MSG_VOICE_OFF, MSG_VOICE_ON}));

  Receive(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_OFF, 40));  // dave, in the lobby
  EXPECT_TRUE(ui.popups.empty());
  Receive(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_OFF, 20));
  Receive(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_ON, 20));
  for (int i = 0; i < 500; ++i) Receive(MakeRecord<HeaderOnlyRecord>(MSG_VOICE_ON, 20));
  ASSERT_EQ(ui.popups.size(), 1u) << "one notice pop-up per member: the newer state replaces the older, repeats nothing";
  EXPECT_EQ(ui.popups.begin()->second.text, "bob 打开了语音通话！");
  EXPECT_EQ(ui.popups.begin()->second.kind, PopupKind::Info);
  EXPECT_EQ(ui.popups.begin()->second.seconds, 10);
  EXPECT_EQ(ui.notices[0], "bob 打开了语音通话！");
  EXPECT_EQ(ui.notices[1], "bob 关闭了语音通话！");

  // Back in the lobby: every channel closes and the microphone is off.
  ui.answers.push_back(Answer::Yes);
  core.groups().Dissolve();
  EXPECT_TRUE(voice.ChannelUsers().empty());
  EXPECT_TRUE(voice.Muted());
}

}  // namespace
