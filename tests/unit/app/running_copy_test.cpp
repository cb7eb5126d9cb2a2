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

struct NoBubble : ChatBubble {
  void ShowLine(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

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
  for (const RecordSchema& r : RecordSchemas()) {
    const bool handled = r.owner != RecordOwner::None && r.route != RecordRoute::Discard;
    EXPECT_EQ(copy.session().Records().Registered(r.code), handled) << r.name;
  }

  // A chat line from a known user reaches the chat through the session.
  copy.Start();
  auto announce = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, 20);
  announce.user = MakeUserRecord(20, "bob", "02-00-00-00-00-02", "10.0.0.20");
  auto line = MakeRecord<ChatRecord>(MSG_CHAT, 20);
  line.senderId = 20;
  SetField(line.text, "hello");
  for (std::vector<uint8_t> bytes : {WireBytes(announce), WireBytes(line)})
    copy.OnNetEvent({NetEvent::Kind::Record, "10.0.0.20", kPeerPort, false, std::move(bytes)});
  ASSERT_EQ(bubble.lines.size(), 1u);
  EXPECT_NE(bubble.lines[0].find("hello"), std::string::npos);
}

}  // namespace
}  // namespace quorlux::test
