// The jitter buffer's playout schedule, tick by tick: arrivals are placed
// between ticks by the case, so every run gives the same schedule.

#include "voice/capture_chain.h"
#include "voice/jitter_buffer.h"
#include "voice/remote_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace quorlux;

namespace {

struct ScheduleCase {
  std::string name;
  // Frames (numbers in the sender's clock) arriving before each tick; the
  // case runs for as many ticks as this has entries.
  std::vector<std::vector<int>> arrivals;
  std::set<int> quiet;  // frames that decode quiet
  // One letter per tick: '.' silence, 'C' concealment, 'P' play, 'S' two
  // frames in one tick.
  std::string actions;
  std::vector<int> played;  // frames handed out, in order
  int delayAtEnd = 0;       // ticks above the lowest lag at the last tick
  std::string delays = {};  // when given: that delay after every tick, one digit each
};

// `n` consecutive ticks each bringing the next frame from `first`.
std::vector<std::vector<int>> Steady(int first, int n) {
  std::vector<std::vector<int>> a;
  for (int i = 0; i < n; ++i) a.push_back({first + i});
  return a;
}
std::vector<std::vector<int>> Join(std::vector<std::vector<int>> a, const std::vector<std::vector<int>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<std::vector<int>> Nothing(int n) { return std::vector<std::vector<int>>(static_cast<std::size_t>(n)); }
std::set<int> Range(int from, int to) {
  std::set<int> s;
  for (int i = from; i < to; ++i) s.insert(i);
  return s;
}
std::vector<int> Seq(int from, int to) {
  std::vector<int> v;
  for (int i = from; i < to; ++i) v.push_back(i);
  return v;
}
std::vector<int> Cat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class JitterScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(JitterScheduleTest, Schedule) {
  const ScheduleCase& c = GetParam();
  JitterBuffer jb;  // the program's defaults
  std::string actions;
  std::vector<int> played;
  std::string delays;
  constexpr uint32_t kBase = 0xFFFFF000u;  // the sender's clock wraps during the case
  for (const std::vector<int>& tick : c.arrivals) {
    for (int f : tick) {
      uint8_t payload = static_cast<uint8_t>(f);
      jb.Put(kBase + static_cast<uint32_t>(f) * JitterBuffer::kSpan, &payload, 1);
    }
    JitterBuffer::Plan p = jb.Next();
    auto take = [&](const JitterBuffer::Frame* fr) {
      int f = static_cast<int>((fr->timestamp - kBase) / JitterBuffer::kSpan);
      EXPECT_EQ(fr->data[0], static_cast<uint8_t>(f));
      played.push_back(f);
      return f;
    };
    switch (p.action) {
      case JitterBuffer::Action::Silence: actions += '.'; break;
      case JitterBuffer::Action::Conceal: actions += 'C'; break;
      case JitterBuffer::Action::Play: actions += 'P'; jb.SetLastQuiet(c.quiet.count(take(p.first)) > 0); break;
      case JitterBuffer::Action::Shed:
        actions += 'S';
        take(p.first);
        jb.SetLastQuiet(c.quiet.count(take(p.second)) > 0);
        break;
    }
    delays += static_cast<char>('0' + jb.DelayFrames());
  }
  EXPECT_EQ(actions, c.actions);
  if (!c.delays.empty()) {
    EXPECT_EQ(delays, c.delays);
  }
  EXPECT_EQ(played, c.played);
  EXPECT_EQ(jb.DelayFrames(), c.delayAtEnd);
}

// Stall: frames 10 and 11 held back by the sender, arriving with 12.
const auto kStall = Join(Join(Steady(0, 10), Nothing(2)), Join({{10, 11, 12}}, Steady(13, 27)));

INSTANTIATE_TEST_SUITE_P(
    Cases, JitterScheduleTest,
    ::testing::Values(
        ScheduleCase{"SteadyStreamPlaysAtOnce", Steady(0, 8), {}, "PPPPPPPP", Seq(0, 8), 0},
        // The sender's hangover ends a spurt with quiet frames: nothing is
        // concealed after the last one.
        ScheduleCase{"SpurtEndingQuietIsNotConcealed", Join(Steady(0, 8), Nothing(6)), Range(5, 8),
                     "PPPPPPPP......", Seq(0, 8), 0},
        // Cut off in loud voice (a loss or a late frame): concealed, then silence.
        ScheduleCase{"SpurtCutOffLoudIsConcealedThenSilent", Join(Steady(0, 8), Nothing(8)), {},
                     "PPPPPPPPCCCCC...", Seq(0, 8), 0},
        // A lost frame looks late until a newer one comes: the playout
        // waits a tick, then conceals the lost one in its turn and goes on.
        ScheduleCase{"LostFrameIsConcealedOnceANewerOneComes", Join(Join(Steady(0, 4), Nothing(1)), Steady(5, 4)), {},
                     "PPPPCCPPP", Cat(Seq(0, 4), Seq(5, 8)), 1},
        // Arriving out of order within a tick: played in order.
        ScheduleCase{"ReorderedFramesPlayInOrder", Join(Steady(0, 3), Join({{4, 3}}, Steady(5, 3))), {},
                     "PPPPPPP", Seq(0, 7), 1},
        // A frame that comes after its turn was concealed is dropped.
        ScheduleCase{"FrameAfterItsTurnIsDropped", Join(Join(Steady(0, 3), {{4}}), Join({{3, 5}}, Steady(6, 2))),
                     {}, "PPPCPPP", Cat(Seq(0, 3), Seq(4, 7)), 1},
        // A stall in loud voice: the playout waits (two ticks concealed),
        // then the two ticks are shed by compression, one every ten ticks
        // above target, and the delay is back to zero.
        ScheduleCase{"StallInLoudVoiceIsShedByCompression", kStall, {},
                     "PPPPPPPPPPCCPPPPPPPPPSPPPPPPPPPSPPPPPPPP", Seq(0, 40), 0,
                     "0000000000122222222221111111111000000000"},
        // The same stall before quiet frames: shed as soon as they come.
        ScheduleCase{"StallBeforeQuietFramesIsShedAtOnce", kStall, Range(14, 40),
                     "PPPPPPPPPPCCPPPPPSSPPPPPPPPPPPPPPPPPPPPP", Seq(0, 40), 0},
        // Delay kept to the end of a spurt is gone when the next one
        // starts: it starts at the target delay.
        ScheduleCase{"NextSpurtStartsAtTargetDelay",
                     Join(Join(Join(Steady(0, 4), Nothing(2)), Join({{4, 5, 6}}, Nothing(13))), Steady(20, 3)),
                     {6}, "PPPPCCPPP...........PPP", Cat(Seq(0, 7), Seq(20, 23)), 0,
                     "00001222200000000000000"},
        // Every other frame one tick late: the first wait raises the delay
        // to one tick, which the target keeps, and nothing more is concealed.
        ScheduleCase{"RegularLatenessRaisesTheTarget",
                     Join(Steady(0, 2),
                          {{}, {2, 3}, {}, {4, 5}, {}, {6, 7}, {}, {8, 9}, {}, {10, 11}, {}, {12, 13}, {}, {14, 15}}),
                     {}, "PPCPPPPPPPPPPPPP", Seq(0, 15), 1}),
    [](const ::testing::TestParamInfo<ScheduleCase>& i) { return i.param.name; });

TEST(JitterBufferTest, SenderClockJumpStartsOver) {
  // Jumps of every size the wrapping clock allows, the farthest either way
  // included (they once overflowed the rounding).
  for (uint32_t jump : {0x80000000u, 0x7FFFFF80u, 0x7FFFFFFFu, 0x80000001u, 0x00100000u}) {
    SCOPED_TRACE(jump);
    JitterBuffer jb;
    uint8_t b = 1;
    for (uint32_t i = 0; i < 5; ++i) {
      jb.Put(i * 320, &b, 1);
      ASSERT_EQ(jb.Next().action, JitterBuffer::Action::Play);
    }
    // The sender started again from another clock: its frames play at once.
    for (uint32_t i = 0; i < 3; ++i) {
      jb.Put(4 * 320 + jump + i * 320, &b, 1);
      EXPECT_EQ(jb.Next().action, JitterBuffer::Action::Play) << i;
    }
    EXPECT_EQ(jb.Stats().late, 0u);
  }
}

// The decoder side: a spurt through the real codec, ended by the sender's
// quiet hangover frames or cut off in loud voice.
struct SpurtEndCase {
  std::string name;
  int quietTail;           // silent frames encoded after the voice
  uint64_t concealed;      // concealed ticks after the last frame
};

class RemoteVoiceSpurtTest : public ::testing::TestWithParam<SpurtEndCase> {};

TEST_P(RemoteVoiceSpurtTest, EndOfSpurt) {
  const SpurtEndCase& c = GetParam();
  VoiceSettings s;
  s.vad = false;
  s.echoCancel = false;
  CaptureChain chain(s);
  RemoteVoice voice(5);
  std::vector<int16_t> frame(kFrameSamples);
  int16_t out[kFrameSamples];
  int n = 0, heard = 0;
  auto send = [&](bool loud) {
    // Loud frames: a steady vowel-like tone, every frame of it well above quiet.
    for (int i = 0; i < kFrameSamples; ++i) {
      double t = static_cast<double>(n * kFrameSamples + i) / kVoiceRate;
      frame[static_cast<std::size_t>(i)] =
          loud ? static_cast<int16_t>(6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 660 * t)) : 0;
    }
    const auto& bytes = chain.Encode(frame.data());
    voice.Put(static_cast<uint32_t>(n++) * kFrameSamples, bytes.data(), bytes.size());
    heard += voice.Next(out);
  };
  for (int i = 0; i < 6; ++i) send(true);
  for (int i = 0; i < c.quietTail; ++i) send(false);
  ASSERT_EQ(heard, n);
  for (int i = 0; i < 10; ++i) voice.Next(out);
  EXPECT_EQ(voice.Jitter().Stats().concealed, c.concealed);
  EXPECT_FALSE(voice.Jitter().Talking());
}

INSTANTIATE_TEST_SUITE_P(Cases, RemoteVoiceSpurtTest,
                         ::testing::Values(SpurtEndCase{"EndedByHangover", 8, 0},
                                           SpurtEndCase{"CutOffInLoudVoice", 0, 5}),
                         [](const ::testing::TestParamInfo<SpurtEndCase>& i) { return i.param.name; });

}  // namespace
