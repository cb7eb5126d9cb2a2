// Which records a connection may carry: the id its first announcement bound,
// in every field read as the sender.

#include "tests/unit/fakes.h"

#include "app/running_copy.h"
#include "base/text_codec.h"
#include "session/sender_binding.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>

using namespace quorlux;
using namespace quorlux::test;

namespace {

AnnounceRecord Announce(uint32_t id, uint32_t bodyId = 0) {
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, id);
  r.user = MakeUserRecord(bodyId ? bodyId : id, "u" + std::to_string(id), "02-00-00-00-00-02", "10.0.0.1");
  return r;
}

const RecordSource kEvil{"10.0.0.66", kPeerPort, false};

TEST(SenderBinding, FirstAnnouncementBindsAndEveryClaimMustMatch) {
  SenderBinding b(10);
  b.BindLoopback("10.0.0.10", kPeerPort);
  auto admit = [&](const std::vector<uint8_t>& bytes, const RecordSource& s = kEvil) {
    return b.Admit(bytes.data(), bytes.size(), s);
  };
  // Before its announcement a connection carries nothing.
  EXPECT_FALSE(admit(ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 66))));
  // An announcement whose body names another id binds nothing.
  EXPECT_FALSE(admit(ArrivingBytes(Announce(66, 20))));
  // Nobody may announce the local user's id.
  EXPECT_FALSE(admit(ArrivingBytes(Announce(10))));
  EXPECT_TRUE(admit(ArrivingBytes(Announce(66))));
  EXPECT_EQ(b.BoundId(kEvil.ip, kEvil.port), 66u);
  // A second, different id on the same connection is refused; the same id
  // again is fine.
  EXPECT_FALSE(admit(ArrivingBytes(Announce(67))));
  EXPECT_TRUE(admit(ArrivingBytes(Announce(66))));
  // 66 cannot take over another connection either.
  EXPECT_FALSE(admit(ArrivingBytes(Announce(66)), {"10.0.0.67", kPeerPort, false}));

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  auto chat = MakeRecord<ChatRecord>(MSG_CHAT, 66);
  chat.senderId = 20;
  auto draw = MakeRecord<DrawPointRecord>(MSG_DRAW_MOVE, 66);
  draw.senderId = 20;
  auto ownDraw = draw;
  ownDraw.senderId = 66;
  auto text = MakeRecord<TextRecord>(MSG_DRAW_TEXT, 1);  // header field: the replace flag
  text.senderId = 66;
  auto forgedText = text;
  forgedText.senderId = 20;
  auto admitByOther = MakeRecord<GroupRecord>(MSG_GROUP_JOIN_ACCEPT, 10);  // admits the local user
  admitByOther.h.argA = 20;
  auto admitByOwn = admitByOther;
  admitByOwn.h.argA = 66;
  auto leaveOther = MakeRecord<MemberRecord>(MSG_GROUP_LEAVE, 66);
  leaveOther.memberId = 20;
  auto kick = MakeRecord<MemberRecord>(MSG_GROUP_KICK, 66);
  kick.memberId = 20;  // the kicked member is not the sender
  auto boardSlots = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, 66);
  boardSlots.senderId = 20;
  auto ownBoardRequest = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, 66);
  ownBoardRequest.senderId = 66;
  ownBoardRequest.author = 20;  // the author asked for is not the sender
  std::vector<uint8_t> unknownFileOffer = ArrivingBytes(MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, 20));
  unknownFileOffer[1] = 0x01;  // code 0x01AA: routed as an offer by its first byte
  Case cases[] = {
      {"logout naming another user", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 20)), false},
      {"own logout", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 66)), true},
      {"rename of another user", ArrivingBytes(MakeRecord<RenameRecord>(MSG_RENAME, 20)), false},
      {"file cancel of another user", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, 20)), false},
      {"file reply of another user", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, 20)), false},
      {"group create of another user", ArrivingBytes(MakeRecord<GroupRecord>(MSG_GROUP_CREATE, 20)), false},
      {"chat whose body names another user", ArrivingBytes(chat), false},
      {"drawing whose body names another user", ArrivingBytes(draw), false},
      {"own drawing", ArrivingBytes(ownDraw), true},
      {"own text (header holds the replace flag)", ArrivingBytes(text), true},
      {"text whose body names another user", ArrivingBytes(forgedText), false},
      {"admission by another leader", ArrivingBytes(admitByOther), false},
      {"admission by the sender", ArrivingBytes(admitByOwn), true},
      {"leave of another member", ArrivingBytes(leaveOther), false},
      {"kick by the sender", ArrivingBytes(kick), true},
      {"board slots whose body names another user", ArrivingBytes(boardSlots), false},
      {"own board request for another author", ArrivingBytes(ownBoardRequest), true},
      {"unknown code routed by its first byte", unknownFileOffer, false},
      {"notice from a peer", ArrivingBytes(MakeRecord<NoticeRecord>(MSG_NOTICE_TEXT, 66)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(admit(c.bytes), c.ok) << c.what;

  // Notices pass over the central endpoint's connection; the loopback
  // speaks for the local user only.
  EXPECT_TRUE(admit(ArrivingBytes(MakeRecord<NoticeRecord>(MSG_NOTICE_TEXT, 0)), {"10.0.0.2", 56666, true}));
  EXPECT_TRUE(admit(ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 10)), {"10.0.0.10", kPeerPort, false}));
  EXPECT_FALSE(admit(ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 20)), {"10.0.0.10", kPeerPort, false}));

  // A lost connection frees its id; the loopback's is never freed.
  b.Forget(kEvil.ip, kEvil.port);
  b.Forget("10.0.0.10", kPeerPort);
  EXPECT_TRUE(admit(ArrivingBytes(Announce(66)), {"10.0.0.67", kPeerPort, false}));
  EXPECT_EQ(b.BoundId("10.0.0.10", kPeerPort), 10u);
}

// Which fields each code claims as its sender. Every 32-bit word of the
// record holds its own offset, so the claims read back as offsets.
TEST(SenderBinding, EachCodeClaimsItsSenderFields) {
  struct Case {
    uint16_t code;
    std::size_t len;
    std::vector<uint32_t> claimedAt;
  } cases[] = {
      {141, 40, {16}},       {142, 40, {16}},      {143, 40, {16}},       {150, 617, {16, 32}},
      {151, 65, {16, 36}},   {152, 49, {16, 36}},  {153, 49, {16, 36}},   {158, 289, {16}},
      {159, 289, {16}},      {161, 41, {16, 32}},  {162, 64, {16}},       {165, 49, {16, 36}},
      {166, 41, {16, 36}},   {167, 41, {16, 36}},  {168, 41, {16, 36}},   {169, 57, {16, 48}},
      {170, 305, {16}},      {171, 64, {16}},      {172, 33, {16}},       {173, 49, {16}},
      {181, 289, {16}},      {182, 289, {16}},     {183, 289, {16}},      {184, 289, {8}},
      {186, 41, {16}},       {187, 33, {16}},      {188, 33, {16}},       {190, 57, {16, 32}},
      {191, 41, {16, 32}},   {192, 200, {16, 32}},     {201, 33, {16}},       {221, 185, {16}},
      {250, 1105, {32}},     {1100, 417, {16, 32}}, {1101, 33, {16}},     {1102, 417, {16, 32}},
      // Unknown codes: the header's sender field.
      {999, 64, {16}},       {0x01AA, 305, {16}},
      // Too short for the body: the header's claims alone.
      {150, 615, {16}},      {169, 55, {16}},      {1100, 415, {16}},     {250, 1103, {}},
      {184, 32, {8}},        {161, 31, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.len, 0);
    for (std::size_t at = 4; at + 4 <= bytes.size(); at += 4)
      for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(at >> (8 * i));
    if (bytes.size() >= 2) {
      bytes[0] = static_cast<uint8_t>(c.code);
      bytes[1] = static_cast<uint8_t>(c.code >> 8);
    }
    EXPECT_EQ(ClaimedSenders(bytes.data(), bytes.size()), c.claimedAt) << c.code << " in " << c.len << " bytes";
  }
}

// A whole core: a third copy forging records in other users' names changes
// nothing, and fresh ids announced over one connection add one entry.
TEST(SenderBinding, ForgedRecordsChangeNothingInTheCore) {
  LocalIdentity me = TestIdentity(10, "me", "10.0.0.10");
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy core(me, link, ui, ui, clock, [] { return true; });
  core.Start();
  auto from = [&](const std::string& ip, const std::vector<uint8_t>& bytes) {
    NetEvent e;
    e.kind = NetEvent::Kind::Record;
    e.ip = ip;
    e.port = kPeerPort;
    e.data = bytes;
    core.OnNetEvent(e);
  };
  from("10.0.0.10", ArrivingBytes(Announce(10)));
  from("10.0.0.20", ArrivingBytes(Announce(20)));
  from("10.0.0.66", ArrivingBytes(Announce(66)));
  ASSERT_EQ(core.roster().Store().size(), 3u);

  for (uint32_t fresh = 1000; fresh < 4000; ++fresh) from("10.0.0.66", ArrivingBytes(Announce(fresh)));
  from("10.0.0.66", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 20)));
  from("10.0.0.66", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 10)));
  auto rename = MakeRecord<RenameRecord>(MSG_RENAME, 20);
  SetField(rename.newName, "forged");
  from("10.0.0.66", ArrivingBytes(rename));
  auto admit = MakeRecord<GroupRecord>(MSG_GROUP_JOIN_ACCEPT, 10);
  admit.h.argA = 20;
  SetField(admit.groupName, "G");
  from("10.0.0.66", ArrivingBytes(admit));

  ASSERT_EQ(core.roster().Store().size(), 3u);
  EXPECT_EQ(core.roster().FindFriend(20)->name, "u20");
  EXPECT_TRUE(core.roster().LocalInLobby());
  EXPECT_GE(core.session().Senders().Refused(), 3004u);

  // A real logout frees the connection for whoever comes next over it.
  from("10.0.0.20", ArrivingBytes(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 20)));
  EXPECT_EQ(core.roster().FindFriend(20), nullptr);
  from("10.0.0.20", ArrivingBytes(Announce(21)));
  EXPECT_NE(core.roster().FindFriend(21), nullptr);

  // A copy restarted under another id (its connection replaced while the
  // old one still waits for its time-out) takes the place of its old user.
  from("10.0.0.20", ArrivingBytes(Announce(22)));
  EXPECT_EQ(core.roster().FindFriend(22), nullptr) << "not without a new connection";
  core.OnNetEvent({NetEvent::Kind::Connected, "10.0.0.20", kPeerPort, false, {}});
  from("10.0.0.20", ArrivingBytes(Announce(22)));
  EXPECT_NE(core.roster().FindFriend(22), nullptr);
  EXPECT_EQ(core.roster().FindFriend(21), nullptr);
  EXPECT_EQ(core.session().Senders().BoundId("10.0.0.20", kPeerPort), 22u);
  from("10.0.0.20", ArrivingBytes(Announce(23)));
  EXPECT_EQ(core.roster().FindFriend(23), nullptr) << "once rebound, the connection is bound again";
}

}  // namespace
