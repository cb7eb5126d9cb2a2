// Voice on a virtual LAN with file-backed sound devices: a member's
// speech-like signal reaches the other members of his group (and nobody
// else), stops while his voice is off, and a user who joined by invitation
// talks with every member who was there before him.

#include "group_fixture.h"
#include "voice/wav_file.h"
#include "voice_signal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace quorlux::test;

namespace {

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

class VoiceE2E : public GroupE2E {
 protected:
  struct Voiced {
    Copy copy;
    int64_t startUs = 0;  // CLOCK_MONOTONIC time of the device's first sample
    std::string out;      // what it heard
  };

  // Starts copies with file devices (`talks`: this one's microphone plays
  // the source) and waits until all list each other.
  std::vector<Voiced> StartVoiced(VirtualLan& lan, const std::vector<std::string>& names,
                                  const std::vector<bool>& talks, std::vector<std::string> extra = {}) {
    std::vector<Voiced> v;
    for (std::size_t i = 0; i < names.size(); ++i) {
      Voiced x;
      x.out = lan.Home(static_cast<int>(i)) + "/heard.wav";
      std::vector<std::string> env = extra;
      env.push_back("QUORLUX_AUDIO_OUT=" + x.out);
      if (talks[i]) env.push_back("QUORLUX_AUDIO_IN=" + source_);
      x.copy = Start(lan, static_cast<int>(i), names[i], env);
      auto audio = x.copy.proc->WaitForEvent("audio");
      EXPECT_TRUE(audio && (*audio)["device"] == "file") << names[i];
      if (audio) x.startUs = (*audio)["start_us"].get<int64_t>();
      v.push_back(std::move(x));
    }
    std::set<uint32_t> all;
    for (const Voiced& x : v) all.insert(x.copy.id);
    for (Voiced& x : v) EXPECT_TRUE(WaitUsers(x.copy, all)) << x.copy.name;
    return v;
  }

  // Like ExpectEverywhere, but asks each copy for a fresh roster first (the
  // last change may already have been read by an earlier wait).
  void ExpectAllIn(std::vector<Copy*> copies, const std::set<uint32_t>& ids, const std::string& group) {
    for (Copy* c : copies) c->proc->Send({{"cmd", "roster"}});
    ExpectEverywhere(copies, ids, group);
  }

  void SetUp() override {
    GroupE2E::SetUp();
    if (IsSkipped()) return;
    signal_ = SpeechLikeSignal(4.0, 7);
    char dir[] = "/tmp/quorlux-voice-XXXXXX";
    dir_ = mkdtemp(dir);
    source_ = dir_ + "/speech.wav";
    ASSERT_TRUE(quorlux::WriteWav(source_, signal_, 16000));
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  static void Quit(std::vector<Voiced>& v) {
    for (Voiced& x : v) x.copy.proc->Send({{"cmd", "quit"}});
    for (Voiced& x : v) EXPECT_EQ(x.copy.proc->WaitExit(), 0) << x.copy.name;
  }
  static std::vector<int16_t> Heard(const Voiced& x) {
    std::string error;
    auto s = quorlux::ReadWav(x.out, 16000, error);
    EXPECT_TRUE(s) << error;
    return s.value_or(std::vector<int16_t>{});
  }
  // The sample of x's recording taken at CLOCK_MONOTONIC time `us`.
  static std::size_t SampleAt(const Voiced& x, int64_t us) {
    return us <= x.startUs ? 0 : static_cast<std::size_t>((us - x.startUs) * 16 / 1000);
  }
  // Correlation of x's recording over [fromUs, fromUs + halves / 2 s) with
  // the source: each half second aligned on its own (the jitter buffer may
  // move the delay by a frame between them), the median of them. More
  // halves let a case ride out a few starved by a busy machine.
  double CorrelationHeard(const Voiced& x, const std::vector<int16_t>& heard, int64_t fromUs,
                          std::size_t halves = 4) {
    std::size_t start = SampleAt(x, fromUs);
    std::vector<double> parts;
    for (std::size_t k = 0; k < halves; ++k)
      parts.push_back(BestAlignment(heard, start + k * 8000, 8000, signal_).correlation);
    std::sort(parts.begin(), parts.end());
    double median = (parts[halves / 2 - 1] + parts[halves / 2]) / 2;
    std::printf("%s: correlation %.3f (half seconds", x.copy.name.c_str(), median);
    for (double p : parts) std::printf(" %.3f", p);
    std::printf(")\n");
    return median;
  }
  static double Rms(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
    to = std::min(to, s.size());
    if (from >= to) return 0;
    return std::sqrt(Energy(s.data() + from, to - from) / static_cast<double>(to - from));
  }
  static std::vector<std::string> VoiceNotices(Copy& c) {
    std::vector<std::string> out;
    for (const std::string& n : Notices(c, 300ms))
      if (n.find("语音通话") != std::string::npos) out.push_back(n);
    return out;
  }

  std::vector<int16_t> signal_;
  std::string dir_, source_;
};

TEST_F(VoiceE2E, ReachesTheGroupOnlyAndStopsWhileVoiceIsOff) {
  VirtualLan lan(4);
  auto v = StartVoiced(lan, {"alice", "bob", "carol", "dave"}, {true, false, false, false});
  Copy &a = v[0].copy, &b = v[1].copy, &cc = v[2].copy, &d = v[3].copy;
  FormGroup(a, {&b, &cc}, "G");
  ExpectAllIn({&a, &b, &cc, &d}, {a.id, b.id, cc.id}, "G");

  // alice talks; bob and carol see her speaking mark.
  for (Copy* m : {&b, &cc}) {
    auto isMark = [&](const Json& e) {
      return e.value("event", "") == "speaking" && e["id"].get<uint32_t>() == a.id && e["speaking"] == true;
    };
    const auto& seen = m->proc->History();
    bool marked = std::any_of(seen.begin(), seen.end(), isMark) || m->proc->WaitFor(isMark);
    EXPECT_TRUE(marked) << m->name << " never saw alice speaking";
  }
  std::this_thread::sleep_for(2s);  // the jitter buffers settle
  int64_t talkFrom = NowUs();
  std::this_thread::sleep_for(4500ms);

  // Voice off, then on again.
  a.proc->Send({{"cmd", "voice"}});
  int64_t offAt = NowUs();
  for (Copy* m : {&b, &cc}) {
    auto p = WaitPopup(*m, 0);
    ASSERT_TRUE(p) << m->name;
    EXPECT_EQ((*p)["text"], "alice 关闭了语音通话！");
    EXPECT_EQ((*p)["seconds"], 10);
  }
  std::this_thread::sleep_for(2s);
  auto isMark = [&](const Json& e) {
    return e.value("event", "") == "speaking" && e["id"].get<uint32_t>() == a.id && e["speaking"] == true;
  };
  auto marks = [&](Copy& m) {
    m.proc->Pump();
    return std::count_if(m.proc->History().begin(), m.proc->History().end(), isMark);
  };
  const auto marksBefore = std::vector<long>{marks(b), marks(cc)};
  int64_t onAt = NowUs();
  a.proc->Send({{"cmd", "voice"}});
  for (Copy* m : {&b, &cc}) {
    auto p = WaitPopup(*m, 0);
    ASSERT_TRUE(p) << m->name;
    EXPECT_EQ((*p)["text"], "alice 打开了语音通话！");
  }
  // Voice flows again once each listener shows alice speaking anew (the
  // mark may come before or after the notice); then four and a half seconds
  // are recorded, however long the wait took on a busy machine: the source
  // is a 4 s loop of speech with pauses, so only a whole loop has a steady
  // loudness.
  for (int k : {0, 1}) {
    Copy& m = k == 0 ? b : cc;
    auto until = std::chrono::steady_clock::now() + 20s;
    while (marks(m) <= marksBefore[static_cast<std::size_t>(k)] && std::chrono::steady_clock::now() < until)
      m.proc->WaitFor(isMark, 200ms);
    EXPECT_GT(marks(m), marksBefore[static_cast<std::size_t>(k)]) << m.name << " never heard alice again";
  }
  std::this_thread::sleep_for(4500ms);
  int64_t endAt = NowUs();

  for (Copy* m : {&b, &cc})
    EXPECT_EQ(VoiceNotices(*m), (std::vector<std::string>{"alice 关闭了语音通话！", "alice 打开了语音通话！"}))
        << m->name;
  EXPECT_TRUE(VoiceNotices(a).empty());
  EXPECT_TRUE(VoiceNotices(d).empty());
  Quit(v);

  for (int i : {1, 2}) {
    std::vector<int16_t> heard = Heard(v[i]);
    EXPECT_GE(CorrelationHeard(v[i], heard, talkFrom, 8), 0.7) << v[i].copy.name;
    // Silence while alice's voice is off (after what was in flight has played).
    double offRms = Rms(heard, SampleAt(v[i], offAt + 400000), SampleAt(v[i], onAt));
    double onRms = Rms(heard, SampleAt(v[i], talkFrom), SampleAt(v[i], offAt));
    std::printf("%s: rms %.1f while on, %.1f while off\n", v[i].copy.name.c_str(), onRms, offRms);
    EXPECT_GT(onRms, 500);
    EXPECT_LT(offRms, 1.0);
    // And voice again once it is back on: from the first frame heard after
    // the switch, a whole loop of the source, as loud as before.
    std::size_t back = SampleAt(v[i], onAt);
    while (back + 320 <= heard.size() && Rms(heard, back, back + 320) < 100) back += 320;
    ASSERT_LE(back + 64000, SampleAt(v[i], endAt)) << v[i].copy.name << " heard alice again too late";
    EXPECT_GT(Rms(heard, back, back + 64000), 300) << v[i].copy.name;
  }
  // dave, in the lobby, heard nothing at all.
  std::vector<int16_t> dave = Heard(v[3]);
  EXPECT_GT(dave.size(), 16000u);
  EXPECT_EQ(Rms(dave, 0, dave.size()), 0);
}

TEST_F(VoiceE2E, InvitedLaterTalksWithEveryMemberBeforeHim) {
  VirtualLan lan(4);
  auto v = StartVoiced(lan, {"alice", "bob", "carol", "dave"}, {false, false, true, false});
  Copy &a = v[0].copy, &b = v[1].copy, &cc = v[2].copy, &d = v[3].copy;
  FormGroup(a, {&b}, "G");
  // dave in another group hears nothing either.
  d.proc->Send({{"cmd", "create_group"}, {"name", "H"}});
  ASSERT_TRUE(WaitMe(d, 2, d.id));
  FormGroup(a, {&cc}, "G");
  ExpectAllIn({&a, &b, &cc, &d}, {a.id, b.id, cc.id}, "G");

  // The jitter buffers settle on their delay in the first seconds.
  std::this_thread::sleep_for(2500ms);
  int64_t talkFrom = NowUs();
  std::this_thread::sleep_for(2500ms);
  cc.proc->Send({{"cmd", "voice_stats"}});
  auto stats = cc.proc->WaitForEvent("voice_stats");
  ASSERT_TRUE(stats);
  EXPECT_EQ((*stats)["channels"].get<std::set<uint32_t>>(), (std::set<uint32_t>{a.id, b.id}));
  Quit(v);
  for (int i : {0, 1}) {
    std::vector<int16_t> heard = Heard(v[i]);
    EXPECT_GE(CorrelationHeard(v[i], heard, talkFrom), 0.7) << v[i].copy.name;
  }
  std::vector<int16_t> dave = Heard(v[3]);
  EXPECT_EQ(Rms(dave, 0, dave.size()), 0);
}

// A loudspeaker next to alice's microphone: what she plays comes back into
// her microphone at -6 dB. bob must not hear himself back through her: the
// echo return loss enhancement (bob's voice over what returns of it) is at
// least 20 dB with the canceller, and printed without it for comparison.
TEST_F(VoiceE2E, EchoOfTheLoudspeakerIsCancelled) {
  auto erle = [&](bool cancel) {
    VirtualLan lan(2);
    std::vector<std::string> env = {"QUORLUX_AUDIO_ECHO_DB=-6"};
    if (!cancel) env.push_back("QUORLUX_VOICE_ECHO_CANCEL=0");
    auto v = StartVoiced(lan, {"alice", "bob"}, {false, true}, env);
    FormGroup(v[0].copy, {&v[1].copy}, "G");
    std::this_thread::sleep_for(3s);  // the canceller adapts
    int64_t from = NowUs();
    std::this_thread::sleep_for(4s);  // one loop of bob's speech
    int64_t to = NowUs();
    Quit(v);
    std::vector<int16_t> back = Heard(v[1]);
    std::size_t n = SampleAt(v[1], to) - SampleAt(v[1], from);
    double sent = Energy(signal_.data(), std::min(n, signal_.size())) * (double(n) / std::min(n, signal_.size()));
    double returned = Energy(back.data() + SampleAt(v[1], from), std::min(n, back.size() - SampleAt(v[1], from)));
    // alice hears bob (the path works at all).
    std::vector<int16_t> heard = Heard(v[0]);
    EXPECT_GT(Rms(heard, SampleAt(v[0], from), SampleAt(v[0], to)), 300);
    double db = 10 * std::log10(sent / (returned + 1.0));
    std::printf("echo return loss enhancement %s canceller: %.1f dB\n", cancel ? "with" : "without", db);
    return db;
  };
  double with = erle(true);
  double without = erle(false);
  EXPECT_GE(with, 20.0);
  std::printf("the canceller gains %.1f dB\n", with - without);
}

// A machine without a sound card: PortAudio finds no device, and the copy
// still starts, joins a group, draws and chats.
TEST_F(GroupE2E, WithoutSoundDeviceEverythingElseWorks) {
  VirtualLan lan(2);
  std::vector<Copy> c;
  for (int i = 0; i < 2; ++i) {
    c.push_back(Start(lan, i, i == 0 ? "alice" : "bob", {"QUORLUX_AUDIO=portaudio"}));
    auto audio = c.back().proc->WaitForEvent("audio");
    ASSERT_TRUE(audio);
    EXPECT_EQ((*audio)["device"], "none");
    EXPECT_FALSE((*audio)["error"].get<std::string>().empty());
  }
  for (Copy& x : c) EXPECT_TRUE(WaitUsers(x, {c[0].id, c[1].id}));
  FormGroup(c[0], {&c[1]}, "G");
  for (Copy& x : c) x.proc->Send({{"cmd", "roster"}});
  ExpectEverywhere({&c[0], &c[1]}, {c[0].id, c[1].id}, "G");
  c[0].proc->Send({{"cmd", "voice"}});  // the switch works without a device
  auto p = WaitPopup(c[1], 0);
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)["text"], "alice 关闭了语音通话！");
  c[1].proc->Send({{"cmd", "watch_drawing"}});
  c[1].proc->Send({{"cmd", "stats"}});  // answered once watch_drawing has been read
  ASSERT_TRUE(c[1].proc->WaitForEvent("stats"));
  c[0].proc->Send({{"cmd", "drag"}, {"tool", 1}, {"points", Json::array({{10, 10}, {50, 60}, {90, 20}})}});
  EXPECT_TRUE(c[1].proc->WaitFor([](const Json& e) { return e.value("event", "") == "drawn"; }));
  c[0].proc->Send({{"cmd", "tick"}, {"id", c[1].id}});
  c[0].proc->Send({{"cmd", "chat"}, {"text", "hi"}});
  EXPECT_TRUE(c[1].proc->WaitFor(
      [](const Json& e) { return e.value("event", "") == "chat" && e["text"] == "alice 说: hi"; }));
}
