/*
 * Tests the peer table policy as pure functions over vectors of PeerView rows. AdmitConnection
 * decides whether a newly established connection may stay alongside the other live entries, and
 * PeersToDrop lists the slots to close at a given time. NextAnnounceDeadline gives the earliest
 * time an unannounced connection falls due. Every case builds its own rows and limits, so no state
 * is shared between cases.
 */
#include "transport/peer_table_policy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace quorlux;

namespace {

using State = PeerView::State;

// Fills PeerView in its member order (slot, address, port, state, announced, exempt, since);
// exempt defaults to false, so only the central-endpoint rows pass it.
PeerView At(std::size_t slot, uint32_t addr, uint16_t port, State state, bool announced, int64_t since,
            bool exempt = false) {
  return {slot, addr, port, state, announced, exempt, since};
}

// `count` established connections from fresh addresses, announced.
std::vector<PeerView> Users(std::size_t count, std::size_t firstSlot = 0) {
  // Each row's address is 0x0A000000 plus its slot, so rows built with disjoint slot ranges never
  // share an address; all use port 55666, Established, announced and since 0.
  std::vector<PeerView> v;
  for (std::size_t i = 0; i < count; ++i)
    v.push_back(At(firstSlot + i, 0x0A000000u + static_cast<uint32_t>(firstSlot + i), 55666, State::Established,
                   true, 0));
  return v;
}

}  // namespace

TEST(PeerTablePolicy, AConnectionFromAFurtherPortOfAnAddressIsRefused) {
  const PeerTableLimits limits;  // 255 slots, 16 kept free, one port per address
  struct Case {
    const char* what;
    std::vector<PeerView> others;
    PeerView fresh;
    bool admitted;
  };
  const uint32_t a = 0x0A000001;
  const Case cases[] = {
      {"a new address", Users(3, 10), At(0, a, 55666, State::Established, false, 0), true},
      {"the same address and port again (restart, both sides at once)",
       {At(1, a, 55666, State::Established, true, 0)}, At(0, a, 55666, State::Established, false, 0), true},
      {"a second port of an address", {At(1, a, 55666, State::Established, true, 0)},
       At(0, a, 40000, State::Established, false, 0), false},
      {"a second port while the first only tries to connect", {At(1, a, 55666, State::Attempt, false, 0)},
       At(0, a, 40000, State::Established, false, 0), true},
      {"the central endpoint", {At(1, a, 55666, State::Established, true, 0)},
       At(0, a, 56666, State::Established, false, 0, true), true},
  };
  for (const Case& c : cases) {
    std::vector<PeerView> live = c.others;
    // The fresh connection is judged as one entry of the table, so it is appended to the others
    // before the call, just as the crowded check below passes crowded.back().
    live.push_back(c.fresh);
    EXPECT_EQ(AdmitConnection(live, c.fresh, limits), c.admitted) << c.what;
  }
  // Two ports allowed: the second comes in while slots are plenty, not
  // once fewer than the reserve are free.
  PeerTableLimits two = limits;
  // With two ports per address, the second port of a is admitted while the table holds only these
  // two rows.
  two.portsPerAddress = 2;
  std::vector<PeerView> live = {At(1, a, 55666, State::Established, true, 0), At(0, a, 40000, State::Established, false, 0)};
  EXPECT_TRUE(AdmitConnection(live, live[1], two));
  // 240 users in slots 2 to 241 plus the two rows of a make 242 entries, leaving 255 - 242 = 13
  // free, fewer than the 16 kept free, so the same second port is now refused.
  std::vector<PeerView> crowded = Users(240, 2);
  crowded.insert(crowded.end(), live.begin(), live.end());
  EXPECT_FALSE(AdmitConnection(crowded, crowded.back(), two));
}

TEST(PeerTablePolicy, UnannouncedConnectionsGoAtTheDeadlineAndFirstWhenRoomIsShort) {
  const PeerTableLimits limits;  // deadline 5 s
  const uint32_t a = 0x0B000001, b = 0x0B000002;
  struct Case {
    const char* what;
    std::vector<PeerView> live;
    int64_t now;
    std::vector<std::size_t> dropped;
  };
  std::vector<PeerView> full = Users(240, 10);  // 240 announced users: 15 slots free
  auto with = [&](std::vector<PeerView> extra) {
    std::vector<PeerView> v = full;
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  // With since 0 and a 5 s deadline, an unannounced row falls due at 5000: kept at 4999, dropped
  // at 5000. In the room-short case no deadline has passed at 1000. The half-open slot 2 goes
  // first, then unannounced rows oldest first (slot 1 since 100, slot 0 since 200), while the
  // Attempt in slot 3 stays.
  const Case cases[] = {
      {"announced within the deadline", {At(0, a, 55666, State::Established, true, 0)}, 9000, {}},
      {"not announced, deadline not reached", {At(0, a, 55666, State::Established, false, 0)}, 4999, {}},
      {"not announced by the deadline", {At(0, a, 55666, State::Established, false, 0)}, 5000, {0}},
      {"a second connection to an announced address and port",
       {At(0, a, 55666, State::Established, true, 0), At(1, a, 55666, State::Established, false, 0)},
       9000,
       {}},
      {"the central endpoint never announces", {At(0, a, 56666, State::Established, false, 0, true)}, 9000, {}},
      {"our own attempts and half-open ones are no business of the deadline",
       {At(0, a, 55666, State::Attempt, false, 0), At(1, b, 55666, State::HalfOpen, false, 0)},
       9000,
       {}},
      {"room short: the half-open first, then the oldest unannounced",
       with({At(0, a, 55666, State::Established, false, 200), At(1, b, 55666, State::Established, false, 100),
             At(2, a, 40000, State::HalfOpen, false, 300), At(3, b, 40000, State::Attempt, false, 0)}),
       1000,
       {2, 1, 0}},
      {"room short and nothing to evict: announced users stay",
       with({At(0, a, 55666, State::Established, true, 0), At(1, b, 55666, State::Attempt, false, 0)}), 9000, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PeersToDrop(c.live, limits, c.now), c.dropped) << c.what;
  }
  // The earliest unannounced since is 300, plus 5000 gives 5300; with only announced rows there is
  // no deadline and -1 comes back.
  EXPECT_EQ(NextAnnounceDeadline({At(0, a, 55666, State::Established, false, 700),
                                  At(1, b, 55666, State::Established, false, 300)},
                                 limits),
            5300);
  EXPECT_EQ(NextAnnounceDeadline(Users(3), limits), -1);
}
