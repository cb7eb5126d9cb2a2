// The lobby on a virtual LAN: discovery, announcements, logout, lost
// connections, rename, refresh, and hostile input over the wire.

#include "lobby_fixture.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quorlux::test;

namespace {

std::string Hex(const std::vector<uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// A record of `size` bytes: code, sender, then `fill` everywhere else.
std::vector<uint8_t> Record(uint16_t code, uint32_t sender, std::size_t size, uint8_t fill = 0) {
  std::vector<uint8_t> r(size, fill);
  if (size >= 2) {
    r[0] = code & 0xFF;
    r[1] = code >> 8;
  }
  for (int i = 0; i < 4 && size >= 20; ++i) r[16 + i] = (sender >> (8 * i)) & 0xFF;
  return r;
}

class LobbyE2E : public LanTest {};

}  // namespace

TEST_F(LobbyE2E, CopiesListEachOtherAndGoAwayByQuitOrKill) {
  VirtualLan lan(3);
  std::vector<std::string> names = {"alice", "bob", "carol"};
  std::vector<Copy> c;
  for (int i = 0; i < 3; ++i) c.push_back(Start(lan, i, names[i]));
  std::set<uint32_t> all = {c[0].id, c[1].id, c[2].id};
  ASSERT_EQ(all.size(), 3u) << "every host has its own MAC, so its own id";

  for (int i = 0; i < 3; ++i) {
    auto r = WaitUsers(c[i], all);
    ASSERT_TRUE(r) << "copy " << i << " does not list all three";
    EXPECT_EQ((*r)["groups"], Json::array({"QUORL大厅"}));
    for (const Json& u : (*r)["users"]) EXPECT_EQ(u["group"], "QUORL大厅");
    for (const Copy& other : c) {
      auto notice = WaitNotice(c[i], other.name + " 上线了！");
      EXPECT_TRUE(notice) << names[i] << " saw no arrival notice for " << other.name;
    }
    // The user's own entry carries the address the copy announced.
    for (const Json& u : (*r)["users"]) {
      if (u["id"] == c[i].id) {
        EXPECT_EQ(u["ip"], c[i].ip);
      }
    }
  }

  // A copy that quits logs out: the others show the notice and drop it.
  c[2].proc->Send({{"cmd", "quit"}});
  EXPECT_EQ(c[2].proc->WaitExit(), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(WaitNotice(c[i], "carol 退出了QUORL")) << names[i];
    EXPECT_TRUE(WaitUsers(c[i], {c[0].id, c[1].id})) << names[i];
  }

  // A copy that vanishes without a word goes after the connection time-out,
  // without a notice.
  std::size_t noticesBefore = Notices(c[0]).size();
  c[1].proc->Kill(SIGKILL);
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUsers(c[0], {c[0].id}, std::chrono::milliseconds(kTestPeerTimeoutMs * 4)));
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(kTestPeerTimeoutMs / 2));
  EXPECT_EQ(Notices(c[0]).size(), noticesBefore) << "a lost connection shows no notice";
}

TEST_F(LobbyE2E, RenameReachesEveryoneAndALateStarterIsFoundOncePluggedIn) {
  VirtualLan lan(2);
  Copy a = Start(lan, 0, "alice");
  Copy b = Start(lan, 1, "bob");
  ASSERT_TRUE(WaitUsers(a, {a.id, b.id}));
  ASSERT_TRUE(WaitUsers(b, {a.id, b.id}));

  a.proc->Send({{"cmd", "rename"}, {"name", "黄河长江"}});
  std::string expected = "用户 " + std::to_string(static_cast<int32_t>(a.id)) + " 变更用户名为 黄河长江";
  EXPECT_TRUE(WaitNotice(b, expected));
  auto named = [&](const Json& r) {
    for (const Json& u : r["users"])
      if (u["id"] == a.id) return u["name"] == "黄河长江";
    return false;
  };
  EXPECT_TRUE(WaitRoster(b, named));
  EXPECT_TRUE(WaitRoster(a, named));
  std::ifstream ini(lan.Home(0) + "/Logininfo/chat_rec.INI", std::ios::binary);
  std::stringstream text;
  text << ini.rdbuf();
  EXPECT_NE(text.str().find("\xBB\xC6\xBA\xD3"), std::string::npos) << "黄河 stored in GBK";

  // A third copy starts with its cable out: its ping reaches only itself.
  int h = lan.AddHost();
  ASSERT_TRUE(lan.Unplug(h));
  Copy late = Start(lan, h, "carol");
  ASSERT_TRUE(WaitUsers(late, {late.id}));
  ASSERT_TRUE(lan.Plug(h));
  // Its pings go on after the first one: nobody has to press "更新用户".
  EXPECT_TRUE(WaitUsers(a, {a.id, b.id, late.id}, 20s));
  EXPECT_TRUE(WaitUsers(late, {a.id, b.id, late.id}, 20s));
  EXPECT_TRUE(WaitNotice(a, "carol 上线了！"));
}

TEST_F(LobbyE2E, HostileInputNeitherCrashesNorHangsACopy) {
  VirtualLan lan(2);
  Copy victim = Start(lan, 0, "victim");
  Copy evil = Start(lan, 1, "evil");
  ASSERT_TRUE(WaitUsers(victim, {victim.id, evil.id}));
  ASSERT_TRUE(WaitUsers(evil, {victim.id, evil.id}));

  auto send = [&](const std::vector<uint8_t>& bytes, int count = 1) {
    evil.proc->Send({{"cmd", "send_raw"}, {"ip", victim.ip}, {"hex", Hex(bytes)}, {"count", count}});
  };
  const uint32_t stranger = 0x7777;
  // Short records and wrong sizes.
  send({0x4C});
  send(Record(1100, stranger, 31));
  send(Record(1100, stranger, 200));
  send(Record(221, evil.id, 100));
  send(Record(150, evil.id, 40));
  // Texts without NUL from a stranger: an announcement whose every field is
  // full, then a rename and group records naming groups without end.
  std::vector<uint8_t> announce = Record(1100, stranger, 416, 'A');
  for (int i = 0; i < 4; ++i) announce[32 + i] = (stranger >> (8 * i)) & 0xFF;
  send(announce);
  send(Record(221, stranger, 184, 'B'));
  for (uint16_t code : {158, 159, 181, 182, 183, 184})
    send(Record(code, evil.id, 288, 'G'));
  send(Record(161, stranger, 40, 0xFF));
  send(Record(186, evil.id, 40, 0xFF));
  // Central notices from a peer, one with a length far beyond its record.
  std::vector<uint8_t> link = Record(142, 0xFFFFFFFF, 64, 'L');
  send(link);
  send(Record(141, evil.id, 64, 'N'));
  // Unknown codes, codes whose low byte looks like a transport
  // notification, reserved codes, and a flood.
  for (uint16_t code : {0, 14, 17, 20, 26, 162, 171, 0xFFFF, 0x1234})
    send(Record(code, evil.id, 64, 0xEE));
  send(Record(221, evil.id, 184, 'F'), 3000);
  // Raw datagrams on the peer port: bad discovery datagrams and noise.
  for (const std::string& hex : {std::string("51584450"), std::string("5158445002010000"),
                                 std::string("5158445001090000"), std::string("00"),
                                 std::string(4000, 'f')})
    evil.proc->Send({{"cmd", "send_datagram"}, {"ip", victim.ip}, {"hex", hex}});

  // The victim still answers and still lists the sender; the well-formed
  // announcement of a stranger over the sender's connection was refused (a
  // connection speaks for the one user it announced first).
  auto flooded = WaitRoster(victim, [&](const Json& r) {
    for (const Json& u : r["users"])
      if (u["id"] == evil.id) return u["name"] == std::string(148, 'F');
    return false;
  }, 20s);
  EXPECT_TRUE(flooded) << "the flood's renames arrived in full";
  // Datagrams and records travel separately: ask until the datagrams are in.
  std::optional<Json> stats;
  for (int i = 0; i < 50; ++i) {
    victim.proc->Send({{"cmd", "stats"}});
    stats = victim.proc->WaitForEvent("stats", 20s);
    ASSERT_TRUE(stats) << "the victim hangs";
    if ((*stats)["datagrams_dropped"].get<int>() >= 3) break;
    std::this_thread::sleep_for(100ms);
  }
  victim.proc->Send({{"cmd", "roster"}});
  auto roster = WaitRoster(victim, [](const Json&) { return true; });
  ASSERT_TRUE(roster);
  std::set<uint32_t> ids = UserIds(*roster);
  EXPECT_EQ(ids, (std::set<uint32_t>{victim.id, evil.id}));
  for (const Json& u : (*roster)["users"]) {
    if (u["id"] == evil.id) {
      EXPECT_EQ(u["ip"], evil.ip);
    }
  }
  EXPECT_FALSE(victim.proc->WaitFor(
      [](const Json& e) { return e.value("event", "") == "popup"; }, 200ms))
      << "peers cannot push notices";
  EXPECT_GT((*stats)["ignored_records"].get<int>(), 5);
  EXPECT_GE((*stats)["datagrams_dropped"].get<int>(), 3) << stats->dump();

  victim.proc->Send({{"cmd", "quit"}});
  EXPECT_EQ(victim.proc->WaitExit(), 0);
}

TEST_F(LobbyE2E, NoticesComeOnlyFromTheCentralEndpoint) {
  VirtualLan lan(3);
  // The student's central endpoint is the copy on host 1, standing in for it.
  std::filesystem::create_directories(lan.Home(0) + "/Logininfo");
  std::ofstream(lan.Home(0) + "/Logininfo/SerIpPort.ini")
      << "[Server]\r\nServerIp=" << lan.Address(1) << "\r\nServerPort=55666\r\n";
  Copy teacher = Start(lan, 1, "teacher");
  Copy student = Start(lan, 0, "student");
  Copy peer = Start(lan, 2, "peer");
  for (Copy* c : {&student, &teacher, &peer})
    ASSERT_TRUE(WaitUsers(*c, {student.id, teacher.id, peer.id})) << c->name;

  auto notice = [](uint16_t code, uint32_t n, const std::string& body) {
    std::vector<uint8_t> r = Record(code, n, 32);
    r.insert(r.end(), body.begin(), body.end());
    r.push_back(0);
    return Hex(r);
  };
  peer.proc->Send({{"cmd", "send_raw"}, {"ip", student.ip}, {"hex", notice(141, 0, "from a peer")}});
  teacher.proc->Send({{"cmd", "send_raw"}, {"ip", student.ip}, {"hex", notice(141, 0, "hello class")}});
  auto info = student.proc->WaitForEvent("popup");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["text"], "hello class") << "the peer's notice was ignored";
  EXPECT_EQ((*info)["kind"], 0);
  EXPECT_EQ((*info)["seconds"], 30);

  std::string body = "see";
  body += '\0';
  body += "http://10.231.0.3/x";
  teacher.proc->Send({{"cmd", "send_raw"}, {"ip", student.ip}, {"hex", notice(142, 4, body)}});
  auto link = student.proc->WaitForEvent("popup");
  ASSERT_TRUE(link);
  EXPECT_EQ((*link)["kind"], 6);
  EXPECT_EQ((*link)["arg"], "http://10.231.0.3/x");
  student.proc->Send({{"cmd", "answer"}, {"id", (*link)["id"]}, {"button", "view"}});
  auto opened = student.proc->WaitForEvent("open_link");
  ASSERT_TRUE(opened);
  EXPECT_EQ((*opened)["link"], "http://10.231.0.3/x");
}
