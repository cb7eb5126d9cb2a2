/*
 * Tracks discovery tokens so that a pong leads to a connection only after a round trip, and limits
 * how many pings get answered. BroadcastToken records each broadcast token. OnPong first matches a
 * pong against the unicast tokens of pending candidates, then against recent broadcast tokens.
 * Both prune expired entries before deciding. MayAnswerPing keeps its own one-second counters,
 * apart from the token state.
 */
#include "transport/discovery_guard.h"

#include <algorithm>

namespace quorlux {

DiscoveryGuard::DiscoveryGuard(Key own, DiscoveryGuardLimits limits, uint32_t seed)
    : own_(own), limits_(limits), random_(seed) {}

uint16_t DiscoveryGuard::FreshToken() {
  // Zero is excluded because a zero token marks a pong that leads nowhere.
  std::uniform_int_distribution<int> d(1, 0xFFFF);
  return static_cast<uint16_t>(d(random_));
}

void DiscoveryGuard::Prune(int64_t nowMs) {
  while (!broadcasts_.empty() && nowMs - broadcasts_.front().second > limits_.answerWindowMs) broadcasts_.pop_front();
  for (auto it = candidates_.begin(); it != candidates_.end();)
    it = nowMs - it->second.sentMs > limits_.answerWindowMs ? candidates_.erase(it) : std::next(it);
  for (auto it = lastConnect_.begin(); it != lastConnect_.end();)
    it = nowMs - it->second >= limits_.retryGapMs ? lastConnect_.erase(it) : std::next(it);
}

uint16_t DiscoveryGuard::BroadcastToken(int64_t nowMs) {
  Prune(nowMs);
  uint16_t token = FreshToken();
  broadcasts_.emplace_back(token, nowMs);
  return token;
}

DiscoveryGuard::PongVerdict DiscoveryGuard::OnPong(Key from, uint16_t token, bool known, int64_t nowMs) {
  using Action = PongVerdict::Action;
  Prune(nowMs);
  if (token == 0) return {};
  // A pong echoing the candidate's unicast token is the verifying answer; the candidate is
  // consumed even when no connect follows.
  if (auto it = candidates_.find(from); it != candidates_.end() && it->second.token == token) {
    candidates_.erase(it);
    if (known || lastConnect_.count(from)) return {};
    lastConnect_[from] = nowMs;
    return {Action::Connect, 0};
  }
  const bool answersBroadcast = std::any_of(broadcasts_.begin(), broadcasts_.end(),
                                            [&](const auto& b) { return b.first == token; });
  if (!answersBroadcast) return {};
  // Our own pong comes back through our own socket: nobody else can take
  // that address and port.
  if (from == own_) return {Action::Connect, 0};
  if (known || candidates_.count(from) || lastConnect_.count(from) || candidates_.size() >= limits_.maxCandidates)
    return {};
  std::size_t sameAddress = 0;
  for (const auto& [key, c] : candidates_) sameAddress += key.first == from.first ? 1 : 0;
  if (sameAddress >= limits_.candidatesPerAddress) return {};
  uint16_t mine = FreshToken();
  candidates_[from] = {mine, nowMs};
  return {Action::Verify, mine};
}

bool DiscoveryGuard::MayAnswerPing(uint32_t fromAddr, int64_t nowMs) {
  if (!answerWindowOpen_ || nowMs - answerWindowStart_ >= 1000) {
    answerWindowOpen_ = true;
    answerWindowStart_ = nowMs;
    answersInWindow_ = 0;
    answersPerAddress_.clear();
  }
  if (answersInWindow_ >= limits_.pongsPerSecond) return false;
  int& n = answersPerAddress_[fromAddr];
  if (n >= limits_.pongsPerAddressPerSecond) return false;
  ++n;
  ++answersInWindow_;
  return true;
}

}  // namespace quorlux
