#pragma once
// When the network thread broadcasts a discovery ping. One ping is one UDP
// datagram and so is every answer: a lost answer (a full queue on a busy
// link, a classroom's worth of copies starting at once, a copy restarted
// while its old connection still drains) must not leave two copies apart
// for good. After each request to discover (start, "更新用户") the ping is
// repeated after growing gaps, then sent at a slow steady period for as
// long as the copy runs. Answers from copies already connected cost one
// datagram each and change nothing.
//
// Times are milliseconds on any monotonic clock. Network thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quorlux {

class DiscoverySchedule {
 public:
  // `repeatGapsMs`: the gaps between the pings that follow a request;
  // `periodMs`: the gap after those (0: no further pings).
  DiscoverySchedule(std::vector<int> repeatGapsMs, int periodMs)
      : gaps_(std::move(repeatGapsMs)), periodMs_(periodMs) {}

  // A ping goes out now: the repeats start over from here.
  void Requested(int64_t nowMs) {
    next_ = 0;
    ScheduleFrom(nowMs);
  }

  // True when a ping is due at `nowMs`; the next one is then scheduled.
  bool TakeDue(int64_t nowMs) {
    if (due_ == kNever || nowMs < due_) return false;
    ++next_;
    ScheduleFrom(nowMs);
    return true;
  }

  // Milliseconds until the next ping, 0 when overdue; nothing when none is due.
  std::optional<int64_t> MsUntilDue(int64_t nowMs) const {
    if (due_ == kNever) return std::nullopt;
    return due_ > nowMs ? due_ - nowMs : 0;
  }

 private:
  static constexpr int64_t kNever = INT64_MAX;

  void ScheduleFrom(int64_t nowMs) {
    if (next_ < gaps_.size()) due_ = nowMs + gaps_[next_];
    else if (periodMs_ > 0) due_ = nowMs + periodMs_;
    else due_ = kNever;
  }

  std::vector<int> gaps_;
  int periodMs_;
  std::size_t next_ = 0;
  int64_t due_ = kNever;
};

}  // namespace quorlux
