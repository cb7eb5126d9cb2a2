// How fast copies on one LAN find each other, and what an idle copy costs.
// Runs quorl-peer copies on the virtual LAN, so it needs root:
//   sudo build/bench/net_discovery
// DiscoveryTime/N: from starting N copies (one right after another) until
// every copy lists all N users. IdleCost/N: once N copies list each other,
// the wake-ups per second of one copy's network thread and app loop, and
// its CPU time per second, over a 10 s quiet spell once the discovery pings
// that follow a start are over. Goals: at most 5 network wake-ups a second
// with 10 copies, and under 0.2 % of a core.

#include "peer_process.h"
#include "virtual_lan.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

std::size_t UsersIn(const Json& roster) { return roster["users"].size(); }

// Reads every copy's events round-robin (a copy whose output is not read
// would block) until each has listed `n` users. False on time-out.
bool WaitAllListed(std::vector<std::unique_ptr<PeerProcess>>& copies, std::size_t n,
                   std::chrono::seconds limit) {
  std::vector<bool> done(copies.size(), false);
  auto deadline = Clock::now() + limit;
  std::size_t left = copies.size();
  while (left > 0 && Clock::now() < deadline) {
    for (std::size_t i = 0; i < copies.size(); ++i) {
      if (done[i]) {
        copies[i]->WaitFor([](const Json&) { return false; }, std::chrono::milliseconds(0));
        continue;
      }
      auto e = copies[i]->WaitFor(
          [&](const Json& ev) { return ev.value("event", "") == "roster" && UsersIn(ev) == n; },
          std::chrono::milliseconds(5));
      if (e) {
        done[i] = true;
        --left;
      }
    }
  }
  return left == 0;
}

std::vector<std::unique_ptr<PeerProcess>> StartCopies(VirtualLan& lan) {
  std::vector<std::unique_ptr<PeerProcess>> copies;
  for (int i = 0; i < lan.size(); ++i)
    copies.push_back(std::make_unique<PeerProcess>(lan.Namespace(i), lan.Home(i)));
  return copies;
}

Json Stats(PeerProcess& p) {
  p.Send({{"cmd", "stats"}});
  auto e = p.WaitForEvent("stats", std::chrono::seconds(10));
  return e ? *e : Json{};
}

void DiscoveryTime(benchmark::State& state) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VirtualLan lan(n);
    auto start = Clock::now();
    auto copies = StartCopies(lan);
    bool ok = WaitAllListed(copies, static_cast<std::size_t>(n), std::chrono::seconds(120));
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    if (!ok) state.SkipWithError("not every copy listed everyone");
    state.SetIterationTime(secs);
    state.counters["seconds"] = secs;
  }
}

void IdleCost(benchmark::State& state) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    VirtualLan lan(n);
    auto copies = StartCopies(lan);
    if (!WaitAllListed(copies, static_cast<std::size_t>(n), std::chrono::seconds(120))) {
      state.SkipWithError("not every copy listed everyone");
      return;
    }
    // The discovery pings that follow a start (1, 2, 4 and 8 s after it)
    // are over before the quiet spell begins.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    Json before = Stats(*copies[0]);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    Json after = Stats(*copies[0]);
    double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(secs);
    auto rate = [&](const char* key) {
      return (after[key].get<double>() - before[key].get<double>()) / secs;
    };
    // The stats command itself wakes the app loop once.
    state.counters["net_wakeups_per_s"] = rate("net_wakeups");
    state.counters["app_wakeups_per_s"] = rate("app_wakeups");
    state.counters["cpu_percent"] = rate("cpu_ms") / 10.0;
    state.counters["goal_net_wakeups_per_s"] = 5;
    state.counters["goal_cpu_percent"] = 0.2;
  }
}

}  // namespace

BENCHMARK(DiscoveryTime)->Arg(2)->Arg(10)->Arg(30)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(IdleCost)->Arg(1)->Arg(2)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
