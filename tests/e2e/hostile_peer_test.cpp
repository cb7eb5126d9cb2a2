// A third copy on the virtual LAN that forges records in other users' names,
// floods a copy with announcements, offers and invitations; and copies
// restarted within the connection time-out.

#include "forged_records.h"

#include "app/identity.h"
#include "base/text_codec.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <signal.h>

#include <fstream>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class HostilePeerE2E : public ForgingE2E {
 protected:
  // Asks for a fresh roster and takes the next roster event. On time-out it records a non-fatal
  // failure and returns empty Json, so later comparisons fail rather than crash.
  static Json Roster(Copy& c) {
    c.proc->Send({{"cmd", "roster"}});
    auto r = c.proc->WaitFor([](const Json& e) { return e.value("event", "") == "roster"; });
    EXPECT_TRUE(r);
    return r ? *r : Json{};
  }
  // The roster without the entry of `except` (whose name the fence changes).
  static Json Comparable(Json roster, uint32_t except) {
    // User order is kept. Keys of the roster other than users, groups and me are left out of the
    // comparison.
    Json users = Json::array();
    for (const Json& u : roster["users"])
      if (u["id"] != except) users.push_back(u);
    return {{"users", users}, {"groups", roster["groups"]}, {"me", roster["me"]}};
  }
  // Reads only what History() already holds. `from` is a size taken earlier, so only events after
  // that mark are counted.
  static int CountSince(const Copy& c, std::size_t from, const std::function<bool(const Json&)>& match) {
    int n = 0;
    const auto& h = c.proc->History();
    for (std::size_t i = from; i < h.size(); ++i) n += match(h[i]) ? 1 : 0;
    return n;
  }
};

TEST_F(HostilePeerE2E, RecordsForgedInOtherUsersNamesChangeNothingOnTheVictim) {
  VirtualLan lan(4);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "dave", "carl"});
  Copy& victim = c[0];
  Copy& bob = c[1];
  Copy& dave = c[2];
  Copy& forger = c[3];
  // Bob leads "G" with Dave; the forger leads "H"; the victim is in the lobby
  // and has offered Bob a file he has not answered yet.
  FormGroup(bob, {&dave}, "G");
  // The forger leads its own group "H", so records naming H refer to a group that exists.
  forger.proc->Send({{"cmd", "create_group"}, {"name", "H"}});
  ASSERT_TRUE(WaitMe(forger, 2, forger.id));
  ExpectEverywhere({&victim}, {bob.id, dave.id}, "G");
  ExpectEverywhere({&victim}, {forger.id}, "H");
  // A 5000-byte file in the victim's home, offered to bob below.
  std::ofstream(lan.Home(0) + "/lesson.bin", std::ios::binary) << std::string(5000, 'x');
  victim.proc->Send({{"cmd", "tick"}, {"id", bob.id}});
  victim.proc->Send({{"cmd", "send_file"}, {"path", lan.Home(0) + "/lesson.bin"}});
  // Bob's pop-up shows the offer is pending. The forged cancel and reply records below thus have a
  // real transfer they could start or drop.
  ASSERT_TRUE(WaitPopup(bob, 3));
  Json before = Comparable(Roster(victim), forger.id);
  std::size_t mark = victim.proc->History().size();

  // The id given to MakeRecord is the one the record claims as sender, though every record is sent
  // over the forger's connection. The rename also carries bob's id in its body.
  auto rename = MakeRecord<RenameRecord>(MSG_RENAME, bob.id);
  rename.senderId = bob.id;
  SetField(rename.newName, "forged");
  auto leave = MakeRecord<MemberRecord>(MSG_GROUP_LEAVE, dave.id);
  leave.memberId = dave.id;
  auto admit = GroupRec(MSG_GROUP_JOIN_ACCEPT, victim.id, "G", 1);
  admit.h.argA = bob.id;
  auto kick = MakeRecord<MemberRecord>(MSG_GROUP_KICK, bob.id);
  kick.memberId = dave.id;
  auto offer = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, bob.id);
  SetField(offer.fileName, "forged.txt");
  offer.ask = 1;
  offer.fileSize = 10;
  auto cancel = MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, bob.id);
  // Same record as `cancel` except argA = 2, so both variants of message 172 are tried.
  auto cancelReceive = cancel;
  cancelReceive.h.argA = 2;
  auto accept = MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, bob.id);
  accept.h.argA = 1;
  struct Case {
    const char* what;
    std::string hex;
  } cases[] = {
      {"1101 logout of bob", HexOf(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, bob.id))},
      {"1101 logout of the victim", HexOf(MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, victim.id))},
      {"221 rename of bob", HexOf(rename)},
      {"158 invitation from bob", HexOf(GroupRec(MSG_GROUP_INVITE, bob.id, "G", 1))},
      {"159 bob accepts the forger's group", HexOf(GroupRec(MSG_GROUP_INVITE_ACCEPT, bob.id, "H"))},
      {"161 dave leaves", HexOf(leave)},
      {"181 the victim creates a group", HexOf(GroupRec(MSG_GROUP_CREATE, victim.id, "X"))},
      {"182 bob dissolves G", HexOf(GroupRec(MSG_GROUP_DISSOLVE, bob.id, "G"))},
      {"183 bob asks to join H", HexOf(GroupRec(MSG_GROUP_JOIN_REQUEST, bob.id, "H"))},
      {"184 bob admits the victim", HexOf(admit)},
      {"186 bob kicks dave", HexOf(kick)},
      {"170 offer from bob", HexOf(offer)},
      {"172 bob breaks off", HexOf(cancel)},
      {"172 bob breaks off his receive", HexOf(cancelReceive)},
      {"201 bob accepts the victim's offer", HexOf(accept)},
  };
  // Each forged record goes from the forger's copy to the victim. Fence follows last, and the
  // checks below run after it.
  for (const Case& k : cases) Raw(forger, victim, k.hex);
  Fence(forger, victim, "fence");

  // Equal snapshots mean no forged record moved bob, dave or the victim, added or removed a group,
  // or changed the victim's own state.
  EXPECT_EQ(Comparable(Roster(victim), forger.id), before);
  EXPECT_EQ(CountSince(victim, mark, [](const Json& e) { return e.value("event", "") == "popup"; }), 0);
  EXPECT_EQ(CountSince(victim, mark, [](const Json& e) { return e.value("event", "") == "msgbox"; }), 0);
  // A transfer_gone event or a started transfer would show that a forged 172 or 201 acted on the
  // victim's real offer to bob.
  EXPECT_EQ(CountSince(victim, mark,
                       [](const Json& e) {
                         std::string ev = e.value("event", "");
                         return ev == "transfer_gone" || (ev == "transfer" && e.value("started", false));
                       }),
            0)
      << "the victim's offer to bob is neither started nor dropped";
  victim.proc->Send({{"cmd", "stats"}});
  auto stats = victim.proc->WaitForEvent("stats");
  ASSERT_TRUE(stats);
  // At least one refusal per case (15 cases). GE allows other refused records to be counted too.
  EXPECT_GE((*stats)["refused_records"].get<int>(), static_cast<int>(std::size(cases)));
}

TEST_F(HostilePeerE2E, FloodsOfAnnouncementsOffersAndInvitationsStayBounded) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "carl"});
  Copy& victim = c[0];
  Copy& bob = c[1];
  Copy& forger = c[2];
  forger.proc->Send({{"cmd", "create_group"}, {"name", "H"}});
  ASSERT_TRUE(WaitMe(forger, 2, forger.id));
  ExpectEverywhere({&victim}, {forger.id}, "H");
  std::size_t mark = victim.proc->History().size();

  // 3,000 announcements with fresh ids over one connection.
  for (uint32_t i = 0; i < 3000; ++i) {
    auto a = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, 0x7FFF0000u + i);
    a.user = MakeUserRecord(0x7FFF0000u + i, "fake", "02-00-00-00-00-09", forger.ip);
    SetField(a.user.groupName, "H");
    Raw(forger, victim, HexOf(a));
  }
  // 2,000 offers, half in the forger's own name, half in bob's; 500
  // invitations into the forger's group.
  auto offer = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, forger.id);
  SetField(offer.fileName, "flood.bin");
  offer.ask = 1;
  offer.fileSize = 100;
  // The same offer is sent 1000 times in the forger's name, then 1000 times with the sender
  // changed to bob.
  Raw(forger, victim, HexOf(offer), 1000);
  offer.h.senderId = bob.id;
  Raw(forger, victim, HexOf(offer), 1000);
  Raw(forger, victim, HexOf(GroupRec(MSG_GROUP_INVITE, forger.id, "H", 1)), 500);
  Fence(forger, victim, "fence");

  Json roster = Roster(victim);
  // Exactly the three real copies: none of the 3000 announced ids may be listed.
  EXPECT_EQ(UserIds(roster), (std::set<uint32_t>{victim.id, bob.id, forger.id}));
  int popups = CountSince(victim, mark, [](const Json& e) { return e.value("event", "") == "popup"; });
  int dialogs = CountSince(victim, mark, [](const Json& e) { return e.value("event", "") == "transfer"; });
  // Printed for the log whether or not the bounds below hold.
  std::cout << "[ figures ] after 3000 announcements, 2000 offers, 500 invitations: " << UserIds(roster).size()
            << " users, " << popups << " pop-ups, " << dialogs << " transfer dialog events\n";
  EXPECT_LE(popups, 2) << "one offer and one invitation from the forger at most";
  EXPECT_LE(dialogs, 1);
}

TEST_F(HostilePeerE2E, CopyRestartedWithinTheConnectionTimeOutListsEveryoneAndIsListed) {
  VirtualLan lan(3);
  // The program's own time-out: a restart within it reuses address and port
  // while the others still hold the old connection.
  std::vector<std::string> env = {"QUORLUX_PEER_TIMEOUT_MS=5000"};
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "rita"}, {env, env, env});
  std::set<uint32_t> all = {c[0].id, c[1].id, c[2].id};
  // Rita is in alice's group when her copy dies; the new copy starts in the
  // lobby, and the others follow its announcement.
  FormGroup(c[0], {&c[2]}, "G");
  ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[0].id, c[2].id}, "G");
  // Both pauses, 200 ms and 3000 ms, are under the 5000 ms time-out, so the others still hold
  // Rita's old connection when she comes back.
  for (auto pause : {200ms, 3000ms}) {
    c[2].proc->Kill(SIGKILL);
    c[2].proc->WaitExit();
    std::this_thread::sleep_for(pause);
    // The same host index keeps address and home. Start rewrites the name file before launching.
    c[2] = Start(lan, 2, "rita", env);
    auto start = std::chrono::steady_clock::now();
    // Timed from when Start returns; the restarted copy must list all three within 2 s.
    EXPECT_TRUE(WaitUsers(c[2], all, 2s)) << "after a pause of " << pause.count() << " ms";
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "[ figures ] restarted after " << pause.count() << " ms: lists everyone after " << took.count()
              << " ms\n";
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(WaitUsers(c[i], all, 2s)) << c[i].name;
    // Membership in G is not carried over: the new copy is shown in the lobby everywhere.
    ExpectEverywhere({&c[0], &c[1], &c[2]}, {c[2].id}, kLobby);
  }
  // Once the stale connections have timed out, everybody still lists
  // everybody (they went without a "lost").
  std::this_thread::sleep_for(6s);
  for (Copy& x : c) {
    EXPECT_EQ(UserIds(Roster(x)), all) << x.name;
  }
}

}  // namespace
