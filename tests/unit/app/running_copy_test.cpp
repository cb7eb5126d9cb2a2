// The one composition: a copy with every feature attached has a handler for
// every record code the schema gives an owner, and the records reach them.

#include "app/running_copy.h"
#include "base/text_codec.h"
#include "tests/unit/canvas/canvas_fixture.h"
#include "tests/unit/fakes.h"
#include "wire/record_schema.h"

#include <gtest/gtest.h>

namespace quorlux::test {
namespace {

// Chat bubble that keeps each shown line, so the test can check what reached the screen.
struct NoBubble : ChatBubble {
  void ShowLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Every feature is built on the copy's own links before being attached to it; the voice engine
// gets a sender that does nothing.
TEST(RunningCopyTest, EveryOwnedCodeHasItsFeaturesHandlerOnceAllAreAttached) {
  LocalIdentity me = TestIdentity(10, "me", "10.0.0.10");
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  RunningCopy copy(me, link, ui, ui, clock, [] { return true; });
  VoiceEngine engine(10, [](const std::string&, int, std::vector<uint8_t>, bool) {});
  NullHost host;
  MemoryTextBox textBox;
  Whiteboard board(host, copy.drawingLink(), textBox, TestStamp);
  PictureSharing pictures(board, copy.drawingLink(), copy.pictureLink(), ui);
  NoBubble bubble;
  ChatService chat(copy.chatLink(), ui, bubble);
  copy.AttachVoice(engine);
  copy.AttachBoard(board, pictures);
  copy.AttachChat(chat);
  // A code must have a registered handler exactly when its schema names an owner and does not
  // route it to Discard; a code with no owner or with Discard must stay unregistered.
  for (const RecordSchema& r : RecordSchemas()) {
    const bool handled = r.owner != RecordOwner::None && r.route != RecordRoute::Discard;
    EXPECT_EQ(copy.session().Records().Registered(r.code), handled) << r.name;
  }

  // A chat line from a known user reaches the chat through the session.
  copy.Start();
  // The announce from user 20 is delivered first in the loop below, so the session knows bob
  // before his chat line arrives; the line must then reach the bubble exactly once.
  auto announce = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, 20);
  announce.user = MakeUserRecord(20, "bob", "02-00-00-00-00-02", "10.0.0.20");
  auto line = MakeRecord<ChatRecord>(MSG_CHAT, 20);
  line.senderId = 20;
  SetField(line.text, "hello");
  // Each byte vector is taken by value so it can be moved into the event.
  for (std::vector<uint8_t> bytes : {WireBytes(announce), WireBytes(line)})
    copy.OnNetEvent({NetEvent::Kind::Record, "10.0.0.20", kPeerPort, false, std::move(bytes)});
  ASSERT_EQ(bubble.lines.size(), 1u);
  EXPECT_NE(bubble.lines[0].find("hello"), std::string::npos);
}

// A copy on a fake network, with identity checks as the program runs them.
struct Peer {
  LocalIdentity me;
  FakeLink link;
  FakeUi ui;
  ManualClock clock;
  // Declared after me, link, ui and clock, so those members are built first and already exist when
  // the copy is handed references to them.
  RunningCopy copy;
  Peer(uint32_t id, const std::string& name, const std::string& ip, bool keys)
      : me([&] {
          LocalIdentity m = TestIdentity(id, name, ip);
          if (keys) m.key = IdentityKey::Generate();
          m.checkPeers = keys;
          return m;
        }()),
        copy(me, link, ui, ui, clock, [] { return true; }, &clock) {
    copy.Start();
  }
  void Connected(const std::string& ip) { copy.OnNetEvent({NetEvent::Kind::Connected, ip, kPeerPort, false, {}}); }
  const FriendNode* Listed(uint32_t id) const { return copy.roster().FindFriend(id); }
};

// Hands what each copy sent to the other (by address) until both are quiet.
void Exchange(Peer& a, Peer& b) {
  // At most 20 rounds, so two copies that keep answering each other cannot loop forever; each
  // round delivers a's records to b and then b's to a.
  for (int round = 0; round < 20 && (!a.link.sent.empty() || !b.link.sent.empty()); ++round) {
    // Records addressed to any other address are taken off the link and dropped.
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}})
      for (SentRecord& r : from->link.Take())
        if (r.ip == to->me.ipText) {
          r.bytes.push_back(0);
          to->copy.OnNetEvent({NetEvent::Kind::Record, from->me.ipText, kPeerPort, false, std::move(r.bytes)});
        }
  }
}

// mallory reuses bob's id 20 from another address with a key of its own; bob is exchanged with the
// teacher first, so the teacher already remembers bob's key when mallory connects and refuses it
// with a notice.
TEST(RunningCopyTest, RosterMarksWhoProvedHisKeyAndTellsOfAnImpostor) {
  Peer teacher(10, "teacher", "10.0.0.10", true), bob(20, "bob", "10.0.0.20", true),
      old(30, "old", "10.0.0.30", false), mallory(20, "mallory", "10.0.0.66", true);
  for (Peer* p : {&bob, &old, &mallory}) {
    teacher.Connected(p->me.ipText);
    p->Connected(teacher.me.ipText);
    Exchange(teacher, *p);
  }
  ASSERT_TRUE(bob.Listed(10) && bob.Listed(10)->verified) << "both ends prove themselves";
  ASSERT_TRUE(teacher.Listed(20));
  EXPECT_TRUE(teacher.Listed(20)->verified);
  EXPECT_EQ(teacher.Listed(20)->ip, "10.0.0.20") << "the impostor did not take bob's entry";
  EXPECT_EQ(teacher.ui.notices.at(0), "来自 10.0.0.66 的连接自称用户 20，但密钥与记住的不符，已拒绝");
  EXPECT_TRUE(old.Listed(10)) << "a copy without keys lists the teacher at once";
  // The teacher lists a copy without keys only once the legacy grace has passed on its own clock.
  EXPECT_FALSE(teacher.Listed(30)) << "... and is listed itself after the grace";
  // Advancing by exactly the grace makes the board tick due, and TickBoard is the call that adds
  // the old copy, marked unverified.
  teacher.clock.Advance(Session::kLegacyGraceMs);
  EXPECT_LE(teacher.copy.MsUntilBoardTick(), 0);
  teacher.copy.TickBoard();
  ASSERT_TRUE(teacher.Listed(30));
  EXPECT_FALSE(teacher.Listed(30)->verified);
}

}  // namespace
}  // namespace quorlux::test
