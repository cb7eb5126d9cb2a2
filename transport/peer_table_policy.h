#pragma once
// Who may hold a slot of the ENet peer table (255 slots), so that no
// sender, however many connections it opens, keeps a real user out:
//
// - A connection must announce its user (send an announcement record)
//   within the announce deadline of coming up, or it is dropped. Only an
//   announced connection can ever put a user on the roster, so a dropped
//   one never held an entry. A second connection to an address and port
//   that has announced (both sides connected at once, a restarted copy
//   whose old connection still waits for its time-out) counts as announced.
// - One machine runs one copy, on one port: connections from more than
//   `portsPerAddress` ports of one address are refused as they come up, and
//   from more than one port while fewer than `reserve` slots are free.
// - While fewer than `reserve` slots are free, half-open connections (a
//   connect whose handshake has not finished) and then unannounced ones are
//   dropped, oldest first, until `reserve` are free again: a new user, or a
//   member restarting, always finds a slot. Announced connections are never
//   dropped to make room.
//
// The central endpoint's connection is exempt. Pure functions; the network
// thread applies them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorlux {

struct PeerTableLimits {
  std::size_t tableSize = 255;  // not "slots": Qt defines that word
  std::size_t reserve = 16;
  std::size_t portsPerAddress = 1;
  int announceDeadlineMs = 5000;
};

struct PeerView {
  enum class State { HalfOpen, Attempt, Established };
  std::size_t slot = 0;  // index in the host's peer table
  uint32_t addr = 0;     // network byte order
  uint16_t port = 0;
  State state = State::Established;
  bool announced = false;  // an announcement arrived over this connection
  bool exempt = false;     // the central endpoint's
  int64_t sinceMs = 0;     // half-open: first seen; established: came up
};

// Whether the connection `fresh` (one of `live`, every occupied slot) that
// has just come up may stay.
bool AdmitConnection(const std::vector<PeerView>& live, const PeerView& fresh, const PeerTableLimits& limits);

// The slots to drop at `nowMs`, in the order to drop them.
std::vector<std::size_t> PeersToDrop(const std::vector<PeerView>& live, const PeerTableLimits& limits, int64_t nowMs);

// When PeersToDrop must run again at the latest (a deadline falls due), or
// -1 when no unannounced connection waits.
int64_t NextAnnounceDeadline(const std::vector<PeerView>& live, const PeerTableLimits& limits);

}  // namespace quorlux
