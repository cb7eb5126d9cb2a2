// The leader's pointer on the virtual LAN: the time from the `pointer`
// command reaching the leader's copy to each member's copy emitting its
// `pointer` event, in a group of N copies (the leader and N - 1 members).
// Positions go out at 25 a second, below the 30 a second the controls
// allow. Needs root:
//   sudo build/bench/net_pointer_latency [N=10] [positions=300] [sealed]
// Prints the median and the 99th percentile over every (position, member)
// beside the goal, and how many positions were lost (they travel
// unreliably). With "sealed" a second group runs beside the first, every
// copy of it in one private classroom (a passphrase,
// docs/private-classroom.md), the two leaders' positions interleaved so
// that both meet the same load; the median's growth is printed beside its
// goal (< 5 %).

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

// One group: the leader's copy first, then his members. Two classrooms
// share one LAN (a clear and a sealed one never see each other).
struct Classroom {
  std::string label;
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
  std::map<int, int64_t> sentAt;  // position (told apart by its x) -> when written to the leader
  std::vector<int64_t> latencies;
};

// Starts copies on hosts [first, first + n) of `lan` (all with
// `passphrase`, if any) and forms the group.
bool Start(Classroom& c, VirtualLan& lan, int first, int n, const std::string& passphrase) {
  c.label = passphrase.empty() ? "clear wire" : "private classroom (sealed)";
  for (int i = first; i < first + n; ++i) {
    if (!passphrase.empty()) SetPassphrase(lan, i, passphrase);
    c.copies.push_back(std::make_unique<PeerProcess>(lan.Namespace(i), lan.Home(i)));
    auto ready = c.copies.back()->WaitForEvent("ready");
    if (!ready) return std::fprintf(stderr, "copy %d did not start\n", i), false;
    c.ids.push_back((*ready)["id"].get<uint32_t>());
  }
  auto listsAll = [&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == c.ids.size(); };
  if (!WaitAll(c.copies, listsAll, 60)) return std::fprintf(stderr, "copies did not find each other\n"), false;

  PeerProcess& leader = *c.copies[0];
  leader.Send({{"cmd", "create_group"}, {"name", "bench"}, {"kind", 2}});
  for (std::size_t i = 1; i < c.ids.size(); ++i) leader.Send({{"cmd", "tick"}, {"id", c.ids[i]}});
  leader.Send({{"cmd", "invite"}});
  for (std::size_t i = 1; i < c.copies.size(); ++i) {
    auto popup = c.copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 1; },
                                      std::chrono::seconds(20));
    if (!popup) return std::fprintf(stderr, "copy %zu got no invitation\n", i), false;
    c.copies[i]->Send({{"cmd", "answer"}, {"id", (*popup)["id"]}, {"button", "agree"}});
  }
  auto allInGroup = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    std::size_t in = 0;
    for (const Json& u : e["users"]) in += u["group"] == "bench" && u["established"] == true;
    return in == c.ids.size();
  };
  if (!WaitAll(c.copies, allInGroup, 60)) return std::fprintf(stderr, "group not formed\n"), false;
  return true;
}

// Takes the pointer events the members have shown so far.
void Collect(Classroom& c, int waitMs) {
  for (std::size_t i = 1; i < c.copies.size(); ++i)
    while (auto e = c.copies[i]->WaitFor([](const Json& ev) { return IsEvent(ev, "pointer"); },
                                         std::chrono::milliseconds(waitMs))) {
      auto it = c.sentAt.find((*e)["x"].get<int>());
      if (it != c.sentAt.end()) c.latencies.push_back((*e)["t_us"].get<int64_t>() - it->second);
      waitMs = 0;
    }
}

// Prints one classroom's figures; its median in ms (negative: none arrived).
double Report(Classroom& c, int positions) {
  PeerProcess& leader = *c.copies[0];
  // Positions the leader's copy held back (two commands closer than the
  // controls' 30 a second, on a busy machine) never left it.
  int heldBack = 0;
  while (auto e = leader.WaitFor([](const Json& ev) { return IsEvent(ev, "pointer_sent"); },
                                 std::chrono::milliseconds(200)))
    heldBack += (*e)["sent"] == false;
  auto& l = c.latencies;
  std::sort(l.begin(), l.end());
  std::printf("-- %s\n", c.label.c_str());
  if (l.empty()) return std::fprintf(stderr, "no position arrived\n"), -1.0;
  const std::size_t expected = static_cast<std::size_t>(positions) * (c.copies.size() - 1);
  auto pct = [&](double p) { return l[static_cast<std::size_t>(p * (l.size() - 1))] / 1000.0; };
  std::printf("copies %zu (1 leader, %zu members), positions %d (held back by the leader's pace: %d), samples %zu of %zu (missing %zu)\n",
              c.copies.size(), c.copies.size() - 1, positions, heldBack, l.size(), expected, expected - l.size());
  std::printf("pointer command -> member's pointer event: p50 %.2f ms, p99 %.2f ms (goal p99 < %.0f ms: %s), max %.2f ms\n",
              pct(0.5), pct(0.99), kGoalP99Ms, pct(0.99) < kGoalP99Ms ? "met" : "MISSED", l.back() / 1000.0);
  return pct(0.5);
}

// Every classroom's leader gets a position 40 ms apart from his last, the
// classrooms' turns interleaved: with a clear and a sealed classroom side by
// side, both see the same load on the machine at the same moments.
bool Run(std::vector<Classroom>& rooms, int positions) {
  const auto gap = std::chrono::milliseconds(40 / static_cast<int>(rooms.size()));
  for (int k = 0; k < positions; ++k)
    for (Classroom& c : rooms) {
      const int x = 1000 + k;
      c.sentAt[x] = NowMicros();
      c.copies[0]->Send({{"cmd", "pointer"}, {"x", x}, {"y", 100 + k % 400}});
      std::this_thread::sleep_for(gap);
      for (Classroom& r : rooms) Collect(r, 0);
    }
  for (Classroom& c : rooms) {
    const std::size_t expected = static_cast<std::size_t>(positions) * (c.copies.size() - 1);
    auto deadline = SteadyClock::now() + std::chrono::seconds(5);
    while (c.latencies.size() < expected && SteadyClock::now() < deadline) Collect(c, 20);
  }
  return true;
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
  std::vector<Classroom> rooms(sealed ? 2 : 1);
  VirtualLan lan(sealed ? 2 * n : n);
  if (!Start(rooms[0], lan, 0, n, "")) return 1;
  if (sealed && !Start(rooms[1], lan, n, n, "bench classroom passphrase")) return 1;
  Run(rooms, positions);
  const double clear = Report(rooms[0], positions);
  const double withKey = sealed ? Report(rooms[1], positions) : 0;
  for (Classroom& c : rooms)
    for (auto& p : c.copies) p->Send({{"cmd", "quit"}});
  if (clear < 0 || withKey < 0) return 1;
  if (!sealed) return 0;
  const double growth = (withKey - clear) / clear * 100.0;
  std::printf("median clear %.2f ms, sealed %.2f ms, side by side: growth %+.1f %% (goal < 5 %%: %s)\n", clear,
              withKey, growth, growth < 5.0 ? "met" : "MISSED");
  return 0;
}
