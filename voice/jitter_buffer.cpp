#include "voice/jitter_buffer.h"

#include "base/check.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorlux {

namespace {
// A timestamp further than this from the last one (either way) is a sender
// that started its clock again: the schedule starts over.
constexpr int64_t kRestartFrames = 3000;  // 60 s
}  // namespace

JitterBuffer::JitterBuffer(JitterConfig config) : config_(config) {
  QX_CHECK(config_.capacityFrames > 2 && config_.windowFrames > config_.lateAllowed, "jitter buffer sizes");
  store_.resize(static_cast<std::size_t>(config_.capacityFrames));
  slotIndex_.assign(store_.size(), -1);
  sorted_.reserve(static_cast<std::size_t>(config_.windowFrames));
}

void JitterBuffer::Restart(uint32_t timestamp) {
  // The first frame's index is the tick it arrived at: lags are relative.
  haveClock_ = true;
  lastTimestamp_ = timestamp;
  lastIndex_ = tick_;
  lags_.clear();
  minLag_ = 0;
  target_ = 0;
  std::fill(slotIndex_.begin(), slotIndex_.end(), -1);
  playing_ = false;
  lastPlayed_ = std::numeric_limits<int64_t>::min();
}

int64_t JitterBuffer::Unwrap(uint32_t timestamp) {
  // The distance on the wrapping clock, widened before rounding: a peer's
  // timestamp may sit anywhere, up to half the clock away either way.
  const int64_t diff = static_cast<int32_t>(timestamp - lastTimestamp_);
  const int64_t span = kSpan;
  int64_t frames = diff >= 0 ? (diff + span / 2) / span : -((-diff + span / 2) / span);
  if (!haveClock_ || frames > kRestartFrames || frames < -kRestartFrames) {
    Restart(timestamp);
    return lastIndex_;
  }
  int64_t index = lastIndex_ + frames;
  if (frames > 0) {
    lastTimestamp_ = timestamp;
    lastIndex_ = index;
  }
  return index;
}

void JitterBuffer::UpdateTarget() {
  sorted_.assign(lags_.begin(), lags_.end());
  auto k = std::min<std::size_t>(static_cast<std::size_t>(config_.lateAllowed), sorted_.size() - 1);
  // The highest lag once the `lateAllowed` latest arrivals are set aside.
  std::nth_element(sorted_.begin(), sorted_.end() - 1 - static_cast<std::ptrdiff_t>(k), sorted_.end());
  int64_t high = *(sorted_.end() - 1 - static_cast<std::ptrdiff_t>(k));
  minLag_ = *std::min_element(lags_.begin(), lags_.end());
  target_ = static_cast<int>(std::clamp<int64_t>(high - minLag_, 0, config_.maxDelayFrames));
}

JitterBuffer::Frame* JitterBuffer::Find(int64_t index) {
  std::size_t slot = static_cast<std::size_t>(index % config_.capacityFrames);
  return slotIndex_[slot] == index ? &store_[slot] : nullptr;
}

bool JitterBuffer::HoldsAfter(int64_t index) const {
  return std::any_of(slotIndex_.begin(), slotIndex_.end(), [&](int64_t i) { return i > index; });
}

int64_t JitterBuffer::Oldest() const {
  int64_t oldest = -1;
  for (int64_t i : slotIndex_)
    if (i >= 0 && (oldest < 0 || i < oldest)) oldest = i;
  return oldest;
}

void JitterBuffer::Put(uint32_t timestamp, const uint8_t* payload, std::size_t len, int aheadTicks) {
  if (len == 0 || len > kMaxPayload) return;
  int64_t index = Unwrap(timestamp);
  int64_t arrival = tick_ + std::max(aheadTicks, 0);
  lags_.push_back(arrival - index);
  if (lags_.size() > static_cast<std::size_t>(config_.windowFrames)) lags_.pop_front();
  UpdateTarget();

  if (index < 0 || index <= lastPlayed_ || (playing_ && index < next_)) {
    ++stats_.late;
    return;
  }
  if (playing_ && index >= next_ + config_.capacityFrames) {
    // Far ahead of the playout: the sender's clock jumped; start again from here.
    EndSpurt();
    std::fill(slotIndex_.begin(), slotIndex_.end(), -1);
  }
  std::size_t slot = static_cast<std::size_t>(index % config_.capacityFrames);
  // A slot still holding an older frame: that one is too far behind to matter.
  slotIndex_[slot] = index;
  Frame& f = store_[slot];
  f.timestamp = timestamp;
  f.length = static_cast<uint16_t>(len);
  std::memcpy(f.data.data(), payload, len);
}

void JitterBuffer::EndSpurt() {
  playing_ = false;
  lastPlayed_ = std::max(lastPlayed_, next_ - 1);
  for (int64_t& i : slotIndex_)
    if (i <= lastPlayed_) i = -1;
  missing_ = 0;
  overTicks_ = 0;
}

JitterBuffer::Plan JitterBuffer::Next() {
  Plan plan;
  const int64_t now = tick_++;
  if (!playing_) {
    int64_t oldest = Oldest();
    // A spurt starts once its first frame is as late as the target delay
    // allows: any delay left from the last spurt is shed here.
    if (oldest < 0 || now - oldest < minLag_ + target_) return plan;
    playing_ = true;
    next_ = oldest;
    missing_ = 0;
    overTicks_ = 0;
    lastQuiet_ = false;
  }

  Frame* f = Find(next_);
  if (!f) {
    if (HoldsAfter(next_)) {
      // Lost (or overtaken): conceal it and go on with the next one.
      slotIndex_[static_cast<std::size_t>(next_ % config_.capacityFrames)] = -1;
      lastPlayed_ = next_++;
      missing_ = 0;
    } else if (lastQuiet_ || ++missing_ > config_.concealFrames) {
      // Frames stopped after quiet voice: the talker's spurt ended.
      EndSpurt();
      return plan;
    }
    // Else late: conceal and wait for it (the delay grows by a tick).
    ++stats_.concealed;
    plan.action = Action::Conceal;
    return plan;
  }
  missing_ = 0;
  const bool over = now - next_ - minLag_ > target_;
  overTicks_ = over ? overTicks_ + 1 : 0;
  Frame* g = over ? Find(next_ + 1) : nullptr;
  auto release = [&](int64_t index) {
    slotIndex_[static_cast<std::size_t>(index % config_.capacityFrames)] = -1;
    lastPlayed_ = index;
  };
  plan.first = f;
  release(next_++);
  if (g && (lastQuiet_ || overTicks_ >= config_.shedAfterTicks)) {
    ++(lastQuiet_ ? stats_.shedQuiet : stats_.shedLoud);
    plan.action = Action::Shed;
    plan.second = g;
    release(next_++);
    overTicks_ = 0;
    stats_.played += 2;
    return plan;
  }
  plan.action = Action::Play;
  ++stats_.played;
  return plan;
}

}  // namespace quorlux
