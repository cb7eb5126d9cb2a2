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
// pieces; wire formats and the rules for hostile members in
// docs/protocol.md ("Board sync"). In short: only fellow members are heard
// and answered, a stream is taken only from a member who was asked, a slot
// only from its owner and the keeper's part only from the keeper; a member
// gets at most one answer per change of what he asked for; a stream costs
// at most what it decodes to, within fixed bounds; slot digests are
// recomputed only when a slot changed.
//
// Threads: app thread only, like the Whiteboard. Time is a monotonic
// millisecond count handed in by the caller.

#include "canvas/drawing_link.h"
#include "canvas/shape_codec.h"
#include "canvas/whiteboard.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <vector>

namespace quorlux {


class BoardSync {
 public:
  struct Timing {
    int64_t checkMs = 200;        // how often the own slot is looked at while it changes ...
    int64_t quietCheckMs = 2000;  // ... and once it has been unchanged for busyMs (see MsUntilNextTick)
    int64_t settleMs = 400;       // own slot unchanged this long: its digest goes out
    int64_t busyMs = 2000;        // ... or this long after the first change not yet told
    int64_t idleMs = 30000;       // an unchanged slot's digest is repeated this often
    int64_t retryMs = 2000;       // an unanswered request is asked again after this
    int maxTries = 3;             // ... this many times at most
    int64_t keeperWaitMs = 3000;  // an entering user waits this long for his own slot
    int piecesPerTick = 16;       // stream pieces sent per Tick at most ...
    int64_t pieceGapMs = 20;      // ... and Ticks this far apart while pieces wait
    int64_t paintWaitMs = 250;    // an applied stream is painted at the latest this long after
    // The same answer goes to one asker once, unless he asks again this much
    // later: a copy that went wrong after its answer (a record lost after
    // it, a picture placed twice) is repaired without waiting for a change.
    int64_t reanswerMs = 10000;
  };
  static constexpr std::size_t kChunkBytes = kBoardPieceMaxBytes;  // slot stream bytes per record
  static constexpr uint32_t kMaxStreamBytes = 64u << 20;       // a larger stream is refused

  // Memory bounds (bytes as Shape::MemoryBytes counts them).
  struct Limits {
    std::size_t streamBytes = kMaxStreamBytes;      // one stream, sent or received
    std::size_t decodedBytes = std::size_t(256) << 20;  // what one received stream decodes to
    std::size_t queuedBytes = std::size_t(128) << 20;   // streams waiting to be sent
    std::size_t incomingBytes = std::size_t(128) << 20; // streams being received, all senders
    // Slots of users no longer in the group (kept for entering users): the
    // ones who left first are freed beyond these.
    std::size_t departedSlots = 32;
    std::size_t departedBytes = std::size_t(192) << 20;
  };

  struct Stats {
    uint64_t digestsSent = 0, digestBytesSent = 0;
    uint64_t requestsSent = 0;
    uint64_t streamsSent = 0, streamBytesSent = 0;
    uint64_t slotsApplied = 0;
    uint64_t streamsRefused = 0;   // not sent: over a bound (each also logged)
    uint64_t answersRepeated = 0;  // requests not answered: the asker has that answer already
    uint64_t recordsRefused = 0;   // received 190-192 that broke a rule
    uint64_t slotsFreed = 0;       // slots of departed users given up
  };

  struct SlotState {
    uint32_t author = 0;
    uint64_t digest = 0;
    std::size_t shapes = 0;
    int32_t undoDepth = 0;
  };

  BoardSync(Whiteboard& board, DrawingLink& link) : BoardSync(board, link, Timing{}) {}
  BoardSync(Whiteboard& board, DrawingLink& link, Timing timing) : BoardSync(board, link, timing, Limits{}) {}
  BoardSync(Whiteboard& board, DrawingLink& link, Timing timing, Limits limits)
      : board_(board), link_(link), timing_(timing), limits_(limits) {}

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
  // Stream bytes waiting to be sent.
  std::size_t QueuedBytes() const { return queuedBytes_; }

  // Sends every fellow the whole board as a document (the leader opened
  // one): their boards become it. False when it is over the stream bound.
  bool SendDocument(std::vector<uint8_t> document);

  // Decodes a whole received stream (magic, version, slots) within
  // `limits`; none when it is malformed or passes a bound. For the fuzzer.
  static std::optional<std::vector<SlotContent>> DecodeStream(std::span<const uint8_t> bytes,
                                                              const Limits& limits);

 private:
  void Entered(int64_t nowMs);
  void Settle();
  void SendDigest(const std::vector<GroupMember>& to);
  void SendRequest(const GroupMember& to, uint32_t author, int64_t nowMs);
  // False when the stream was refused (over a bound).
  bool SendStream(const GroupMember& to, const std::vector<uint32_t>& authors, uint32_t flags);
  void SendPieces();
  void OnDigest(const uint8_t* data, std::size_t len, int64_t nowMs);
  void OnRequest(const uint8_t* data, std::size_t len, int64_t now);
  void OnChunk(const uint8_t* data, std::size_t len, int64_t nowMs);
  void ApplyStream(uint32_t sender, uint32_t flags, const std::vector<uint8_t>& bytes, int64_t nowMs);
  void KeepDrawnSinceEntering(SlotContent& group);
  // A stream is coming in, or a request to a fellow is still to be answered.
  bool AnswersComing() const;
  void FreeDeparted();
  void Refuse() { ++stats_.recordsRefused; }
  bool IsFellow(uint32_t id) const;
  std::optional<GroupMember> Fellow(uint32_t id) const;
  bool IsKeeperFor(uint32_t entering) const;
  // Whom the local user, entering, takes the keeper's part from.
  uint32_t KeeperOfEntering() const;
  uint64_t OwnFingerprint() const;
  // How long after the last look the own slot is looked at again.
  int64_t CheckGap(int64_t nowMs) const;
  // Cheap: changes whenever the slot's digest may have changed (a walk over
  // its shapes' serials, keys and picture positions, no pixels).
  uint64_t SlotFingerprint(std::size_t slot) const;
  // The slot's digest, recomputed only when its fingerprint changed.
  uint64_t CachedDigest(std::size_t slot) const;

  struct Incoming {
    uint32_t transfer = 0, flags = 0, total = 0;
    std::vector<uint8_t> bytes;
  };
  struct Outgoing {
    GroupMember to;
    uint32_t transfer = 0, flags = 0;
    std::vector<uint8_t> stream;
    std::size_t offset = 0;
    uint16_t page = 0;        // the page its slots are of
    bool own = false;         // holds the own slot ...
    uint64_t ownFingerprint = 0;  // ... as it was then
  };
  struct Digest {
    uint64_t fingerprint = 0, digest = 0;
  };

  Whiteboard& board_;
  DrawingLink& link_;
  Timing timing_;
  Limits limits_;
  Stats stats_;

  std::string group_;              // the group last seen; empty: the lobby
  bool settled_ = true;
  int64_t keeperDeadline_ = 0;
  std::set<uint32_t> fellows_;     // fellow members last seen
  static constexpr int kTriesSpent = -1;  // Asked::tries once no more are due
  struct Asked {
    int64_t at = 0;  // when he was last asked
    int tries = 0;   // ... or kTriesSpent
    uint32_t author = 0;  // what was asked: his slot, or 0 (entering)
  };
  std::map<uint32_t, Asked> asked_;  // by member asked, until his answer arrives or matches
  std::set<uint32_t> joinersWaiting_;  // entering users asked before the own slot was settled
  std::map<uint32_t, Incoming> incoming_;  // per sender
  std::size_t incomingBytes_ = 0;          // held by incoming_
  struct Answered {
    uint64_t fingerprint = 0;  // what the answer held
    int64_t at = 0;            // when it went out (ms, the Tick clock)
  };
  std::map<uint32_t, Answered> answered_;  // per asker: his last answer
  std::set<uint32_t> deferred_;            // askers refused for a full queue
  std::deque<Outgoing> outgoing_;
  std::size_t queuedBytes_ = 0;
  int piecesLeft_ = 0;                     // this Tick's pieces
  std::map<uint32_t, int64_t> departedAt_;  // users who left the group, when
  mutable std::map<uint32_t, Digest> digests_;  // by author
  uint32_t nextTransfer_ = 1;

  uint64_t ownFingerprint_ = 0;
  uint64_t pageTurns_ = 0;  // the board's page turns last seen
  bool ownDirty_ = false;
  int64_t firstChange_ = 0, lastChange_ = 0;
  int64_t lastCheck_ = -1, lastDigest_ = 0;
  bool paintDue_ = false;       // slots were replaced and not yet painted ...
  int64_t paintDueSince_ = 0;   // ... since then
};

}  // namespace quorlux
