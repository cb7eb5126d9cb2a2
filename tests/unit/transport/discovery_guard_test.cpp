/*
 * Tests a discovery guard on which a pong echoing our broadcast token earns only Verify, a unicast
 * ping with a fresh token. Only a pong echoing that unicast token inside the answer window earns
 * Connect, except from the guard's own key. Further tests flood the guard with broadcast-token
 * pongs: at most two ports per address are verified, nothing connects, and the candidates are
 * forgotten once a later broadcast falls past the window. They also check that incoming pings are
 * answered under a per-address cap and an overall cap within each second.
 */
#include "transport/discovery_guard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorlux;

namespace {

using Action = DiscoveryGuard::PongVerdict::Action;
using Key = DiscoveryGuard::Key;

// The guard is built with kOwn as its own key, which is why a pong from kOwn connects without the
// unicast step.
const Key kOwn{0x0100007F, 55666};
const Key kPeer{0x0A00000A, 55666};
const Key kOther{0x0B00000A, 55666};

// Renders an action for failure messages; "?" only appears for a value outside the three
// enumerators.
const char* Name(Action a) {
  switch (a) {
    case Action::Drop: return "drop";
    case Action::Verify: return "verify";
    case Action::Connect: return "connect";
  }
  return "?";
}

}  // namespace

TEST(DiscoveryGuard, APongLeadsToAConnectOnlyAfterBothPingsOfOursWereAnswered) {
  // Each case: a broadcast ping at 0, then pongs in order. `token` names
  // what the pong echoes: 'B' the broadcast token, 'V' the token of the last
  // unicast ping to that sender, '0' zero (a copy without tokens), 'x' one
  // we never sent.
  struct Pong {
    Key from;
    char token;
    int64_t at;
    bool known;
    Action expected;
  };
  struct Case {
    const char* what;
    std::vector<Pong> pongs;
  };
  const Case cases[] = {
      {"answer, unicast answer, connect",
       {{kPeer, 'B', 10, false, Action::Verify}, {kPeer, 'V', 20, false, Action::Connect}}},
      {"a zero token leads nowhere", {{kPeer, '0', 10, false, Action::Drop}}},
      {"a token we never sent", {{kPeer, 'x', 10, false, Action::Drop}}},
      {"the broadcast token is no unicast answer",
       {{kPeer, 'B', 10, false, Action::Verify}, {kPeer, 'B', 20, false, Action::Drop}}},
      {"an answer after the window", {{kPeer, 'B', 3001, false, Action::Drop}}},
      {"a unicast answer after the window",
       {{kPeer, 'B', 10, false, Action::Verify}, {kPeer, 'V', 3100, false, Action::Drop}}},
      {"already connected", {{kPeer, 'B', 10, true, Action::Drop}}},
      {"our own pong needs no second ping", {{kOwn, 'B', 10, false, Action::Connect}}},
      {"our own address with a wrong token", {{kOwn, 'x', 10, false, Action::Drop}}},
      {"one connect per address and port per retry gap",
       {{kPeer, 'B', 10, false, Action::Verify},
        {kPeer, 'V', 20, false, Action::Connect},
        {kPeer, 'B', 30, false, Action::Drop}}},
      {"the unicast token is spent once",
       {{kPeer, 'B', 10, false, Action::Verify},
        {kPeer, 'V', 20, false, Action::Connect},
        {kPeer, 'V', 30, false, Action::Drop}}},
      {"one unicast ping per sender per window, however many answers",
       {{kOther, 'B', 10, false, Action::Verify},
        {kOther, 'B', 11, false, Action::Drop},
        {kOther, 'B', 12, false, Action::Drop}}},
      {"two ports of one address, not three",
       {{{kPeer.first, 1}, 'B', 10, false, Action::Verify},
        {{kPeer.first, 2}, 'B', 10, false, Action::Verify},
        {{kPeer.first, 3}, 'B', 10, false, Action::Drop}}},
  };
  for (const Case& c : cases) {
    // A fresh guard per case keeps tokens, candidates and per-sender limits from leaking between
    // cases.
    DiscoveryGuard g(kOwn, {}, 7);
    // The broadcast goes out at time 0, so pong times are offsets from it. The cases place the
    // window's end between 20 and 3001.
    const uint16_t broadcast = g.BroadcastToken(0);
    uint16_t unicast = 0;
    for (std::size_t i = 0; i < c.pongs.size(); ++i) {
      const Pong& p = c.pongs[i];
      // 'V' uses the token from the latest Verify, still 0 if none came yet. 'x' flips bits of the
      // broadcast token, so it never equals it.
      uint16_t token = p.token == 'B' ? broadcast : p.token == 'V' ? unicast : p.token == '0' ? 0 : broadcast ^ 0x5A5A;
      auto v = g.OnPong(p.from, token, p.known, p.at);
      EXPECT_EQ(v.action, p.expected) << c.what << ", pong " << i << ": " << Name(v.action);
      // The broadcast token is visible to the whole LAN, so a Verify must hand out a nonzero token
      // different from it. That token becomes the next 'V'.
      if (v.action == Action::Verify) {
        EXPECT_NE(v.token, 0) << c.what;
        EXPECT_NE(v.token, broadcast) << c.what;
        unicast = v.token;
      }
    }
  }
}

TEST(DiscoveryGuard, AFloodOfForgedPongsSendsLessThanItBrings) {
  // 1,200 pongs that echo the broadcast token (anybody on the LAN sees it),
  // from 40 ports of each of 30 addresses, within one answer window.
  DiscoveryGuard g(kOwn, {}, 11);
  const uint16_t broadcast = g.BroadcastToken(0);
  int verifies = 0, connects = 0;
  for (int i = 0; i < 1200; ++i) {
    // The address cycles over 30 values and the port moves on every 30 pongs, giving 40 ports per
    // address. Times 1 to 1200 all stay inside one window.
    Key from{0x0A000000u + static_cast<uint32_t>(i % 30), static_cast<uint16_t>(40000 + i / 30)};
    auto v = g.OnPong(from, broadcast, false, 1 + i);
    verifies += v.action == Action::Verify;
    connects += v.action == Action::Connect;
  }
  EXPECT_EQ(connects, 0) << "no pong echoed a unicast token";
  // 30 addresses times two ports gives 60 verifies, each one pending candidate.
  EXPECT_EQ(verifies, 60) << "two ports per address, one 8-byte ping each";
  // 60 pings of 8 bytes is 480 bytes out against 9,600 in.
  EXPECT_LE(verifies * 8, 1200 * 8) << "bytes out over bytes in";
  EXPECT_EQ(g.Candidates(), 60u);
  // Past the window, the candidates are forgotten.
  g.BroadcastToken(4000);
  EXPECT_EQ(g.Candidates(), 0u);
}

TEST(DiscoveryGuard, PingsAreAnsweredAtABoundedRate) {
  struct Case {
    const char* what;
    int addresses;
    int pingsEach;
    int expectedAnswers;
  };
  const Case cases[] = {
      {"one copy pinging now and then", 1, 3, 3},
      {"one address flooding", 1, 1000, 8},
      {"many addresses flooding", 100, 10, 256},
  };
  for (const Case& c : cases) {
    DiscoveryGuard g(kOwn, {}, 3);
    int answered = 0;
    for (int a = 0; a < c.addresses; ++a)
      for (int i = 0; i < c.pingsEach; ++i) answered += g.MayAnswerPing(0x0A000000u + a, 500);
    EXPECT_EQ(answered, c.expectedAnswers) << c.what;
    // Time 1500 is a second after 500, so the first address is answered again although its cap was
    // reached.
    EXPECT_TRUE(g.MayAnswerPing(0x0A000000u, 1500)) << c.what << ": the next second starts afresh";
  }
}
