/*
 * Runs ChatService against in-memory fakes and checks the outcome of each call. FakeLink plays the
 * network and can refuse chosen ids. FakeUi keeps every message box text, and FakeBubble keeps
 * every shown line. The chat record is a log file under a temporary directory, and the tests read
 * it back to see what was written. The cases cover empty input, sending to ticked users, a failed
 * send, sending while muted or stopped, falling back to group members, received lines, the size
 * limit of the text field, and the record viewer.
 */
#include "../base/temp_dir.h"
#include "base/text_codec.h"
#include "chat/chat_record_file.h"
#include "chat/chat_service.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <regex>
#include <sstream>

using namespace quorlux;

namespace {

// The local id is always 7. SendRecord returns false for ids in `unreachable` and records nothing
// for them; any other send is copied into `sent` in call order. NameOf answers "用户" for unknown
// ids, and the received-line cases rely on that.
struct FakeLink : ChatLink {
  bool running = true, muted = false, inGroup = false;
  std::vector<ChatTarget> selection, members;
  std::set<uint32_t> unreachable;
  std::map<uint32_t, std::string> names;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> sent;

  uint32_t LocalUserId() const override { return 7; }
  std::string LocalName() const override { return "老师"; }
  bool Running() const override { return running; }
  std::vector<ChatTarget> Selection() const override { return selection; }
  bool MutedByBroadcastGroup() const override { return muted; }
  bool InGroup() const override { return inGroup; }
  std::vector<ChatTarget> GroupMembers() const override { return members; }
  std::string NameOf(uint32_t id) const override {
    auto it = names.find(id);
    return it == names.end() ? "用户" : it->second;
  }
  bool SendRecord(const ChatTarget& to, std::span<const uint8_t> r) override {
    if (unreachable.count(to.id)) return false;
    sent.emplace_back(to.id, std::vector<uint8_t>(r.begin(), r.end()));
    return true;
  }
};

// Every box is answered Ok, so a test only checks which texts were shown.
struct FakeUi : UiPort {
  std::vector<std::string> boxes;
  Answer MessageBox(std::string_view text, Buttons) override {
    boxes.emplace_back(text);
    return Answer::Ok;
  }
};

struct FakeBubble : ChatBubble {
  std::vector<std::string> lines;
  void ShowLine(const std::string& t) override { lines.push_back(t); }
};

// The record file's bytes are converted from GBK, so tests can match them against UTF-8 literals.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return GbkToUtf8(ss.str());
}

// The members are built in declaration order. `tmp` therefore exists before the log file, and
// `chat` is built last over references to the fakes declared above it.
class ChatTest : public ::testing::Test {
 protected:
  TempDirFixture tmp;
  LogFile record{"chatrec.log"};
  FakeLink link;
  FakeUi ui;
  FakeBubble bubble;
  ChatService chat{link, ui, bubble, record};

  // Every entry gets port 55666, which is non-zero, so no ticked user is skipped for lacking a
  // port.
  void Tick(std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) link.selection.push_back({id, "10.231.0." + std::to_string(id), 55666});
  }
};

}  // namespace

// Whitespace-only input counts as empty. Only a call with the flag false shows exactly one warning
// box; with the flag true the call stays silent.
TEST_F(ChatTest, EmptyInputWarnsOnlyFromTheButton) {
  for (const char* input : {"", "   \t "}) {
    EXPECT_EQ(chat.OnSendChat(input, true).result, ChatService::SendResult::Empty);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(chat.OnSendChat(input, false).result, ChatService::SendResult::Empty);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0], kEmptyChatText);
    ui.boxes.clear();
  }
  EXPECT_TRUE(link.sent.empty());
  EXPECT_TRUE(bubble.lines.empty());
}

// Surrounding spaces are trimmed before sending. Each record is 616 bytes. The shown line has no
// space after the colon, unlike received lines. The record entry is a timestamp line followed by
// an indented line, both ending in CRLF.
TEST_F(ChatTest, LineGoesToEveryTickedUserAndIntoTheOwnRecord) {
  Tick({2, 3});
  auto out = chat.OnSendChat("  大家好 ", false);
  EXPECT_EQ(out.result, ChatService::SendResult::Sent);
  EXPECT_TRUE(out.clearInput);
  ASSERT_EQ(link.sent.size(), 2u);
  for (auto& [id, bytes] : link.sent) {
    ASSERT_EQ(bytes.size(), 616u);
    auto rec = *ReadRecord<ChatRecord>(bytes.data(), bytes.size());
    EXPECT_EQ(rec.h.type, MSG_CHAT);
    EXPECT_EQ(HeaderSender(rec.h), 7u);
    EXPECT_EQ(rec.senderId, 7u);
    EXPECT_EQ(FieldUtf8(rec.text), "大家好");
  }
  EXPECT_EQ(bubble.lines, std::vector<std::string>{"老师 说:大家好\n"});
  EXPECT_TRUE(std::regex_match(Slurp("Log/chatrec.log"),
                               std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\r\n 老师 说:大家好\r\n")));
}

// User 2 is reached, user 3 fails, and user 4 is never tried. The input is still cleared because
// user 2 got the line, but nothing is shown and no record file appears.
TEST_F(ChatTest, FailedSendStopsTheWalkAndRecordsNothing) {
  Tick({2, 3, 4});
  link.unreachable = {3};
  auto out = chat.OnSendChat("hi", false);
  EXPECT_EQ(out.result, ChatService::SendResult::SendFailed);
  EXPECT_TRUE(out.clearInput) << "user 2 already got the line";
  ASSERT_EQ(link.sent.size(), 1u);
  EXPECT_EQ(link.sent[0].first, 2u);
  EXPECT_TRUE(bubble.lines.empty());
  EXPECT_FALSE(record.Exists());
}

// Assigning a new FakeLink resets the fake in place, and the service still sees it because it
// holds the same object.
TEST_F(ChatTest, LinesThatLeaveNobodyAreStillShownAndRecorded) {
  struct Case { const char* why; bool running, muted; bool tick; } cases[] = {
      {"plain member of a broadcast group", true, true, true},
      {"plain member of a broadcast group, nobody ticked", true, true, false},
      {"network stopped", false, false, true}};
  for (auto& c : cases) {
    link = FakeLink{};
    link.running = c.running;
    link.muted = c.muted;
    if (c.tick) Tick({2});
    bubble.lines.clear();
    EXPECT_EQ(chat.OnSendChat("x", true).result, ChatService::SendResult::Sent) << c.why;
    EXPECT_TRUE(link.sent.empty()) << c.why;
    EXPECT_EQ(bubble.lines.size(), 1u) << c.why;
  }
}

// With nothing ticked, members with port 0 are left out. When nobody is reached, the input is kept
// and nothing is shown.
TEST_F(ChatTest, WithNobodyTickedALineGoesToTheGroupOrIsNotShownAsSent) {
  struct Case {
    const char* why;
    bool inGroup;
    std::vector<ChatTarget> members;
    std::vector<uint32_t> reached;  // empty: refused
  } cases[] = {
      {"in a group: every member", true, {{2, "10.0.0.2", 1}, {3, "10.0.0.3", 1}}, {2, 3}},
      {"in a group: members without a port are skipped", true, {{2, "10.0.0.2", 0}, {3, "10.0.0.3", 1}}, {3}},
      {"in the lobby", false, {}, {}},
      {"alone in a group", true, {}, {}},
  };
  for (auto& c : cases) {
    link = FakeLink{};
    link.inGroup = c.inGroup;
    link.members = c.members;
    bubble.lines.clear();
    ChatService::Outcome out = chat.OnSendChat("大家好", true);
    std::vector<uint32_t> reached;
    for (auto& [id, bytes] : link.sent) reached.push_back(id);
    EXPECT_EQ(reached, c.reached) << c.why;
    if (c.reached.empty()) {
      EXPECT_EQ(out.result, ChatService::SendResult::NoRecipients) << c.why;
      EXPECT_FALSE(out.clearInput) << c.why << ": the line stays in the input";
      EXPECT_TRUE(bubble.lines.empty()) << c.why << ": not shown as sent";
    } else {
      EXPECT_EQ(out.result, ChatService::SendResult::Sent) << c.why;
      EXPECT_EQ(bubble.lines, std::vector<std::string>{"老师 说:大家好\n"}) << c.why;
    }
  }
  // Four newlines means two entries of two lines each, one per case that reached someone.
  std::string file = Slurp("Log/chatrec.log");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 4) << "only the two delivered lines are recorded";
}

// The name comes from `senderId`, not the header's sender. Each CR and LF becomes a space:
// "a\r\n2026" shows as "a  2026", so forged text stays on one line in both the bubble and the
// record.
TEST_F(ChatTest, ReceivedLinesNameTheSenderFromTheBodyAndStayOneLine) {
  link.names[2] = "学生甲";
  struct Case { uint32_t sender; std::string text; std::string bubble; } cases[] = {
      {2, "你好", "学生甲 说: 你好\n"},
      {99, "hi", "用户 说: hi\n"},
      {2, "a\r\n2026-01-01 00:00\r\n 老师 说:forged", "学生甲 说: a  2026-01-01 00:00   老师 说:forged\n"},
  };
  for (auto& c : cases) {
    auto rec = MakeRecord<ChatRecord>(MSG_CHAT, 12345);  // header sender is not the one read
    rec.senderId = c.sender;
    SetField(rec.text, c.text);
    chat.ShowPeerChatLine(rec);
    EXPECT_EQ(bubble.lines.back(), c.bubble);
  }
  std::string file = Slurp("Log/chatrec.log");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 6) << "three entries of two lines each";
}

// The text limit is 575 bytes, counted in GBK. For example, 571 ASCII bytes plus two Chinese
// characters of two bytes each makes 575.
TEST_F(ChatTest, TextFieldLimits) {
  std::string full(575, 'a');
  EXPECT_TRUE(FitsChatRecord(full));
  EXPECT_FALSE(FitsChatRecord(full + "a"));
  EXPECT_TRUE(FitsChatRecord(std::string(571, 'a') + "大厅"));  // 575 bytes in GBK
  EXPECT_FALSE(FitsChatRecord(std::string(572, 'a') + "大厅"));
  Tick({2});
  chat.OnSendChat(full, false);
  auto rec = *ReadRecord<ChatRecord>(link.sent[0].second.data(), 616);
  EXPECT_EQ(FieldText(rec.text).size(), 575u);
  // A hostile record without any NUL is read within its field only.
  std::memset(rec.text, 'b', sizeof rec.text);
  chat.ShowPeerChatLine(rec);
  EXPECT_EQ(bubble.lines.back(), "用户 说: " + std::string(576, 'b') + "\n");
}

// Loading a missing record creates the file and reports it empty. After a delete, loading reports
// empty again.
TEST_F(ChatTest, RecordViewerShowsPlaceholderAndDeletes) {
  auto empty = LoadChatRecord(record);
  EXPECT_TRUE(empty.empty);
  EXPECT_TRUE(record.Exists()) << "opening creates the file";
  chat.ShowOwnChatLine("一");
  auto full = LoadChatRecord(record);
  EXPECT_FALSE(full.empty);
  EXPECT_NE(full.text.find("老师 说:一"), std::string::npos);
  ASSERT_TRUE(DeleteChatRecord(record));
  EXPECT_TRUE(LoadChatRecord(record).empty);
}
