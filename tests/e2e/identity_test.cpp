// Identity keys on a virtual LAN: a machine that takes another user's id
// (the low bytes of its hardware address made equal to his) is refused once
// that user's key is pinned, whether it comes while the owner's copy is
// dead or before the owner starts; the owner is accepted whenever he comes
// back; and where nobody pinned the id yet, a copy that proves a key wins
// over a copy without keys.

#include "group_fixture.h"

#include <signal.h>

#include <filesystem>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class IdentityE2E : public GroupE2E {
 protected:
  // A roster event that lists `id` at `ip` with that verified flag.
  static std::function<bool(const Json&)> ListedAt(uint32_t id, const std::string& ip, bool verified) {
    return [=](const Json& r) {
      for (const Json& u : r["users"])
        if (u["id"].get<uint32_t>() == id && u["ip"] == ip && u.value("verified", !verified) == verified) return true;
      return false;
    };
  }
  // Whether any roster event `c` showed so far listed `id` at `ip`.
  static bool EverListedAt(Copy& c, uint32_t id, const std::string& ip) {
    c.proc->Pump();
    for (const Json& e : c.proc->History()) {
      if (e.value("event", "") != "roster") continue;
      for (const Json& u : e["users"])
        if (u["id"].get<uint32_t>() == id && u["ip"] == ip) return true;
    }
    return false;
  }
  static std::optional<Json> WaitRefused(Copy& c, uint32_t id, const std::string& ip) {
    return c.proc->WaitFor(
        [&](const Json& e) {
          return e.value("event", "") == "identity_refused" && e["id"].get<uint32_t>() == id && e["ip"] == ip;
        },
        20s);
  }
  static Json ReadyOf(Copy& c) {
    for (const Json& e : c.proc->History())
      if (e.value("event", "") == "ready") return e;
    ADD_FAILURE() << c.name << " has no ready event";
    return Json{{"mac", "02-00-00-00-00-00"}};
  }
  // The hardware address of a second machine whose user id equals that of
  // the copy with hardware address `mac` ("02-51-AA-BB-CC-DD").
  static std::string SameIdMac(const std::string& mac, const std::string& prefix = "02:5e") {
    std::string low = mac.substr(5);
    for (char& ch : low)
      if (ch == '-') ch = ':';
    return prefix + low;
  }
};

TEST_F(IdentityE2E, AnImpostorOfAPinnedIdIsRefusedAndTheOwnersRestartIsAccepted) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"alice", "teacher"});
  Copy& alice = c[0];
  Copy& teacher = c[1];
  ASSERT_TRUE(WaitRoster(teacher, ListedAt(alice.id, alice.ip, true))) << "alice proved her key";

  // Alice's copy dies; within the connection time-out another machine
  // announces her id with a key of its own.
  ASSERT_TRUE(lan.SetMac(2, SameIdMac(ReadyOf(alice)["mac"])));
  alice.proc->Kill(SIGKILL);
  alice.proc->WaitExit();
  Copy mallory = Start(lan, 2, "mallory");
  ASSERT_EQ(mallory.id, alice.id);
  auto refused = WaitRefused(teacher, alice.id, mallory.ip);
  ASSERT_TRUE(refused) << "the teacher never refused the impostor";
  EXPECT_EQ((*refused)["reason"], "wrong_key");
  EXPECT_TRUE(WaitNotice(teacher, "来自 " + mallory.ip + " 的连接自称用户 " +
                                      std::to_string(static_cast<int32_t>(alice.id)) + "，但密钥与记住的不符，已拒绝"));

  // Alice restarts while the impostor still runs: she is listed, proven,
  // at her own address, and what the teacher says to her reaches her alone.
  ASSERT_TRUE(WaitRoster(teacher, [&](const Json& r) { return !UserIds(r).count(alice.id); }, 20s))
      << "alice's dead connection stayed listed";
  alice = Start(lan, 0, "alice");
  ASSERT_TRUE(WaitRoster(teacher, ListedAt(alice.id, alice.ip, true), 20s)) << "the owner's restart was refused";
  ASSERT_TRUE(WaitRoster(alice, ListedAt(teacher.id, teacher.ip, true), 20s));
  teacher.proc->Send({{"cmd", "tick"}, {"id", alice.id}, {"on", true}});
  teacher.proc->Send({{"cmd", "chat"}, {"text", "for alice only"}});
  EXPECT_TRUE(alice.proc->WaitFor(
      [](const Json& e) { return e.value("event", "") == "chat" && e["text"] == "teacher 说: for alice only"; }, 10s));
  EXPECT_FALSE(mallory.proc->WaitFor([](const Json& e) { return e.value("event", "") == "chat"; }, 2s))
      << "the impostor got chat addressed to the owner";
  EXPECT_FALSE(EverListedAt(teacher, alice.id, mallory.ip)) << "the impostor was listed under the owner's id";
  teacher.proc->Send({{"cmd", "stats"}});
  auto stats = teacher.proc->WaitForEvent("stats");
  ASSERT_TRUE(stats);
  EXPECT_GE((*stats)["identity_refused"].get<int>(), 1);

  // Alice's machine is reinstalled (a new key): refused, until the teacher
  // forgets her pin; then she is let in at once and her new key pinned.
  mallory.proc->Kill(SIGKILL);
  mallory.proc->WaitExit();
  alice.proc->Kill(SIGKILL);
  alice.proc->WaitExit();
  ASSERT_TRUE(std::filesystem::remove(lan.Home(0) + "/Logininfo/identity.key"));
  ASSERT_TRUE(WaitRoster(teacher, [&](const Json& r) { return !UserIds(r).count(alice.id); }, 20s));
  alice = Start(lan, 0, "alice");
  refused = WaitRefused(teacher, alice.id, alice.ip);
  ASSERT_TRUE(refused) << "a new key under a pinned id was not refused";
  EXPECT_EQ((*refused)["reason"], "wrong_key");
  teacher.proc->Send({{"cmd", "forget_pin"}, {"id", alice.id}});
  auto forgot = teacher.proc->WaitForEvent("pin_forgotten");
  ASSERT_TRUE(forgot);
  EXPECT_TRUE((*forgot)["found"].get<bool>());
  EXPECT_TRUE(WaitRoster(teacher, ListedAt(alice.id, alice.ip, true), 20s)) << "the forgotten pin kept her out";
}

TEST_F(IdentityE2E, AnIdTakenBeforeItsOwnerStartsIsRefusedOncePinnedAndLosesToAProofWhenNot) {
  VirtualLan lan(5);
  // The teacher meets alice once and pins her key; both go home.
  uint32_t aliceId = 0;
  std::string aliceMac;
  {
    std::vector<Copy> c = StartAll(lan, {"alice", "teacher"});
    ASSERT_TRUE(WaitRoster(c[1], ListedAt(c[0].id, c[0].ip, true)));
    aliceId = c[0].id;
    aliceMac = ReadyOf(c[0])["mac"];
    for (Copy& x : c) {
      x.proc->Send({{"cmd", "quit"}});
      EXPECT_EQ(x.proc->WaitExit(), 0);
    }
  }

  // Next lesson: the impostor is up first with alice's id; the teacher
  // (pins read from its file) refuses him and lists alice once she starts.
  ASSERT_TRUE(lan.SetMac(2, SameIdMac(aliceMac)));
  Copy mallory = Start(lan, 2, "mallory");
  Copy teacher = Start(lan, 1, "teacher");
  ASSERT_EQ(mallory.id, aliceId);
  auto refused = WaitRefused(teacher, aliceId, mallory.ip);
  ASSERT_TRUE(refused) << "the teacher never refused the impostor";
  EXPECT_EQ((*refused)["reason"], "wrong_key");
  Copy alice = Start(lan, 0, "alice");
  EXPECT_TRUE(WaitRoster(teacher, ListedAt(aliceId, alice.ip, true), 20s)) << "the owner was kept out";
  EXPECT_FALSE(EverListedAt(teacher, aliceId, mallory.ip));

  // Bob's id is pinned nowhere. A copy without keys takes it first: listed,
  // unverified. Bob's own copy proves a key: it takes his id over.
  ASSERT_TRUE(lan.SetMac(3, "02:51:0b:0b:0b:0b"));
  ASSERT_TRUE(lan.SetMac(4, "02:5f:0b:0b:0b:0b"));
  Copy old = Start(lan, 4, "oldbob", {"QUORLUX_TEST_OLD_COPY=1"});
  EXPECT_TRUE(WaitRoster(teacher, ListedAt(old.id, old.ip, false), 20s)) << "a copy without keys is listed as before";
  Copy bob = Start(lan, 3, "bob");
  ASSERT_EQ(bob.id, old.id);
  EXPECT_TRUE(WaitRoster(
      teacher,
      [&](const Json& r) { return ListedAt(bob.id, bob.ip, true)(r) && !ListedAt(bob.id, old.ip, false)(r); }, 20s))
      << "the proven owner did not win over the copy without keys";
}

}  // namespace
