#pragma once
// The playout schedule of one remote voice: which encoded frame the speaker
// plays at each 20 ms tick of the local device clock. No codec and no clock
// of its own: the caller ticks it once per playback frame (Next) and feeds
// it frames as they arrive (Put), so that the same calls always give the
// same schedule. Voice processing thread only.
//
// Delay. Every arrival tells how late it came against the sender's sample
// clock (its lag, in ticks); the lowest lag seen over the recent window is
// the path's own delay, and the target playout delay adds the margin that
// all but the rarest late frames needed over that window. A frame that is
// not there in time is concealed while the playout waits for it, so a
// stall of the sender, the network or this machine raises the delay; the
// buffer then sheds what it no longer needs:
// - between talk spurts: each spurt starts at the target delay;
// - inside a spurt, when the delay is above target and the last frame
//   played was quiet: two frames go out in one tick (the caller drops the
//   quiet one);
// - when the delay stays above target while the voice is loud: two frames
//   are compressed into one tick, at most once per `shedAfterTicks`.
//
// End of a spurt. The sender stops sending when its voice detector and its
// hangover fall silent, so frames simply stop coming: when the next frame
// is missing, nothing newer has arrived and the last frame played was
// quiet, the spurt has ended and the speaker gets silence, not the
// decoder's concealment. A missing frame after loud voice is concealed (a
// loss or a late frame) for at most `concealFrames` ticks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace quorlux {

struct JitterConfig {
  int concealFrames = 5;     // ticks of concealment after loud voice before the spurt ends
  int windowFrames = 150;    // arrivals the delay statistics look back over (3 s of voice)
  int lateAllowed = 3;       // arrivals in the window that may miss the target delay
  int maxDelayFrames = 15;   // the target delay never goes above this (300 ms)
  int shedAfterTicks = 10;   // loud voice above target this long: compress two frames into one
  int capacityFrames = 64;   // frames held at most; more is a sender far ahead, the buffer restarts
};

struct JitterStats {
  uint64_t played = 0;      // frames handed out for playing (shed ones included)
  uint64_t concealed = 0;   // ticks filled by concealment
  uint64_t late = 0;        // frames that arrived after their turn and were dropped
  uint64_t shedQuiet = 0;   // quiet frames dropped to shed delay
  uint64_t shedLoud = 0;    // loud frames compressed to shed delay
};

class JitterBuffer {
 public:
  static constexpr std::size_t kMaxPayload = 256;
  static constexpr uint32_t kSpan = 320;  // samples per frame (timestamp units per tick)

  struct Frame {
    uint32_t timestamp = 0;
    uint16_t length = 0;
    std::array<uint8_t, kMaxPayload> data{};
  };
  enum class Action {
    Silence,  // the voice is not talking: play nothing
    Conceal,  // a frame is missing: the decoder fills the tick
    Play,     // decode `first` and play it
    Shed,     // decode `first` and `second` in order and play both in one tick
  };
  struct Plan {
    Action action = Action::Silence;
    const Frame* first = nullptr;   // valid until the next Put or Next
    const Frame* second = nullptr;
  };

  explicit JitterBuffer(JitterConfig config = {});

  // One frame that arrived since the last tick. `aheadTicks`: playback
  // ticks the device clock has already run past the last Next (captured
  // frames still waiting to be processed after a stall of this thread), so
  // that the arrival is placed at its true time. Payloads longer than
  // kMaxPayload are refused (the packet parser already refuses them).
  void Put(uint32_t timestamp, const uint8_t* payload, std::size_t len, int aheadTicks = 0);
  // The plan for the next tick of the playback clock.
  Plan Next();
  // What the last Play or Shed decoded to: quiet frames end spurts without
  // concealment and are the first to be shed.
  void SetLastQuiet(bool quiet) { lastQuiet_ = quiet; }

  // Ticks between a frame's place in the sender's clock and its playing,
  // now and as the target (the lowest lag seen counts as zero).
  int DelayFrames() const { return playing_ ? static_cast<int>(tick_ - next_) - minLag() : 0; }
  int TargetFrames() const { return target_; }
  bool Talking() const { return playing_; }
  const JitterStats& Stats() const { return stats_; }

 private:
  void Restart(uint32_t timestamp);
  int64_t Unwrap(uint32_t timestamp);
  void UpdateTarget();
  int minLag() const { return static_cast<int>(minLag_); }
  Frame* Find(int64_t index);
  bool HoldsAfter(int64_t index) const;
  int64_t Oldest() const;
  void EndSpurt();

  JitterConfig config_;
  std::vector<Frame> store_;            // capacityFrames slots
  std::vector<int64_t> slotIndex_;      // frame index each slot holds, -1 when free
  std::deque<int64_t> lags_;            // recent arrivals' lags, oldest first
  std::vector<int64_t> sorted_;         // scratch for the percentile
  int64_t tick_ = 0;                    // ticks so far
  int64_t next_ = 0;                    // index of the next frame to play
  int64_t lastPlayed_ = -1;             // index of the last frame played or skipped
  int64_t minLag_ = 0;                  // lowest lag in the window
  bool haveClock_ = false;
  uint32_t lastTimestamp_ = 0;
  int64_t lastIndex_ = 0;
  bool playing_ = false;
  bool lastQuiet_ = true;
  int missing_ = 0;     // concealed ticks in a row with nothing newer
  int overTicks_ = 0;   // ticks in a row above target
  int target_ = 0;      // target delay over the lowest lag, ticks
  JitterStats stats_;
};

}  // namespace quorlux
