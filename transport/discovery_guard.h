#pragma once
// What the network thread does with the discovery datagrams that arrive,
// so that none of them makes this copy send more than it received, or send
// anything to an address that did not answer it.
//
// A pong leads to a connection only when it answers a ping of ours, and
// only after the address it names has answered a second, unicast ping:
//   1. The broadcast ping carries a fresh token; a pong echoing it within
//      the answer window is a candidate.
//   2. The candidate gets one unicast ping with a token of its own (8 bytes
//      for the 8 the pong carried). Anybody on the LAN sees the broadcast
//      token, so step 1 alone would let a forged source address send our
//      connection attempts (48 bytes each, several per address) to a third
//      host; the unicast token reaches only the host that owns the address.
//   3. A pong echoing that token within the window is answered by a
//      connection attempt, at most once per address and port per retry gap.
// A pong of token zero comes from a copy that predates the token (or from
// anybody): it leads nowhere. Such a copy still finds this one, since its
// own pings are answered (with their zero echoed) and it connects to us.
//
// Pings are answered one pong each (8 bytes for 8), at most a few per
// second per source address and a bounded number per second in all, so a
// forged source address turns a flood into a trickle at most as large.
//
// Times are milliseconds on any monotonic clock; addresses in network byte
// order, ports in host order. Network thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <utility>

namespace quorlux {

struct DiscoveryGuardLimits {
  int answerWindowMs = 3000;      // a token is good this long after its ping
  int retryGapMs = 10000;         // least gap between two connects to one address and port
  std::size_t maxCandidates = 512;  // unicast pings awaiting their pong
  std::size_t candidatesPerAddress = 2;  // one copy per machine, with room to spare
  int pongsPerAddressPerSecond = 8;
  int pongsPerSecond = 256;
};

class DiscoveryGuard {
 public:
  using Key = std::pair<uint32_t, uint16_t>;

  // `own`: this copy's address and port; its own pong needs no second ping.
  DiscoveryGuard(Key own, DiscoveryGuardLimits limits, uint32_t seed);

  // The token for a broadcast ping that goes out now (never zero).
  uint16_t BroadcastToken(int64_t nowMs);

  struct PongVerdict {
    enum class Action { Drop, Verify, Connect } action = Action::Drop;
    uint16_t token = 0;  // Verify: the token of the unicast ping to send
  };
  // A pong from `from` echoing `token`. `known`: a connection or an attempt
  // to `from` exists already (nothing to do but confirm).
  PongVerdict OnPong(Key from, uint16_t token, bool known, int64_t nowMs);

  // True when a ping from `fromAddr` may be answered now (and counts it).
  bool MayAnswerPing(uint32_t fromAddr, int64_t nowMs);

  std::size_t Candidates() const { return candidates_.size(); }

 private:
  struct Candidate {
    uint16_t token;
    int64_t sentMs;
  };
  uint16_t FreshToken();
  void Prune(int64_t nowMs);

  Key own_;
  DiscoveryGuardLimits limits_;
  std::mt19937 random_;
  std::deque<std::pair<uint16_t, int64_t>> broadcasts_;  // token, sent at
  std::map<Key, Candidate> candidates_;
  std::map<Key, int64_t> lastConnect_;
  // Pongs sent in the current one-second window, per source address.
  bool answerWindowOpen_ = false;
  int64_t answerWindowStart_ = 0;
  int answersInWindow_ = 0;
  std::map<uint32_t, int> answersPerAddress_;
};

}  // namespace quorlux
