// The leader's pointer on the virtual LAN: the time from the `pointer`
// command reaching the leader's copy to each member's copy emitting its
// `pointer` event, in a group of N copies (the leader and N - 1 members).
// Positions go out at 25 a second, below the 30 a second the controls
// allow. Needs root:
//   sudo build/bench/net_pointer_latency [N=10] [positions=300] [sealed]
// Prints the median and the 99th percentile over every (position, member)
// beside the goal, and how many positions were lost (they travel
// unreliably). With "sealed" the same run follows with every copy in one
// private classroom (a passphrase, docs/private-classroom.md), and the
// median's growth is printed beside its goal (< 5 %).

#include "peer_process.h"
#include "virtual_lan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <map>
#include <memory>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr double kGoalP99Ms = 50.0;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

void SetPassphrase(const VirtualLan& lan, int host, const std::string& passphrase) {
  std::filesystem::create_directories(lan.Home(host) + "/Logininfo");
  std::ofstream(lan.Home(host) + "/Logininfo/quorlini.INI", std::ios::binary)
      << "[Classroom]\r\nPassphrase=" << passphrase << "\r\n";
}

// One run on a LAN of its own; the median in ms, or a negative exit code.
double RunOnce(int n, int positions, const std::string& passphrase) {
  std::printf("%s\n", passphrase.empty() ? "-- clear wire" : "-- private classroom (sealed)");
  VirtualLan lan(n);
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
  for (int i = 0; i < n; ++i) {
    if (!passphrase.empty()) SetPassphrase(lan, i, passphrase);
    copies.push_back(std::make_unique<PeerProcess>(lan.Namespace(i), lan.Home(i)));
    auto ready = copies.back()->WaitForEvent("ready");
    if (!ready) return std::fprintf(stderr, "copy %d did not start\n", i), -1.0;
    ids.push_back((*ready)["id"].get<uint32_t>());
  }
  auto listsAll = [&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == ids.size(); };
  if (!WaitAll(copies, listsAll, 60)) return std::fprintf(stderr, "copies did not find each other\n"), -1.0;

  PeerProcess& leader = *copies[0];
  leader.Send({{"cmd", "create_group"}, {"name", "bench"}, {"kind", 2}});
  for (std::size_t i = 1; i < ids.size(); ++i) leader.Send({{"cmd", "tick"}, {"id", ids[i]}});
  leader.Send({{"cmd", "invite"}});
  for (std::size_t i = 1; i < copies.size(); ++i) {
    auto popup = copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 1; },
                                    std::chrono::seconds(20));
    if (!popup) return std::fprintf(stderr, "copy %zu got no invitation\n", i), -1.0;
    copies[i]->Send({{"cmd", "answer"}, {"id", (*popup)["id"]}, {"button", "agree"}});
  }
  auto allInGroup = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    std::size_t in = 0;
    for (const Json& u : e["users"]) in += u["group"] == "bench" && u["established"] == true;
    return in == ids.size();
  };
  if (!WaitAll(copies, allInGroup, 60)) return std::fprintf(stderr, "group not formed\n"), -1.0;

  // Each position is told apart by its x; the command's time is taken when
  // it is written to the leader's input.
  std::map<int, int64_t> sentAt;
  std::vector<int64_t> latencies;
  auto collect = [&](int waitMs) {
    for (std::size_t i = 1; i < copies.size(); ++i)
      while (auto e = copies[i]->WaitFor([](const Json& ev) { return IsEvent(ev, "pointer"); },
                                         std::chrono::milliseconds(waitMs))) {
        auto it = sentAt.find((*e)["x"].get<int>());
        if (it != sentAt.end()) latencies.push_back((*e)["t_us"].get<int64_t>() - it->second);
        waitMs = 0;
      }
  };
  for (int k = 0; k < positions; ++k) {
    const int x = 1000 + k;
    sentAt[x] = NowMicros();
    leader.Send({{"cmd", "pointer"}, {"x", x}, {"y", 100 + k % 400}});
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    collect(0);
  }
  const std::size_t expected = static_cast<std::size_t>(positions) * (copies.size() - 1);
  auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (latencies.size() < expected && SteadyClock::now() < deadline) collect(20);

  // Positions the leader's copy held back (two commands closer than the
  // controls' 30 a second, on a busy machine) never left it.
  int heldBack = 0;
  while (auto e = leader.WaitFor([](const Json& ev) { return IsEvent(ev, "pointer_sent"); },
                                 std::chrono::milliseconds(200)))
    heldBack += (*e)["sent"] == false;
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) return std::fprintf(stderr, "no position arrived\n"), -1.0;
  auto pct = [&](double p) { return latencies[static_cast<std::size_t>(p * (latencies.size() - 1))] / 1000.0; };
  std::printf("copies %d (1 leader, %d members), positions %d (held back by the leader's pace: %d), samples %zu of %zu (missing %zu)\n",
              n, n - 1, positions, heldBack, latencies.size(), expected, expected - latencies.size());
  std::printf("pointer command -> member's pointer event: p50 %.2f ms, p99 %.2f ms (goal p99 < %.0f ms: %s), max %.2f ms\n",
              pct(0.5), pct(0.99), kGoalP99Ms, pct(0.99) < kGoalP99Ms ? "met" : "MISSED", latencies.back() / 1000.0);
  for (auto& c : copies) c->Send({{"cmd", "quit"}});
  return pct(0.5);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const int n = argc > 1 ? std::atoi(argv[1]) : 10;
  const int positions = argc > 2 ? std::atoi(argv[2]) : 300;
  const bool sealed = argc > 3 && std::string(argv[3]) == "sealed";
  const double clear = RunOnce(n, positions, "");
  if (clear < 0) return 1;
  if (!sealed) return 0;
  const double withKey = RunOnce(n, positions, "bench classroom passphrase");
  if (withKey < 0) return 1;
  const double growth = (withKey - clear) / clear * 100.0;
  std::printf("median clear %.2f ms, sealed %.2f ms: growth %+.1f %% (goal < 5 %%: %s)\n", clear, withKey, growth,
              growth < 5.0 ? "met" : "MISSED");
  return 0;
}
