// Chat on a virtual LAN: lines reach the ticked users, show in the bubble
// and land in every chat record file.

#include "group_fixture.h"

#include "app/identity.h"
#include "base/text_codec.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <fstream>
#include <regex>
#include <sstream>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class ChatE2E : public GroupE2E {
 protected:
  static std::string Record(VirtualLan& lan, int host) {
    std::ifstream in(lan.Home(host) + "/Log/chatrec.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return GbkToUtf8(ss.str());
  }
  static std::optional<Json> WaitChat(Copy& c, const std::string& text, std::chrono::milliseconds t = 5s) {
    return c.proc->WaitFor([&](const Json& e) { return e.value("event", "") == "chat" && e["text"] == text; }, t);
  }
  static std::string Hex(const void* data, std::size_t n) {
    std::string out;
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%02x", static_cast<const uint8_t*>(data)[i]);
      out += buf;
    }
    return out;
  }
};

}  // namespace

TEST_F(ChatE2E, LineReachesTickedUsersAndEveryRecord) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"老师", "bob", "carol"});
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[2].id}});
  c[0].proc->Send({{"cmd", "chat"}, {"text", "  同学们好 "}});
  EXPECT_TRUE(WaitChat(c[0], "老师 说:同学们好"));
  EXPECT_TRUE(WaitChat(c[1], "老师 说: 同学们好"));
  EXPECT_TRUE(WaitChat(c[2], "老师 说: 同学们好"));
  std::regex own("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\r\n 老师 说:同学们好\r\n");
  std::regex received("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d\r\n 老师 说: 同学们好\r\n");
  EXPECT_TRUE(std::regex_match(Record(lan, 0), own)) << Record(lan, 0);
  EXPECT_TRUE(std::regex_match(Record(lan, 1), received)) << Record(lan, 1);
  EXPECT_TRUE(std::regex_match(Record(lan, 2), received)) << Record(lan, 2);
}

TEST_F(ChatE2E, BroadcastMemberKeepsHisLinesAndStrangersAreUsers) {
  VirtualLan lan(2);
  std::vector<Copy> c = StartAll(lan, {"teacher", "student"});
  FormGroup(c[0], {&c[1]}, "广播", 2);
  ExpectEverywhere({&c[0], &c[1]}, {c[0].id, c[1].id}, "广播");
  c[1].proc->Send({{"cmd", "tick"}, {"id", c[0].id}});
  c[1].proc->Send({{"cmd", "chat"}, {"text", "hello"}});
  EXPECT_TRUE(WaitChat(c[1], "student 说:hello"));
  EXPECT_FALSE(WaitChat(c[0], "student 说: hello", 500ms)) << "a plain member's line stays home";
  EXPECT_NE(Record(lan, 1).find("student 说:hello"), std::string::npos);

  // A line in the name of a user nobody knows is refused (a copy speaks
  // only for its own user); the student's own line with a line break must
  // not forge a second entry in the record file.
  auto rec = MakeRecord<ChatRecord>(MSG_CHAT, 4242);
  rec.senderId = 4242;
  SetField(rec.text, "stranger");
  c[1].proc->Send({{"cmd", "send_raw"}, {"ip", c[0].ip}, {"hex", Hex(&rec, sizeof rec)}});
  rec.h.senderId = c[1].id;
  rec.senderId = c[1].id;
  SetField(rec.text, "x\r\n2020-01-01 00:00\r\n 老师 说:fake");
  c[1].proc->Send({{"cmd", "send_raw"}, {"ip", c[0].ip}, {"hex", Hex(&rec, sizeof rec)}});
  EXPECT_TRUE(WaitChat(c[0], "student 说: x  2020-01-01 00:00   老师 说:fake"));
  for (const Json& e : c[0].proc->History())
    EXPECT_NE(e.value("text", ""), "用户 说: stranger") << "refused: it came over the student's connection";
  std::string file = Record(lan, 0);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2) << file;
}

TEST_F(ChatE2E, WithNobodyTickedALineReachesTheGroupAndIsNotShownAsSentInTheLobby) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, {"teacher", "bob", "carol", "dave"});
  FormGroup(c[0], {&c[1], &c[2]}, "一班");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[1].id, c[2].id}, "一班");
  auto selection = WaitRoster(c[0], [](const Json& r) { return r["selection"].empty(); });
  ASSERT_TRUE(selection) << "inviting clears the ticks";

  c[0].proc->Send({{"cmd", "chat"}, {"text", "请看黑板"}});
  EXPECT_TRUE(WaitChat(c[0], "teacher 说:请看黑板"));
  EXPECT_TRUE(WaitChat(c[1], "teacher 说: 请看黑板"));
  EXPECT_TRUE(WaitChat(c[2], "teacher 说: 请看黑板"));

  // In the lobby nobody ticked means nobody: the line is refused, neither
  // shown nor recorded, and it reaches no one.
  c[3].proc->Send({{"cmd", "chat"}, {"text", "有人吗"}});
  auto sent = c[3].proc->WaitFor([](const Json& e) { return e.value("event", "") == "chat_sent"; }, 5s);
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)["result"], "nobody");
  // A marker line sent after it fences the check: once the ticked teacher
  // has the marker, the refused line would have arrived before it.
  c[3].proc->Send({{"cmd", "tick"}, {"id", c[0].id}});
  c[3].proc->Send({{"cmd", "chat"}, {"text", "marker"}});
  EXPECT_TRUE(WaitChat(c[0], "dave 说: marker"));
  for (std::size_t i = 0; i < c.size(); ++i)
    for (const Json& e : c[i].proc->History())
      EXPECT_EQ(e.value("text", "").find("有人吗"), std::string::npos) << "copy " << i;
  EXPECT_EQ(Record(lan, 3).find("有人吗"), std::string::npos);
}
