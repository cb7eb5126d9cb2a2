// Voice on the virtual LAN, through the whole path: file device in ->
// capture ring -> echo canceller and preprocessor -> Speex encoder -> ENet
// -> jitter buffer -> decoder -> mix -> file device out. Needs root:
//   sudo build/bench/net_voice [members=10] [seconds=20]
//
// 1. Mouth-to-ear latency: the first member's microphone plays a short
//    voiced burst every 600 ms; every other member's recording is searched
//    for the bursts' onsets, and each onset's time (on the shared monotonic
//    clock) is compared with the time the burst entered the microphone.
// 2. CPU per talking member: every member talks at once (a different
//    speech-like signal each) and each copy's CPU time is read before and
//    after; the same group with every voice switched off is the baseline.

#include "voice/wav_file.h"
#include "peer_process.h"
#include "virtual_lan.h"
#include "voice_signal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace quorlux::test;
using Json = nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kRate = 16000;
constexpr int kBurstPeriod = kRate * 600 / 1000;
constexpr int kBurstLength = kRate * 150 / 1000;

int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

bool IsEvent(const Json& e, const char* name) { return e.value("event", "") == name; }

// Onsets: the first sample above `level` after at least 200 ms below it.
std::vector<std::size_t> Onsets(const std::vector<int16_t>& s, int level) {
  std::vector<std::size_t> out;
  std::size_t quiet = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (std::abs(s[i]) >= level) {
      if (quiet >= kRate / 5) out.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return out;
}

struct Group {
  std::unique_ptr<VirtualLan> lan;
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
  std::vector<int64_t> startUs;
  std::vector<std::string> heard;
};

// Starts `n` copies with file devices (`in[i]` empty: silent microphone)
// and forms one collaboration group led by the first.
bool FormGroup(Group& g, int n, const std::vector<std::string>& in) {
  g.lan = std::make_unique<VirtualLan>(n);
  for (int i = 0; i < n; ++i) {
    g.heard.push_back(g.lan->Home(i) + "/heard.wav");
    std::vector<std::string> env = {"QUORLUX_AUDIO_OUT=" + g.heard.back()};
    if (!in[static_cast<std::size_t>(i)].empty()) env.push_back("QUORLUX_AUDIO_IN=" + in[static_cast<std::size_t>(i)]);
    g.copies.push_back(std::make_unique<PeerProcess>(g.lan->Namespace(i), g.lan->Home(i), env));
    auto ready = g.copies.back()->WaitForEvent("ready");
    auto audio = g.copies.back()->WaitForEvent("audio");
    if (!ready || !audio || (*audio)["device"] != "file") return std::fprintf(stderr, "copy %d did not start\n", i), false;
    g.ids.push_back((*ready)["id"].get<uint32_t>());
    g.startUs.push_back((*audio)["start_us"].get<int64_t>());
  }
  auto listsAll = [&](const Json& e) { return IsEvent(e, "roster") && e["users"].size() == g.ids.size(); };
  if (!WaitAll(g.copies, listsAll, 60)) return std::fprintf(stderr, "copies did not find each other\n"), false;
  PeerProcess& leader = *g.copies[0];
  leader.Send({{"cmd", "create_group"}, {"name", "bench"}, {"kind", 1}});
  for (std::size_t i = 1; i < g.ids.size(); ++i) leader.Send({{"cmd", "tick"}, {"id", g.ids[i]}});
  leader.Send({{"cmd", "invite"}});
  for (std::size_t i = 1; i < g.copies.size(); ++i) {
    auto popup = g.copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "popup") && e["kind"] == 1; },
                                      std::chrono::seconds(20));
    if (!popup) return std::fprintf(stderr, "copy %zu got no invitation\n", i), false;
    g.copies[i]->Send({{"cmd", "answer"}, {"id", (*popup)["id"]}, {"button", "agree"}});
    // One at a time: each joiner gets his channels from everyone before him.
    if (!g.copies[i]->WaitFor([](const Json& e) { return IsEvent(e, "roster") && e["me"]["role"] == 3; },
                              std::chrono::seconds(10)))
      return std::fprintf(stderr, "copy %zu did not join\n", i), false;
  }
  auto allInGroup = [&](const Json& e) {
    if (!IsEvent(e, "roster")) return false;
    std::size_t inGroup = 0;
    for (const Json& u : e["users"]) inGroup += u["group"] == "bench";
    return inGroup == g.ids.size();
  };
  // Asked again until every copy shows everyone in the group.
  for (int tries = 0; tries < 30; ++tries) {
    for (auto& c : g.copies) c->Send({{"cmd", "roster"}});
    if (WaitAll(g.copies, allInGroup, 2)) return true;
  }
  return std::fprintf(stderr, "group not formed\n"), false;
}

void Quit(Group& g) {
  for (auto& c : g.copies) c->Send({{"cmd", "quit"}});
  for (auto& c : g.copies) c->WaitExit(std::chrono::seconds(20));
}

// CPU milliseconds of every copy, read through `stats`.
std::vector<double> CpuMs(Group& g) {
  for (auto& c : g.copies) c->Send({{"cmd", "stats"}});
  std::vector<double> out;
  for (auto& c : g.copies) {
    auto s = c->WaitFor([](const Json& e) { return IsEvent(e, "stats"); }, std::chrono::seconds(10));
    out.push_back(s ? (*s)["cpu_ms"].get<double>() : 0);
  }
  return out;
}

// Sleeps `seconds`, passing over every event the copies show meanwhile
// (later waits look only at what comes after).
void Drain(Group& g, double seconds) {
  auto until = SteadyClock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (SteadyClock::now() < until)
    for (auto& c : g.copies) c->WaitFor([](const Json&) { return false; }, std::chrono::milliseconds(2));
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const int n = argc > 1 ? std::atoi(argv[1]) : 10;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
  char tmpl[] = "/tmp/quorlux-voice-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);

  // ---- 1. mouth-to-ear latency ----
  std::vector<int16_t> syllable = SpeechLikeSignal(0.3, 5);
  std::vector<int16_t> bursts(static_cast<std::size_t>(kBurstPeriod) * 10, 0);
  for (int k = 0; k < 10; ++k)
    std::copy_n(syllable.begin() + kRate / 10, kBurstLength, bursts.begin() + k * kBurstPeriod + kBurstPeriod / 2);
  std::string burstPath = dir + "/bursts.wav";
  quorlux::WriteWav(burstPath, bursts, kRate);
  std::vector<std::size_t> sourceOnsets = Onsets(bursts, 1000);

  std::vector<double> latencies;
  {
    Group g;
    std::vector<std::string> in(static_cast<std::size_t>(n));
    in[0] = burstPath;
    if (!FormGroup(g, n, in)) return 1;
    Drain(g, 2);  // every channel open, the first bursts through
    int64_t from = NowMicros();
    Drain(g, seconds);
    int64_t to = NowMicros();
    Quit(g);
    for (std::size_t i = 1; i < g.copies.size(); ++i) {
      std::string error;
      auto heard = quorlux::ReadWav(g.heard[i], kRate, error);
      if (!heard) continue;
      for (std::size_t at : Onsets(*heard, 1000)) {
        int64_t outUs = g.startUs[i] + static_cast<int64_t>(at) * 1000000 / kRate;
        if (outUs < from || outUs > to) continue;
        // The latest burst that entered the talker's microphone before it.
        int64_t best = -1;
        int64_t loopUs = static_cast<int64_t>(bursts.size()) * 1000000 / kRate;
        int64_t loops = (outUs - g.startUs[0]) / loopUs;
        for (int64_t l = std::max<int64_t>(0, loops - 1); l <= loops; ++l)
          for (std::size_t s : sourceOnsets) {
            int64_t inUs = g.startUs[0] + l * loopUs + static_cast<int64_t>(s) * 1000000 / kRate;
            if (inUs <= outUs) best = std::max(best, inUs);
          }
        if (best >= 0) latencies.push_back((outUs - best) / 1000.0);
      }
    }
  }
  std::sort(latencies.begin(), latencies.end());
  std::size_t expected = static_cast<std::size_t>(seconds * 1000 / 600) * static_cast<std::size_t>(n - 1);
  if (latencies.empty()) return std::fprintf(stderr, "no burst arrived\n"), 1;
  auto pct = [&](double p) { return latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))]; };
  std::printf("members %d, bursts heard %zu (about %zu expected)\n", n, latencies.size(), expected);
  std::printf("mouth-to-ear latency: median %.1f ms, p99 %.1f ms, max %.1f ms (goal: median < 80, p99 < 120)\n",
              pct(0.5), pct(0.99), latencies.back());

  // ---- 2. CPU per talking member, every member talking ----
  std::vector<std::string> speech(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    speech[static_cast<std::size_t>(i)] = dir + "/speech" + std::to_string(i) + ".wav";
    quorlux::WriteWav(speech[static_cast<std::size_t>(i)], SpeechLikeSignal(4.0, 100 + static_cast<uint32_t>(i)), kRate);
  }
  Group g;
  if (!FormGroup(g, n, speech)) return 1;
  Drain(g, 2);
  const double window = std::min(seconds, 10.0);
  auto cpuMs = [&] {
    std::vector<double> a = CpuMs(g);
    Drain(g, window);
    std::vector<double> b = CpuMs(g);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += b[i] - a[i];
    return sum / static_cast<double>(a.size()) / (window * 1000) * 100;  // % of one core per copy
  };
  double talking = cpuMs();
  for (auto& c : g.copies) c->Send({{"cmd", "voice"}, {"on", false}});
  Drain(g, 1);
  double silent = cpuMs();
  Quit(g);
  std::printf("CPU per member, %d talking at once: %.2f %% of one core (each sends to %d, mixes %d)\n", n, talking,
              n - 1, n - 1);
  std::printf("CPU per member, same group with every voice off: %.2f %% (talking costs %.1fx)\n", silent,
              silent > 0 ? talking / silent : 0.0);
  std::filesystem::remove_all(dir);
  return 0;
}
