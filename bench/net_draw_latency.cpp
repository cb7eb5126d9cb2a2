// Drawing latency on the virtual LAN: the time from a member's pointer move
// (the `move` command reaching his copy) to each other member's canvas having
// applied it, in a collaboration group of N members. Needs root:
//   sudo build/bench/net_draw_latency [N=10] [moves=300]
// Prints the median and the 99th percentile over every (move, receiver).

#include "peer_process.h"
#include "virtual_lan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Only differences between these values mean anything, because the steady clock's starting point
// is unspecified; the tool subtracts them from each drawn event's `t_us`.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  // `atoi` gives 0 for text that is not a number. With n = 1 there is no receiver, so no sample is
  // ever collected and the run ends with "no move arrived".
  const int n = argc > 1 ? std::atoi(argv[1]) : 10;
  const int moves = argc > 2 ? std::atoi(argv[2]) : 300;
  VirtualLan lan(n);
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
  for (int i = 0; i < n; ++i) {
    copies.push_back(std::make_unique<PeerProcess>(lan.Namespace(i), lan.Home(i),
                                                   std::vector<std::string>{"QUORLUX_CANVAS_WIDTH=1024", "QUORLUX_CANVAS_HEIGHT=768"}));
    auto ready = copies.back()->WaitForEvent("ready");
    if (!ready) return std::fprintf(stderr, "copy %d did not start\n", i), 1;
    ids.push_back((*ready)["id"].get<uint32_t>());
  }
  // A roster counts as complete when its user count equals the number of copies started, as
  // collected in `ids`.
  auto listsAll = [&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == ids.size(); };
  if (!WaitAll(copies, listsAll, 60)) return std::fprintf(stderr, "copies did not find each other\n"), 1;

  // The first copy creates a collaboration group and invites everyone.
  PeerProcess& leader = *copies[0];
  leader.Send({{"cmd", "create_group"}, {"name", "bench"}, {"kind", 1}});
  // Every other copy is ticked by id before the single invite.
  for (std::size_t i = 1; i < ids.size(); ++i) leader.Send({{"cmd", "tick"}, {"id", ids[i]}});
  leader.Send({{"cmd", "invite"}});
  for (std::size_t i = 1; i < copies.size(); ++i) {
    auto popup = copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 1; },
                                    std::chrono::seconds(20));
    if (!popup) return std::fprintf(stderr, "copy %zu got no invitation\n", i), 1;
    copies[i]->Send({{"cmd", "answer"}, {"id", (*popup)["id"]}, {"button", "agree"}});
  }
  auto allInGroup = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    std::size_t in = 0;
    // A bool adds as 0 or 1, so `in` counts the users in group "bench". The group counts as formed
    // only when every listed user, the leader included, is in it.
    for (const Json& u : e["users"]) in += u["group"] == "bench";
    return in == ids.size();
  };
  if (!WaitAll(copies, allInGroup, 60)) return std::fprintf(stderr, "group not formed\n"), 1;
  for (auto& c : copies) c->Send({{"cmd", "watch_drawing"}});

  // One long freehand stroke, a move every 5 ms as a quick hand gives.
  leader.Send({{"cmd", "press"}, {"tool", 1}, {"style", 0}, {"width", 3}, {"x", 10}, {"y", 10}});
  std::vector<int64_t> sentAt;
  std::vector<int64_t> latencies;
  std::vector<std::size_t> seen(copies.size(), 0);
  // Drains each receiver's pending drawn events with code 152. The k-th such event on copy i is
  // paired with `sentAt[k]` through `seen[i]`. After the first event arrives, `waitMs` drops to 0
  // for the rest of the call, so only an empty queue costs waiting. For example, `collect(20)`
  // with 9 idle receivers can take up to 180 ms.
  auto collect = [&](int waitMs) {
    for (std::size_t i = 1; i < copies.size(); ++i)
      while (auto e = copies[i]->WaitFor([](const Json& ev) { return IsEvent(ev, "drawn") && ev["code"] == 152; },
                                         std::chrono::milliseconds(waitMs))) {
        // An event that has no matching send is counted in `seen` but not timed.
        if (seen[i] < sentAt.size()) latencies.push_back((*e)["t_us"].get<int64_t>() - sentAt[seen[i]]);
        ++seen[i];
        waitMs = 0;
      }
  };
  for (int k = 0; k < moves; ++k) {
    // The time is stamped before `Send`, so the latency includes the command's trip to the
    // leader's process.
    sentAt.push_back(NowMicros());
    // x cycles through 10..909 and y through 10..709, inside the 1024x768 canvas. For example, k =
    // 100 gives x = 110 and y = 10.
    leader.Send({{"cmd", "move"}, {"x", 10 + k % 900}, {"y", 10 + (k * 7) % 700}});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    collect(0);
  }
  // After the stroke, draining goes on with 20 ms waits until there are moves × (n − 1) samples or
  // 10 s have passed.
  auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (latencies.size() < static_cast<std::size_t>(moves) * (copies.size() - 1) && SteadyClock::now() < deadline)
    collect(20);
  leader.Send({{"cmd", "release"}, {"x", 10}, {"y", 10}});

  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return std::fprintf(stderr, "no move arrived\n"), 1;
  // Takes the sample at index floor(p × (size − 1)) of the sorted list. For example, 2700 samples
  // at p = 0.99 give index 2672.
  auto pct = [&](double p) { return latencies[static_cast<std::size_t>(p * (latencies.size() - 1))] / 1000.0; };
  std::printf("members %d, moves %d, samples %zu (expected %zu)\n", n, moves, latencies.size(),
              static_cast<std::size_t>(moves) * (copies.size() - 1));
  std::printf("move -> applied on a receiving copy: median %.2f ms, p99 %.2f ms, max %.2f ms\n", pct(0.5),
              pct(0.99), latencies.back() / 1000.0);
  for (auto& c : copies) c->Send({{"cmd", "quit"}});
  return 0;
}
