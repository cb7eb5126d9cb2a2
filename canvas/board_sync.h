#pragma once
// BoardSync: keeps every member's copy of the board equal to the others'.
// Each member is the authority for his own drawer slot (he alone adds and
// undoes its shapes), so:
// - a user entering a group empties his board and asks every member for
//   his own slot; the group's keeper (its leader, or the member with the
//   greatest id) also sends the entering user's own slot as the group last
//   saw it and the slots of users no longer in the group;
// - every member sends the digest of his own slot to the others shortly
//   after it changed, to a member who appears (a new member, a restored
//   connection) and now and then when idle; a copy whose digest of that slot
//   differs asks the owner, who sends the slot whole.
// Slots travel as streams of slot encodings (shape_codec.h) cut into
// pieces; wire formats in docs/protocol.md.
//
// Threads: app thread only, like the Whiteboard. Time is a monotonic
// millisecond count handed in by the caller.

#include "canvas/drawing_link.h"
#include "canvas/whiteboard.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorlux {

struct SlotContent;

class BoardSync {
 public:
  struct Timing {
    int64_t checkMs = 200;        // how often the own slot is looked at
    int64_t settleMs = 400;       // own slot unchanged this long: its digest goes out
    int64_t busyMs = 2000;        // ... or this long after the first change not yet told
    int64_t idleMs = 30000;       // an unchanged slot's digest is repeated this often
    int64_t retryMs = 2000;       // an unanswered request is asked again after this
    int maxTries = 3;             // ... this many times at most
    int64_t keeperWaitMs = 3000;  // an entering user waits this long for his own slot
  };
  static constexpr std::size_t kChunkBytes = kBoardPieceMaxBytes;  // slot stream bytes per record
  static constexpr uint32_t kMaxStreamBytes = 64u << 20;       // a larger stream is refused

  struct Stats {
    uint64_t digestsSent = 0, digestBytesSent = 0;
    uint64_t requestsSent = 0;
    uint64_t streamsSent = 0, streamBytesSent = 0;
    uint64_t slotsApplied = 0;
  };

  struct SlotState {
    uint32_t author = 0;
    uint64_t digest = 0;
    std::size_t shapes = 0;
    int32_t undoDepth = 0;
  };

  BoardSync(Whiteboard& board, DrawingLink& link) : BoardSync(board, link, Timing{}) {}
  BoardSync(Whiteboard& board, DrawingLink& link, Timing timing)
      : board_(board), link_(link), timing_(timing) {}

  // Takes a received board record (190-192); false for any other code.
  bool HandleRecord(const uint8_t* data, std::size_t len, int64_t nowMs);
  // Watches the group and the own slot and sends what is due. Cheap; call
  // it after every batch of events and at the latest after MsUntilNextTick.
  void Tick(int64_t nowMs);
  int64_t MsUntilNextTick(int64_t nowMs) const;

  // Every non-empty slot (author, digest ...), ordered by author.
  std::vector<SlotState> Slots() const;
  // One digest of the whole board: equal on copies that hold the same slots.
  uint64_t DocumentDigest() const;
  // False while an entering user waits for his own slot from the keeper.
  bool Settled() const { return settled_; }
  const Stats& stats() const { return stats_; }

 private:
  void Entered(int64_t nowMs);
  void Settle();
  void SendDigest(const std::vector<GroupMember>& to);
  void SendRequest(const GroupMember& to, uint32_t author, int64_t nowMs);
  void SendStream(const GroupMember& to, const std::vector<uint32_t>& authors, uint32_t flags);
  void OnDigest(const uint8_t* data, std::size_t len, int64_t nowMs);
  void OnRequest(const uint8_t* data, std::size_t len);
  void OnChunk(const uint8_t* data, std::size_t len);
  void ApplyStream(uint32_t sender, uint32_t flags, const std::vector<uint8_t>& bytes);
  void KeepDrawnSinceEntering(SlotContent& group);
  bool IsFellow(uint32_t id) const;
  std::optional<GroupMember> Fellow(uint32_t id) const;
  bool IsKeeperFor(uint32_t entering) const;
  uint64_t OwnFingerprint() const;

  struct Incoming {
    uint32_t transfer = 0, flags = 0, total = 0;
    std::vector<uint8_t> bytes;
  };

  Whiteboard& board_;
  DrawingLink& link_;
  Timing timing_;
  Stats stats_;

  std::string group_;              // the group last seen; empty: the lobby
  bool settled_ = true;
  int64_t keeperDeadline_ = 0;
  std::set<uint32_t> fellows_;     // fellow members last seen
  struct Asked {
    int64_t at = 0;  // when his slot was last asked for
    int tries = 0;
  };
  std::map<uint32_t, Asked> asked_;  // by author, until his slot arrives or matches
  std::set<uint32_t> joinersWaiting_;  // entering users asked before the own slot was settled
  std::map<uint32_t, Incoming> incoming_;  // per sender
  uint32_t nextTransfer_ = 1;

  uint64_t ownFingerprint_ = 0;
  bool ownDirty_ = false;
  int64_t firstChange_ = 0, lastChange_ = 0;
  int64_t lastCheck_ = -1, lastDigest_ = 0;
};

}  // namespace quorlux
