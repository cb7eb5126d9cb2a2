/*
 * Decides which slots of the peer table may stay, working from a snapshot of every occupied slot
 * that the caller passes in and keeping no state between calls. AnnouncedKeys collects the address
 * and port pairs that have announced, and Unannounced tests a connection against them.
 * AdmitConnection judges a connection as it comes up, PeersToDrop picks slots to free, and
 * NextAnnounceDeadline says when PeersToDrop must run again.
 */
#include "transport/peer_table_policy.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quorlux {

namespace {

using Key = std::pair<uint32_t, uint16_t>;

// Only established connections add a key, so a half-open connection to a pair never makes that
// pair count as announced.
std::set<Key> AnnouncedKeys(const std::vector<PeerView>& live) {
  std::set<Key> keys;
  for (const PeerView& p : live)
    if (p.state == PeerView::State::Established && p.announced) keys.insert({p.addr, p.port});
  return keys;
}

bool Unannounced(const PeerView& p, const std::set<Key>& announced) {
  // An exempt connection is never unannounced, so it is never dropped for its deadline and never
  // becomes evictable.
  return p.state == PeerView::State::Established && !p.exempt && !announced.count({p.addr, p.port});
}

std::size_t FreeSlots(std::size_t used, const PeerTableLimits& limits) {
  // Clamps at zero, so a table holding more than tableSize entries has no free slots instead of
  // wrapping the unsigned subtraction.
  return used >= limits.tableSize ? 0 : limits.tableSize - used;
}

}  // namespace

bool AdmitConnection(const std::vector<PeerView>& live, const PeerView& fresh, const PeerTableLimits& limits) {
  if (fresh.exempt) return true;
  std::set<uint16_t> ports;
  for (const PeerView& p : live)
    if (p.slot != fresh.slot && p.state == PeerView::State::Established && p.addr == fresh.addr) ports.insert(p.port);
  if (ports.count(fresh.port)) return true;  // the same copy again
  // With the defaults, 245 live slots leave 10 free, which is under the reserve of 16, so the cap
  // is 1 and a second port of an address that already holds one is refused.
  const std::size_t cap = FreeSlots(live.size(), limits) < limits.reserve ? 1 : limits.portsPerAddress;
  return ports.size() < cap;
}

std::vector<std::size_t> PeersToDrop(const std::vector<PeerView>& live, const PeerTableLimits& limits, int64_t nowMs) {
  const std::set<Key> announced = AnnouncedKeys(live);
  std::vector<std::size_t> drop;
  std::vector<const PeerView*> evictable;
  for (const PeerView& p : live) {
    // An expired connection is dropped whatever room there is, and the else branch keeps it out of
    // evictable, so no slot is listed twice.
    if (Unannounced(p, announced) && nowMs - p.sinceMs >= limits.announceDeadlineMs) drop.push_back(p.slot);
    else if (p.state == PeerView::State::HalfOpen || Unannounced(p, announced)) evictable.push_back(&p);
  }
  // Half-open ones first, then the unannounced, each oldest first.
  std::stable_sort(evictable.begin(), evictable.end(), [](const PeerView* a, const PeerView* b) {
    bool ha = a->state == PeerView::State::HalfOpen, hb = b->state == PeerView::State::HalfOpen;
    if (ha != hb) return ha;
    return a->sinceMs < b->sinceMs;
  });
  // With 250 live slots and 2 expired, used is 248 and 7 slots are free, so 9 evictable slots go
  // before 16 are free.
  std::size_t used = live.size() - drop.size();
  for (const PeerView* p : evictable) {
    if (FreeSlots(used, limits) >= limits.reserve) break;
    drop.push_back(p->slot);
    --used;
  }
  return drop;
}

int64_t NextAnnounceDeadline(const std::vector<PeerView>& live, const PeerTableLimits& limits) {
  const std::set<Key> announced = AnnouncedKeys(live);
  // Stays -1 when no connection is unannounced; otherwise the earliest due time replaces it.
  int64_t next = -1;
  for (const PeerView& p : live) {
    if (!Unannounced(p, announced)) continue;
    int64_t due = p.sinceMs + limits.announceDeadlineMs;
    if (next < 0 || due < next) next = due;
  }
  return next;
}

}  // namespace quorlux
