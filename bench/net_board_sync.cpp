// Board sync on the virtual LAN. Needs root:
//   sudo build/bench/net_board_sync [shapes=100000] [idle_members=10] [idle_seconds=40]
// 1. Late join: members hold a board of `shapes` shapes (at most 7,900 each,
//    their own slots); a user then invited takes the board whole (his
//    request, each member's stream of his slot). Prints the time
//    from his accepting to his board digest equalling the owner's, and the
//    bytes that took against the drawing records a replay of every action
//    would have needed (what the owner sent while drawing).
// 2. Idle resync traffic: a group of `idle_members` copies with something on
//    every slot sits idle; prints the board-sync bytes each member sends per
//    second, against sending every slot whole at the same rate.

#include "peer_process.h"
#include "virtual_lan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

// IPv4 + UDP + ENet protocol header + one reliable-send command, and the
// acknowledgement coming back: what one small reliable record costs on the
// wire beyond its own bytes (ENet 1.3).
constexpr int kWireOverhead = 20 + 8 + 4 + 12 + (20 + 8 + 4 + 8);

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

Json Digest(PeerProcess& p) {
  p.Send({{"cmd", "digest"}});
  auto e = p.WaitForEvent("digest", std::chrono::seconds(30));
  return e ? *e : Json{};
}

struct Lan {
  std::unique_ptr<VirtualLan> lan;
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
};

bool StartCopies(Lan& l, int n) {
  l.lan = std::make_unique<VirtualLan>(n);
  for (int i = 0; i < n; ++i) {
    l.copies.push_back(std::make_unique<PeerProcess>(
        l.lan->Namespace(i), l.lan->Home(i),
        std::vector<std::string>{"QUORLUX_CANVAS_WIDTH=1024", "QUORLUX_CANVAS_HEIGHT=768"}));
    auto ready = l.copies.back()->WaitForEvent("ready");
    if (!ready) return false;
    l.ids.push_back((*ready)["id"].get<uint32_t>());
  }
  auto listsAll = [&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == l.ids.size(); };
  return WaitAll(l.copies, listsAll, 60);
}

// Copy 0 invites copies `who`; returns the moment the last one answered.
std::optional<SteadyClock::time_point> Invite(Lan& l, const std::vector<std::size_t>& who) {
  PeerProcess& leader = *l.copies[0];
  for (std::size_t i : who) leader.Send({{"cmd", "tick"}, {"id", l.ids[i]}});
  leader.Send({{"cmd", "invite"}});
  SteadyClock::time_point answered;
  for (std::size_t i : who) {
    auto popup = l.copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 1; },
                                      std::chrono::seconds(20));
    if (!popup) return std::fprintf(stderr, "copy %zu saw no invitation\n", i), std::nullopt;
    l.copies[i]->Send({{"cmd", "answer"}, {"id", (*popup)["id"]}, {"button", "agree"}});
    answered = SteadyClock::now();
  }
  return answered;
}

// The shapes each member's board sync reports, summed over slots.
std::size_t ShapesHeld(const Json& digest) {
  std::size_t held = 0;
  for (const Json& s : digest["slots"]) held += s["shapes"].get<std::size_t>();
  return held;
}

int LateJoin(int shapes) {
  // One member's slot keeps at most 8192 shapes and a group at most ten
  // members: a board this large is the work of a class that changed over
  // the lesson. Members fill their own slots with handwriting-sized strokes
  // and figures (the peer's fill_board: drawn through the canvas on a board
  // of its own, far faster than one headless command per shape) and the
  // slots reach the others through the board sync as after any change;
  // some then leave (their slots stay with the group) and others come and
  // draw, until `shapes` shapes are on the board.
  constexpr int kPerMember = 7900;
  constexpr int kGroupBefore = 9;  // members while drawing; the late one makes ten
  const int drawers = std::max(1, (shapes + kPerMember - 1) / kPerMember);
  if (drawers > 2 * kGroupBefore - 1) return std::fprintf(stderr, "at most %d shapes\n", 17 * kPerMember), 1;
  Lan l;
  if (!StartCopies(l, drawers + 1)) return std::fprintf(stderr, "copies did not start\n"), 1;
  PeerProcess& owner = *l.copies[0];
  owner.Send({{"cmd", "create_group"}, {"name", "bench"}, {"kind", 1}});
  const uint32_t ownerId = l.ids[0];
  auto grouped = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    for (const Json& u : e["users"])
      if (u["id"] == ownerId && u["group"] == "bench") return true;
    return false;
  };
  if (!owner.WaitFor(grouped, std::chrono::seconds(20))) return std::fprintf(stderr, "no group\n"), 1;
  std::size_t held = 0;  // shapes on the board
  auto fill = [&](const std::vector<std::size_t>& who) {
    // Each draws once he is in (entering empties the board).
    for (std::size_t i : who) {
      bool in = i == 0;
      for (int tries = 0; tries < 300 && !in; ++tries) {
        l.copies[i]->Send({{"cmd", "roster"}});
        auto r = l.copies[i]->WaitForEvent("roster");
        in = r && (*r)["me"]["group"] == "bench";
        if (!in) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      if (!in) return false;
    }
    for (std::size_t i : who) {
      const int n = std::min(kPerMember, shapes - static_cast<int>(i) * kPerMember);
      l.copies[i]->Send({{"cmd", "fill_board"}, {"shapes", n}, {"seed", 10000 + i}});
    }
    // A figure drawn as a point is no shape: what each holds is what he says.
    for (std::size_t i : who) {
      auto filled = l.copies[i]->WaitForEvent("filled", std::chrono::seconds(120));
      if (!filled) return false;
      held += (*filled)["shapes"].get<std::size_t>();
    }
    return true;
  };
  // The digest all of `who` agree on once the first holds `held` shapes.
  auto agree = [&](const std::vector<std::size_t>& who, std::size_t held) -> std::string {
    for (auto start = SteadyClock::now(); SteadyClock::now() - start < std::chrono::seconds(300);) {
      std::set<std::string> digests;
      std::size_t first = 0;
      for (std::size_t i : who) {
        Json d = Digest(*l.copies[i]);
        if (!d.is_object()) {
          std::fprintf(stderr, "copy %zu gives no digest: %s\n", i, l.copies[i]->Stderr().c_str());
          return {};
        }
        digests.insert(d.value("digest", ""));
        if (i == who.front()) first = ShapesHeld(d);
      }
      if (digests.size() == 1 && first == held) return *digests.begin();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (std::size_t i : who) std::fprintf(stderr, "copy %zu: %s\n", i, Digest(*l.copies[i]).dump().c_str());
    return {};
  };
  std::vector<std::size_t> group{0}, joining;
  for (int i = 1; i < std::min(drawers, kGroupBefore); ++i) joining.push_back(static_cast<std::size_t>(i));
  if (!joining.empty() && !Invite(l, joining)) return std::fprintf(stderr, "no invitation\n"), 1;
  group.insert(group.end(), joining.begin(), joining.end());
  joining.insert(joining.begin(), 0);
  if (!fill(joining) || agree(group, held).empty())
    return std::fprintf(stderr, "the first members never agreed on the board\n"), 1;
  if (drawers > kGroupBefore) {
    const std::size_t leaving = static_cast<std::size_t>(drawers - kGroupBefore);
    for (std::size_t i = 1; i <= leaving; ++i) {
      l.copies[i]->Send({{"cmd", "leave"}});
      auto ask = l.copies[i]->WaitForEvent("msgbox", std::chrono::seconds(20));
      if (!ask) return std::fprintf(stderr, "copy %zu cannot leave\n", i), 1;
      l.copies[i]->Send({{"cmd", "answer"}, {"id", (*ask)["id"]}, {"button", "yes"}});
    }
    group.erase(group.begin() + 1, group.begin() + 1 + static_cast<std::ptrdiff_t>(leaving));
    auto gone = [&](const Json& e) {
      if (!IsEvent(e, "roster")) return false;
      std::size_t in = 0;
      for (const Json& u : e["users"]) in += u["group"] == "bench";
      return in == group.size();
    };
    if (!owner.WaitFor(gone, std::chrono::seconds(30))) return std::fprintf(stderr, "nobody left\n"), 1;
    owner.Send({{"cmd", "refresh"}});
    joining.clear();
    for (int i = kGroupBefore; i < drawers; ++i) joining.push_back(static_cast<std::size_t>(i));
    if (!Invite(l, joining)) return std::fprintf(stderr, "no second invitation\n"), 1;
    group.insert(group.end(), joining.begin(), joining.end());
    const std::size_t before = held;
    if (agree(group, before).empty()) return std::fprintf(stderr, "the newcomers never got the board\n"), 1;
    if (!fill(joining)) return std::fprintf(stderr, "the newcomers did not draw\n"), 1;
  }
  const std::string agreed = agree(group, held);
  if (agreed.empty()) return std::fprintf(stderr, "the members never agreed on the board\n"), 1;
  std::printf("late join: %zu members hold the same %zu-shape board, %d members' work\n", group.size(), held,
              drawers);
  std::vector<std::size_t> members = group;
  // What a replay of every drawing record would have sent: a record per
  // press, move and release of each shape (48 to 64 bytes each).
  const uint64_t replayBytes = static_cast<uint64_t>(shapes) * (64 + 6 * 48 + 48 + 3);
  uint64_t streamBytesBefore = 0;
  for (std::size_t i : members) streamBytesBefore += Digest(*l.copies[i])["stream_bytes"].get<uint64_t>();

  const std::size_t late = static_cast<std::size_t>(drawers);
  owner.Send({{"cmd", "refresh"}});
  auto answered = Invite(l, {late});
  if (!answered) return std::fprintf(stderr, "no invitation\n"), 1;
  const std::string want = agreed;
  std::optional<double> tookMs;
  while (SteadyClock::now() - *answered < std::chrono::seconds(30)) {
    if (Digest(*l.copies[late])["digest"] == want) {
      tookMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - *answered).count();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!tookMs) return std::fprintf(stderr, "the late joiner never matched\n"), 1;
  uint64_t streamBytes = 0;
  for (std::size_t i : members) streamBytes += Digest(*l.copies[i])["stream_bytes"].get<uint64_t>();
  streamBytes -= streamBytesBefore;
  std::printf("late join of a %zu-shape board: matched %.0f ms after accepting (goal < 1000 ms)\n", held, *tookMs);
  std::printf("  slot streams %.1f KiB vs %.1f KiB of drawing records a replay would resend: ratio %.2f\n",
              streamBytes / 1024.0, replayBytes / 1024.0, static_cast<double>(streamBytes) / replayBytes);
  for (auto& c : l.copies) c->Send({{"cmd", "quit"}});
  return 0;
}

int IdleTraffic(int n, int seconds) {
  Lan l;
  if (!StartCopies(l, n)) return std::fprintf(stderr, "copies did not start\n"), 1;
  l.copies[0]->Send({{"cmd", "create_group"}, {"name", "bench"}, {"kind", 1}});
  std::vector<std::size_t> rest;
  for (int i = 1; i < n; ++i) rest.push_back(static_cast<std::size_t>(i));
  if (!Invite(l, rest)) return std::fprintf(stderr, "no invitation\n"), 1;
  auto allIn = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    std::size_t in = 0;
    for (const Json& u : e["users"]) in += u["group"] == "bench";
    return in == l.ids.size();
  };
  if (!WaitAll(l.copies, allIn, 60)) return std::fprintf(stderr, "group not formed\n"), 1;
  // Everyone draws a little, then the group rests.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 20; ++k)
      l.copies[i]->Send({{"cmd", "drag"}, {"tool", 1}, {"style", 0}, {"width", 3},
                         {"points", {{10 + k * 9, 10 + i * 30}, {60 + k * 9, 30 + i * 30}, {90 + k * 9, 12 + i * 30}}}});
  std::this_thread::sleep_for(std::chrono::seconds(5));
  std::vector<Json> start;
  for (auto& c : l.copies) start.push_back(Digest(*c));
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  uint64_t digestBytes = 0, digests = 0, requests = 0, slotBytes = 0;
  std::set<std::string> boards;
  for (std::size_t i = 0; i < l.copies.size(); ++i) {
    Json end = Digest(*l.copies[i]);
    boards.insert(end["digest"].get<std::string>());
    digestBytes += end["digest_bytes"].get<uint64_t>() - start[i]["digest_bytes"].get<uint64_t>();
    digests += end["digests_sent"].get<uint64_t>() - start[i]["digests_sent"].get<uint64_t>();
    requests += end["requests_sent"].get<uint64_t>() - start[i]["requests_sent"].get<uint64_t>();
  }
  // The alternative: each member sending his slot whole as often as his
  // digest goes out. A slot of 20 three-point strokes is about 20 x 20 bytes
  // plus the 56-byte piece header.
  slotBytes = digests * (56 + 8 + 12 + 20 * 20);
  double perMember = static_cast<double>(digestBytes) / n / seconds;
  double wirePerMember = static_cast<double>(digestBytes + digests * kWireOverhead) / n / seconds;
  std::printf("idle group of %d for %d s: %s boards, %llu digests, %llu requests\n", n, seconds,
              boards.size() == 1 ? "identical" : "DIFFERENT", static_cast<unsigned long long>(digests),
              static_cast<unsigned long long>(requests));
  std::printf("  resync traffic per member: %.1f B/s of records, %.1f B/s with UDP/ENet headers and acks "
              "(goal < 100 B/s)\n", perMember, wirePerMember);
  std::printf("  vs sending slots whole at the same rate: %.1f B/s per member; ratio %.3f\n",
              static_cast<double>(slotBytes) / n / seconds, static_cast<double>(digestBytes) / slotBytes);
  for (auto& c : l.copies) c->Send({{"cmd", "quit"}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const int shapes = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int members = argc > 2 ? std::atoi(argv[2]) : 10;
  const int seconds = argc > 3 ? std::atoi(argv[3]) : 40;
  if (int rc = LateJoin(shapes)) return rc;
  return IdleTraffic(members, seconds);
}
