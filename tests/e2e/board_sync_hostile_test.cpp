// Board sync against a hostile third copy: records 190-192 in another
// member's name change no board, and a flood of requests costs the victim
// less than it costs the sender.

#include "forged_records.h"

#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <chrono>
#include <fstream>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

class BoardSyncHostileE2E : public GroupE2E {
 protected:
  static Json Digest(Copy& c) {
    c.proc->Send({{"cmd", "digest"}});
    auto e = c.proc->WaitForEvent("digest");
    EXPECT_TRUE(e);
    return e ? *e : Json{};
  }
  static Json Stats(Copy& c) {
    c.proc->Send({{"cmd", "stats"}});
    auto e = c.proc->WaitForEvent("stats");
    EXPECT_TRUE(e);
    return e ? *e : Json{};
  }
  static std::vector<char> Snapshot(Copy& c, const std::string& path) {
    c.proc->Send({{"cmd", "snapshot"}, {"path", path}});
    EXPECT_TRUE(c.proc->WaitForEvent("snapshot"));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Waits until both copies hold the same board.
  static bool SameBoard(Copy& a, Copy& b) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      if (Digest(a)["digest"] == Digest(b)["digest"]) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  // Waits until `c`'s board sync has refused `n` records more than `from`.
  static bool Refused(Copy& c, uint64_t n, const std::string& key) {
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end;) {
      if (Stats(c)[key].get<uint64_t>() >= n) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
};

TEST_F(BoardSyncHostileE2E, ForgedBoardRecordsChangeNoBoardAndRequestsCostLittle) {
  VirtualLan lan(3);
  std::vector<Copy> c = StartAll(lan, {"alice", "bob", "mallory"});
  Copy& victim = c[0];
  Copy& bob = c[1];
  Copy& forger = c[2];
  FormGroup(bob, {&victim}, "G");
  for (Copy* x : {&victim, &bob})
    x->proc->Send({{"cmd", "drag"}, {"tool", 1}, {"style", 0}, {"width", 5},
                   {"points", Json::array({{10, 10}, {120, 90}, {200, 30}})}});
  ASSERT_TRUE(SameBoard(victim, bob));
  const std::string board = Digest(victim)["digest"];
  const std::vector<char> before = Snapshot(victim, lan.Home(0) + "/before.png");

  // From the lobby, in bob's name: his slot replaced by one line, a request
  // for the victim's slot to be sent to bob, and a digest that differs.
  std::vector<uint8_t> stream = {0x51, 0x58, 0x42, 0x53, 1, 0, 1, 0};
  for (uint32_t v : {bob.id, 1u, 0u}) stream.insert(stream.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
  stream.insert(stream.end(), {12, 1, 0, 0, 0});  // one clear marker
  auto slots = MakeRecord<BoardChunkRecord>(MSG_BOARD_SLOTS, forger.id);
  slots.senderId = bob.id;
  slots.transfer = 1;
  slots.totalBytes = slots.length = static_cast<uint32_t>(stream.size());
  auto request = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, forger.id);
  request.senderId = bob.id;
  request.author = victim.id;
  auto digest = MakeRecord<BoardDigestRecord>(MSG_BOARD_DIGEST, forger.id);
  digest.senderId = bob.id;
  digest.digest = 1;
  const uint64_t refusedBefore = Stats(victim)["refused_records"];
  forger.proc->Send({{"cmd", "send_raw"}, {"ip", victim.ip}, {"hex", HexOf(slots) + Hex(stream.data(), stream.size())}});
  forger.proc->Send({{"cmd", "send_raw"}, {"ip", victim.ip}, {"hex", HexOf(request)}, {"count", 100}});
  forger.proc->Send({{"cmd", "send_raw"}, {"ip", victim.ip}, {"hex", HexOf(digest)}, {"count", 100}});
  ASSERT_TRUE(Refused(victim, refusedBefore + 201, "refused_records"));
  EXPECT_EQ(Digest(victim)["digest"], board);
  EXPECT_EQ(Snapshot(victim, lan.Home(0) + "/after.png"), before) << "pixel-identical";

  // Bob himself asks 2,000 times for the victim's slot: one answer.
  const uint64_t sentBefore = Digest(victim)["stream_bytes"];
  auto own = MakeRecord<BoardRequestRecord>(MSG_BOARD_REQUEST, bob.id);
  own.senderId = bob.id;
  own.author = victim.id;
  bob.proc->Send({{"cmd", "send_raw"}, {"ip", victim.ip}, {"hex", HexOf(own)}, {"count", 2000}});
  for (auto end = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < end && Digest(victim)["answers_repeated"].get<uint64_t>() < 1999;)
    std::this_thread::sleep_for(200ms);
  const Json after = Digest(victim);
  EXPECT_GE(after["answers_repeated"].get<uint64_t>(), 1999u);
  const uint64_t out = after["stream_bytes"].get<uint64_t>() - sentBefore;
  EXPECT_LT(out, 2u * 2000u * (sizeof own + 1)) << "bytes sent for 2,000 requests";
  EXPECT_TRUE(SameBoard(victim, bob));
}

}  // namespace
