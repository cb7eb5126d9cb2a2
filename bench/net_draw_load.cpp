// Drawing under load on the virtual LAN: C copies in all, a collaboration
// group of N of them, every member drawing freehand strokes over the same
// area at R moves per second for S seconds. Prints whether every member
// ends with the same picture (pixel-identical snapshots: no stroke lost or
// applied out of order), the latency of the leader's moves to three
// receiving members, and the CPU time of the members and of the idle copies
// in the lobby. Needs root:
//   sudo build/bench/net_draw_load [copies=50] [members=10] [moves/s=100] [seconds=30]

#include "peer_process.h"
#include "virtual_lan.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

// A missing or unreadable file yields an empty string, which is never counted as identical.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const int total = argc > 1 ? std::atoi(argv[1]) : 50;
  // `members` is capped at `total`, so `copies[i]` and `ids[i]` stay in range for every i below
  // `members`.
  const int members = std::min(total, argc > 2 ? std::atoi(argv[2]) : 10);
  const int rate = argc > 3 ? std::atoi(argv[3]) : 100;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 30;
  // Each stroke is one press followed by 49 moves.
  const int strokeMoves = 50;

  VirtualLan lan(total);
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
  for (int i = 0; i < total; ++i) {
    copies.push_back(std::make_unique<PeerProcess>(
        lan.Namespace(i), lan.Home(i),
        std::vector<std::string>{"QUORLUX_CANVAS_WIDTH=800", "QUORLUX_CANVAS_HEIGHT=600"}));
    auto ready = copies.back()->WaitForEvent("ready", std::chrono::seconds(30));
    if (!ready) return std::fprintf(stderr, "copy %d did not start\n", i), 1;
    ids.push_back((*ready)["id"].get<uint32_t>());
  }
  auto listsAll = [&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == ids.size(); };
  // On a time-out, every copy is first asked for its roster and stats, then all the answers are
  // read. This way the copies answer in parallel and each one's user count and stats go to stderr.
  if (!WaitAll(copies, listsAll, 120)) {
    for (std::size_t i = 0; i < copies.size(); ++i) {
      copies[i]->Send({{"cmd", "roster"}});
      copies[i]->Send({{"cmd", "stats"}});
    }
    for (std::size_t i = 0; i < copies.size(); ++i) {
      auto r = copies[i]->WaitForEvent("roster", std::chrono::seconds(5));
      auto st = copies[i]->WaitForEvent("stats", std::chrono::seconds(5));
      std::fprintf(stderr, "copy %zu: %zu users; %s\n", i, r ? (*r)["users"].size() : 0,
                   st ? st->dump().c_str() : "no stats");
    }
    return std::fprintf(stderr, "copies did not find each other\n"), 1;
  }

  PeerProcess& leader = *copies[0];
  leader.Send({{"cmd", "create_group"}, {"name", "load"}, {"kind", 1}});
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Only copies 1..members−1 are ticked. Copies from `members` on stay idle in the lobby.
  for (int i = 1; i < members; ++i) leader.Send({{"cmd", "tick"}, {"id", ids[i]}});
  leader.Send({{"cmd", "invite"}});
  for (int i = 1; i < members; ++i) {
    auto popup = copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 1; },
                                    std::chrono::seconds(30));
    if (!popup) return std::fprintf(stderr, "copy %d got no invitation\n", i), 1;
    copies[i]->Send({{"cmd", "answer"}, {"id", (*popup)["id"]}, {"button", "agree"}});
  }
  auto allInGroup = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    int in = 0;
    for (const Json& u : e["users"]) in += u["group"] == "load";
    return in == members;
  };
  // The check passes only when all `members` users are listed in group "load".
  if (!WaitAll(copies, allInGroup, 60, members)) return std::fprintf(stderr, "group not formed\n"), 1;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the board sync settles

  // At most three receivers, copies 1..3, are timed, and only for events whose sender is the
  // leader.
  const int watchers = std::min(members - 1, 3);
  for (int i = 1; i <= watchers; ++i) copies[i]->Send({{"cmd", "watch_drawing"}, {"sender", ids[0]}});
  std::vector<double> cpuBefore;
  for (auto& c : copies) cpuBefore.push_back(ProcessCpuSeconds(c->pid()));

  // Every member draws: a move every 1/rate s, a new stroke every 50 moves.
  std::vector<int64_t> leaderSent;
  std::vector<int64_t> latencies;
  // `seen` is indexed by copy number, so slot 0 stays unused.
  std::vector<std::size_t> seen(watchers + 1, 0);
  // Works like the single-sender pairing: the k-th matching drawn event on a watcher is paired
  // with `leaderSent[k]`. After the first event, later waits in the same call are 0.
  auto collect = [&](int waitMs) {
    for (int i = 1; i <= watchers; ++i)
      while (auto e = copies[i]->WaitFor(
                 [&](const Json& ev) { return IsEvent(ev, "drawn") && ev["code"] == 152 && ev["sender"] == ids[0]; },
                 std::chrono::milliseconds(waitMs))) {
        if (seen[i] < leaderSent.size()) latencies.push_back((*e)["t_us"].get<int64_t>() - leaderSent[seen[i]]);
        ++seen[i];
        waitMs = 0;
      }
  };
  // With the defaults, 100 × 30 = 3000 steps at a period of 10000 µs.
  const int steps = rate * seconds;
  const auto period = std::chrono::microseconds(1000000 / rate);
  // Sleeping until an accumulated deadline keeps the average rate even when a step overruns.
  auto next = SteadyClock::now();
  auto start = next;
  for (int k = 0; k < steps; ++k) {
    for (int m = 0; m < members; ++m) {
      PeerProcess& c = *copies[m];
      // x stays in 100..699 and y in 100..499, inside the 800x600 canvas, and each member's offset
      // differs. For example, k = 0, m = 1 gives (137, 153).
      int x = 100 + (k * 13 + m * 37) % 600, y = 100 + (k * 7 + m * 53) % 400;
      // Every 50th step is a press, plus a release of the previous stroke when there is one, not a
      // move. Only moves are timed, so 3000 steps give 2940 entries in `leaderSent`.
      if (k % strokeMoves == 0) {
        if (k > 0) c.Send({{"cmd", "release"}, {"x", x}, {"y", y}});
        c.Send({{"cmd", "press"}, {"tool", 1}, {"style", 0}, {"width", 1 + m % 8}, {"x", x}, {"y", y}});
      } else {
        if (m == 0) leaderSent.push_back(NowMicros());
        c.Send({{"cmd", "move"}, {"x", x}, {"y", y}});
      }
    }
    collect(0);
    next += period;
    std::this_thread::sleep_until(next);
  }
  for (int m = 0; m < members; ++m) copies[m]->Send({{"cmd", "release"}, {"x", 400}, {"y", 300}});
  double elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  std::vector<double> cpu;
  // CPU is read right after drawing, before the drain and the pauses below, so it covers the same
  // span as `elapsed`.
  for (std::size_t i = 0; i < copies.size(); ++i) cpu.push_back(ProcessCpuSeconds(copies[i]->pid()) - cpuBefore[i]);
  auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (latencies.size() < leaderSent.size() * watchers && SteadyClock::now() < deadline) collect(20);
  std::this_thread::sleep_for(std::chrono::seconds(3));

  // Every member's picture, pixel for pixel (one encoder: equal pixels give
  // equal files).
  int same = 0;
  std::string first;
  for (int m = 0; m < members; ++m) {
    std::string path = lan.Home(m) + "/load.png";
    copies[m]->Send({{"cmd", "snapshot"}, {"path", path}});
    // A member whose snapshot event does not come within 30 s is skipped and counts as not
    // identical.
    if (!copies[m]->WaitForEvent("snapshot", std::chrono::seconds(30))) continue;
    std::string bytes = Slurp(path);
    // Member 0's file is the reference. If it is missing or empty, no member counts as identical.
    if (m == 0) first = bytes;
    same += !bytes.empty() && bytes == first;
  }

  std::sort(latencies.begin(), latencies.end());
  auto pct = [&](double p) {
    // Gives −1 when no sample arrived.
    return latencies.empty() ? -1.0 : latencies[static_cast<std::size_t>(p * (latencies.size() - 1))] / 1000.0;
  };
  double memberCpu = 0, idleCpu = 0;
  // Copies 0..members−1 are the members; the rest count as idle.
  for (int i = 0; i < total; ++i) (i < members ? memberCpu : idleCpu) += cpu[i];
  std::printf("copies %d, group of %d, %d moves/s each for %.1f s (%d moves per member)\n", total, members, rate,
              elapsed, steps);
  std::printf("identical pictures: %d of %d members\n", same, members);
  std::printf("leader's moves -> applied on %d members: %zu samples (expected %zu), median %.2f ms, p99 %.2f ms, "
              "max %.2f ms\n",
              watchers, latencies.size(), leaderSent.size() * watchers, pct(0.5), pct(0.99),
              latencies.empty() ? -1.0 : latencies.back() / 1000.0);
  // CPU time divided by members and wall time, as a percentage. For example, 3 s over 10 members
  // in 30 s gives 1 %.
  std::printf("CPU per member: %.1f %% of one core; per idle lobby copy: %.2f %%\n",
              100.0 * memberCpu / members / elapsed,
              total > members ? 100.0 * idleCpu / (total - members) / elapsed : 0.0);
  for (auto& c : copies) c->Send({{"cmd", "quit"}});
  // The exit status is 0 only when every member's picture matched.
  return same == members ? 0 : 1;
}
