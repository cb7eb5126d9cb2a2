// Voice on the virtual LAN, through the whole path: file device in ->
// capture ring -> echo canceller and preprocessor -> Speex encoder -> ENet
// -> jitter buffer -> decoder -> mix -> file device out. Needs root:
//   sudo build/bench/net_voice [members=10] [seconds=300] [parts=talk,spurts,silence,echo,private]
//
// 1. Everyone talking: every member's microphone plays a speech-like
//    signal of its own for `seconds`. Mouth-to-ear latency per talker and
//    listener: every 5 s a loud 200 ms piece of the talker's signal (a
//    marker, unlike the rest of the signal near it) is found by cross-correlation in what the listener played,
//    and its time there (on the shared monotonic clock) is compared with
//    the time it entered the talker's microphone. Figures over the whole
//    run, over its last minute and per 20 s window; CPU per member.
//    With `private`, the same (at most 60 s) on a clear wire and in a
//    private classroom, one after the other: what sealing every frame costs.
// 2. Talk spurts: one member says a short burst every 600 ms; concealed
//    frames per spurt at the listeners (there is no loss on the LAN).
// 3. Silence: the group with every voice on and every microphone silent,
//    CPU per member; then with every voice off.
// 4. Echo: a loudspeaker next to a member's microphone, on the file
//    device's own path (-6 dB, 20 ms) and on a room-like one (-6 dB, 30 ms,
//    low-pass at 2 kHz): echo return loss enhancement with the canceller.

#include "voice/wav_file.h"
#include "peer_process.h"
#include "virtual_lan.h"
#include "voice_signal.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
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

struct Group {
  std::unique_ptr<VirtualLan> lan;
  std::vector<std::unique_ptr<PeerProcess>> copies;
  std::vector<uint32_t> ids;
  std::vector<int64_t> startUs;
  std::vector<std::string> heard;
};

// Starts `n` copies with file devices (`in[i]` empty: silent microphone)
// and forms one collaboration group led by the first.
// A non-empty `passphrase` makes it a private classroom (every packet sealed).
bool FormGroup(Group& g, int n, const std::vector<std::string>& in, const std::vector<std::string>& extra = {},
               const std::string& passphrase = "") {
  g.lan = std::make_unique<VirtualLan>(n);
  for (int i = 0; i < n; ++i) {
    if (!passphrase.empty()) {
      std::filesystem::create_directories(g.lan->Home(i) + "/Logininfo");
      std::ofstream(g.lan->Home(i) + "/Logininfo/quorlini.INI", std::ios::binary)
          << "[Classroom]\r\nPassphrase=" << passphrase << "\r\n";
    }
    g.heard.push_back(g.lan->Home(i) + "/heard.wav");
    std::vector<std::string> env = extra;
    env.push_back("QUORLUX_AUDIO_OUT=" + g.heard.back());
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

// The voice_stats of every copy.
std::vector<Json> VoiceStatsOf(Group& g) {
  for (auto& c : g.copies) c->Send({{"cmd", "voice_stats"}});
  std::vector<Json> out;
  for (auto& c : g.copies) {
    auto s = c->WaitFor([](const Json& e) { return IsEvent(e, "voice_stats"); }, std::chrono::seconds(10));
    out.push_back(s ? *s : Json::object());
  }
  return out;
}

uint64_t SumStat(const std::vector<Json>& stats, const char* name) {
  uint64_t sum = 0;
  for (const Json& s : stats) sum += s.value(name, uint64_t{0});
  return sum;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

std::vector<double> Decimated(const int16_t* p, std::size_t n) {
  std::vector<double> d(n / 4);
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<double>(p[4 * i] + p[4 * i + 1] + p[4 * i + 2] + p[4 * i + 3]);
  return d;
}

// Normalised correlation of `marker` with `heard` from `at` on.
double CorrelationWith(const std::vector<double>& marker, const double* heard) {
  double ab = 0, bb = 0, aa = 0;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    ab += marker[i] * heard[i];
    aa += marker[i] * marker[i];
    bb += heard[i] * heard[i];
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Where `marker` (source samples) is in `heard` between samples `from` and
// `to` (its start): the lag of the best normalised cross-correlation, a
// coarse search at a quarter of the rate then a fine one. -1 when the best
// correlation is below `minCorrelation`.
long FindMarker(const std::vector<int16_t>& marker, const std::vector<int16_t>& heard, long from, long to,
                double minCorrelation, double* correlation) {
  if (from < 0 || to + static_cast<long>(marker.size()) > static_cast<long>(heard.size())) return -1;
  std::vector<double> md = Decimated(marker.data(), marker.size());
  std::vector<double> hd = Decimated(heard.data() + from, static_cast<std::size_t>(to - from) + marker.size());
  long coarse = 0;
  double best = -2;
  for (std::size_t k = 0; k + md.size() <= hd.size(); ++k) {
    double c = CorrelationWith(md, hd.data() + k);
    if (c > best) best = c, coarse = static_cast<long>(k) * 4;
  }
  std::vector<double> m(marker.begin(), marker.end());
  long lo = std::max(0L, coarse - 8), hi = std::min(to - from, coarse + 8);
  std::vector<double> h(heard.begin() + from + lo, heard.begin() + from + hi + static_cast<long>(marker.size()));
  long at = -1;
  best = -2;
  for (long d = lo; d <= hi; ++d) {
    double c = CorrelationWith(m, h.data() + (d - lo));
    if (c > best) best = c, at = from + d;
  }
  *correlation = best;
  return best >= minCorrelation ? at : -1;
}

// 1. Everyone talking: marker latency per talker and listener. Prints the
// figures; returns the median over the run (ms), none if the group failed.
std::optional<double> EveryoneTalking(int n, double seconds, const std::string& dir,
                                      const std::string& passphrase = "") {
  constexpr int kMarker = kRate / 5;         // 200 ms
  constexpr double kWindowS = 20;
  std::vector<std::vector<int16_t>> source(static_cast<std::size_t>(n));
  std::vector<std::string> speech(static_cast<std::size_t>(n));
  std::vector<std::vector<std::size_t>> candidates(static_cast<std::size_t>(n));  // loud marker starts
  for (int i = 0; i < n; ++i) {
    auto& src = source[static_cast<std::size_t>(i)];
    src = SpeechLikeSignal(30.0, 100 + static_cast<uint32_t>(i));
    speech[static_cast<std::size_t>(i)] = dir + "/speech" + std::to_string(i) + ".wav";
    quorlux::WriteWav(speech[static_cast<std::size_t>(i)], src, kRate);
    // Loud pieces unlike anything else of the signal within the search
    // range (syllables repeat vowels): a found peak is that piece.
    std::vector<double> whole = Decimated(src.data(), src.size());
    for (std::size_t at = kRate / 2; at + kMarker + kRate / 2 <= src.size(); at += kRate / 10) {
      if (Energy(src.data() + at, kMarker) / kMarker < 2000.0 * 2000.0) continue;
      std::vector<double> m(whole.begin() + static_cast<long>(at / 4), whole.begin() + static_cast<long>((at + kMarker) / 4));
      double side = 0;
      for (long d = -kRate * 3 / 10 / 4; d <= kRate * 3 / 10 / 4; ++d)
        if (std::abs(d) > kRate / 500 / 4 + 1)
          side = std::max(side, CorrelationWith(m, whole.data() + static_cast<long>(at / 4) + d));
      if (side < 0.5) candidates[static_cast<std::size_t>(i)].push_back(at);
    }
  }
  Group g;
  if (!FormGroup(g, n, speech, {}, passphrase)) return std::nullopt;
  Drain(g, 2);
  std::vector<Json> statsBefore = VoiceStatsOf(g);
  std::vector<double> cpu0 = CpuMs(g);
  int64_t from = NowMicros();
  for (double left = seconds; left > 0; left -= 10) {
    Drain(g, std::min(left, 10.0));
    std::fprintf(stderr, "\r%.0f s left  ", std::max(0.0, left - 10));
  }
  std::fprintf(stderr, "\n");
  int64_t to = NowMicros();
  std::vector<double> cpu1 = CpuMs(g);
  std::vector<Json> statsAfter = VoiceStatsOf(g);
  Quit(g);
  double cpu = 0;
  for (std::size_t i = 0; i < cpu0.size(); ++i) cpu += cpu1[i] - cpu0[i];
  cpu = cpu / static_cast<double>(n) / (static_cast<double>(to - from) / 1000) * 100;

  const int windows = std::max(1, static_cast<int>(seconds / kWindowS));
  std::vector<std::vector<double>> perWindow(static_cast<std::size_t>(windows));
  std::vector<double> all, lastMinute, pairWorst;
  std::size_t tried = 0;
  std::vector<std::vector<int16_t>> heard(static_cast<std::size_t>(n));
  for (int l = 0; l < n; ++l) {
    std::string error;
    auto h = quorlux::ReadWav(g.heard[static_cast<std::size_t>(l)], kRate, error);
    if (h) heard[static_cast<std::size_t>(l)] = std::move(*h);
  }
  std::vector<int16_t> marker(kMarker);
  for (int t = 0; t < n; ++t) {
    const auto& src = source[static_cast<std::size_t>(t)];
    const auto& cand = candidates[static_cast<std::size_t>(t)];
    for (int l = 0; l < n; ++l) {
      if (l == t || cand.empty()) continue;
      std::vector<double> pairWindowMedians;
      for (int w = 0; w < windows; ++w) {
        std::vector<double> found;
        for (int k = 0; k < 4; ++k) {
          // A loud piece of the talker's signal entering his microphone
          // near this time, then where it is in what the listener played.
          int64_t nearUs = from + static_cast<int64_t>((w * kWindowS + k * kWindowS / 4 + 0.5) * 1e6);
          int64_t mic = (nearUs - g.startUs[static_cast<std::size_t>(t)]) * kRate / 1000000;
          std::size_t off = static_cast<std::size_t>(mic) % src.size();
          auto it = std::lower_bound(cand.begin(), cand.end(), off);
          std::size_t pick = it == cand.end() ? cand.front() + src.size() : *it;
          mic += static_cast<int64_t>(pick - off);
          pick %= src.size();
          if (pick + kMarker > src.size()) continue;
          std::copy_n(src.begin() + static_cast<long>(pick), kMarker, marker.begin());
          int64_t inUs = g.startUs[static_cast<std::size_t>(t)] + mic * 1000000 / kRate;
          long j0 = static_cast<long>((inUs - g.startUs[static_cast<std::size_t>(l)]) * kRate / 1000000);
          ++tried;
          double corr = 0;
          long at = FindMarker(marker, heard[static_cast<std::size_t>(l)], j0 + kRate / 50, j0 + kRate * 3 / 10,
                               0.2, &corr);
          if (std::getenv("QUORLUX_BENCH_MARKERS"))
            std::fprintf(stderr, "marker %d->%d window %d: %.1f ms, correlation %.2f\n", t, l, w,
                         static_cast<double>(at - j0) * 1000.0 / kRate, corr);
          if (at < 0) continue;
          double ms = static_cast<double>(at - j0) * 1000.0 / kRate;
          found.push_back(ms);
          all.push_back(ms);
          perWindow[static_cast<std::size_t>(w)].push_back(ms);
          if (inUs >= to - 60000000) lastMinute.push_back(ms);
        }
        if (!found.empty()) pairWindowMedians.push_back(Percentile(found, 0.5));
      }
      if (!pairWindowMedians.empty())
        pairWorst.push_back(*std::max_element(pairWindowMedians.begin(), pairWindowMedians.end()));
    }
  }
  std::printf("markers found %zu of %zu (talker-listener pairs %d, 4 per 20 s window)\n", all.size(), tried,
              n * (n - 1));
  std::printf("mouth-to-ear latency, whole run: median %.1f ms (goal < 60), p99 %.1f ms (goal < 90)\n",
              Percentile(all, 0.5), Percentile(all, 0.99));
  std::printf("mouth-to-ear latency, last minute: median %.1f ms (goal < 60), p99 %.1f ms (goal < 90)\n",
              Percentile(lastMinute, 0.5), Percentile(lastMinute, 0.99));
  std::printf("median per 20 s window:");
  for (const auto& w : perWindow) std::printf(" %.0f", Percentile(w, 0.5));
  std::printf(" ms\nworst pair's worst 20 s window median: %.0f ms\n",
              pairWorst.empty() ? 0.0 : *std::max_element(pairWorst.begin(), pairWorst.end()));
  auto delta = [&](const char* name) { return SumStat(statsAfter, name) - SumStat(statsBefore, name); };
  std::printf("frames received %llu, concealed %llu, late %llu, jitter delay shed %llu frames, playback shed %.0f ms\n",
              static_cast<unsigned long long>(delta("frames_received")),
              static_cast<unsigned long long>(delta("frames_concealed")),
              static_cast<unsigned long long>(delta("frames_late")),
              static_cast<unsigned long long>(delta("frames_shed")), static_cast<double>(delta("playback_shed_us")) / 1000);
  std::printf("CPU per member, %d talking at once: %.2f %% of one core\n", n, cpu);
  return Percentile(all, 0.5);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::string why = VirtualLan::Unavailable(); !why.empty()) {
    std::fprintf(stderr, "skipped: %s\n", why.c_str());
    return 0;
  }
  const int n = argc > 1 ? std::atoi(argv[1]) : 10;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 300;
  const std::string parts = argc > 3 ? argv[3] : "talk,spurts,silence,echo,private";
  auto part = [&](const char* name) { return parts.find(name) != std::string::npos; };
  char tmpl[] = "/tmp/quorlux-voice-bench-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::printf("members %d, everyone talking for %.0f s\n", n, seconds);

  if (part("talk") && !EveryoneTalking(n, seconds, dir)) return 1;

  // ---- 1b. the same in a private classroom: what sealing costs ----
  if (part("private")) {
    const double each = std::min(seconds, 60.0);
    std::printf("-- clear wire, %.0f s\n", each);
    auto clear = EveryoneTalking(n, each, dir);
    std::printf("-- private classroom (sealed), %.0f s\n", each);
    auto sealed = EveryoneTalking(n, each, dir, "bench classroom passphrase");
    if (!clear || !sealed) return 1;
    std::printf("sealing: median mouth-to-ear %.1f ms sealed, %.1f ms clear: %+.1f ms (goal within 2 ms)\n",
                *sealed, *clear, *sealed - *clear);
  }

  // ---- 2. talk spurts: concealment after each ----
  if (part("spurts")) {
    std::vector<int16_t> syllable = SpeechLikeSignal(0.3, 5);
    std::vector<int16_t> bursts(static_cast<std::size_t>(kBurstPeriod) * 10, 0);
    for (int k = 0; k < 10; ++k)
      std::copy_n(syllable.begin() + kRate / 10, kBurstLength, bursts.begin() + k * kBurstPeriod + kBurstPeriod / 2);
    std::string burstPath = dir + "/bursts.wav";
    quorlux::WriteWav(burstPath, bursts, kRate);
    Group g;
    std::vector<std::string> in(static_cast<std::size_t>(n));
    in[0] = burstPath;
    if (!FormGroup(g, n, in)) return 1;
    Drain(g, 2);
    std::vector<Json> before = VoiceStatsOf(g);
    const double spurtSeconds = std::min(seconds, 12.0);
    Drain(g, spurtSeconds);
    std::vector<Json> after = VoiceStatsOf(g);
    Quit(g);
    double spurts = spurtSeconds * 1000 / 600;
    uint64_t concealed = SumStat(after, "frames_concealed") - SumStat(before, "frames_concealed");
    std::printf("talk spurts: %.0f heard by %d listeners, %llu frames concealed, %.2f per spurt (goal 0)\n", spurts,
                n - 1, static_cast<unsigned long long>(concealed), static_cast<double>(concealed) / spurts / (n - 1));
  }

  // ---- 3. silence: every voice on, every microphone silent ----
  if (part("silence")) {
    Group g;
    if (!FormGroup(g, n, std::vector<std::string>(static_cast<std::size_t>(n)))) return 1;
    Drain(g, 2);
    const double window = std::min(seconds, 20.0);
    auto cpuMs = [&] {
      std::vector<double> a = CpuMs(g);
      Drain(g, window);
      std::vector<double> b = CpuMs(g);
      double sum = 0;
      for (std::size_t i = 0; i < a.size(); ++i) sum += b[i] - a[i];
      return sum / static_cast<double>(a.size()) / (window * 1000) * 100;  // % of one core per copy
    };
    double on = cpuMs();
    for (auto& c : g.copies) c->Send({{"cmd", "voice"}, {"on", false}});
    Drain(g, 1);
    double off = cpuMs();
    Quit(g);
    std::printf("CPU per member in silence with voice on: %.2f %% of one core (goal <= 1); with voice off %.2f %%\n",
                on, off);
  }

  // ---- 4. echo of a loudspeaker next to the microphone ----
  if (part("echo")) {
    std::vector<int16_t> talk = SpeechLikeSignal(4.0, 7);
    std::string talkPath = dir + "/talk.wav";
    quorlux::WriteWav(talkPath, talk, kRate);
    auto erle = [&](const std::vector<std::string>& path) {
      Group g;
      std::vector<std::string> env = path;
      env.push_back("QUORLUX_AUDIO_ECHO_DB=-6");
      // Member 0 has the loudspeaker; member 1 talks and listens to what returns.
      if (!FormGroup(g, 2, {"", talkPath}, env)) return -1.0;
      Drain(g, 3);  // the canceller adapts
      std::vector<Json> s0 = VoiceStatsOf(g);
      int64_t from = NowMicros();
      Drain(g, 12);  // three loops of the talker's speech
      int64_t to = NowMicros();
      std::vector<Json> s1 = VoiceStatsOf(g);
      Quit(g);
      auto d = [&](std::size_t i, const char* name) {
        return static_cast<unsigned long long>(s1[i].value(name, uint64_t{0}) - s0[i].value(name, uint64_t{0}));
      };
      std::printf("  echo path: frames the loudspeaker's member sent back %llu of %llu captured, played back %llu\n",
                  d(0, "frames_sent"), d(0, "frames_captured"), d(1, "frames_played"));
      std::string error;
      auto back = quorlux::ReadWav(g.heard[1], kRate, error);
      if (!back) return -1.0;
      std::size_t a = static_cast<std::size_t>((from - g.startUs[1]) * kRate / 1000000);
      std::size_t b = std::min(back->size(), static_cast<std::size_t>((to - g.startUs[1]) * kRate / 1000000));
      double sent = Energy(talk.data(), talk.size()) * static_cast<double>(b - a) / static_cast<double>(talk.size());
      double returned = a < b ? Energy(back->data() + a, b - a) : 0;
      return 10 * std::log10(sent / (returned + 1.0));
    };
    double direct = erle({});
    double room = erle({"QUORLUX_AUDIO_ECHO_DELAY_MS=30", "QUORLUX_AUDIO_ECHO_LOWPASS_HZ=2000"});
    std::printf("echo return loss enhancement, file device path (-6 dB, 20 ms): %.1f dB (goal >= 35)\n", direct);
    std::printf("echo return loss enhancement, room path (-6 dB, 30 ms, low-pass 2 kHz): %.1f dB (goal >= 35)\n", room);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
