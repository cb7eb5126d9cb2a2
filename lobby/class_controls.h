#pragma once
// A teacher's controls over his group, kept by every copy without a server:
// the leader locks a collaboration group's drawing, hands a broadcast
// group's pen to one member, has the members' views follow his, shows his
// pointer on their canvases; a member raises his hand to the leader. Each
// control is a record (193-198) that the leader sends to every established
// fellow member (a hand: the member to the leader alone); every copy checks
// the sender's authority (class_rules.h) before anything changes, and the
// drawing gate it keeps decides whose drawing records its board takes.
//
// The state belongs to the local group as led by its current leader: it is
// forgotten when the local user changes group or the group gets another
// leader. App thread only.

#include "base/clock.h"
#include "lobby/class_rules.h"
#include "lobby/groups.h"
#include "lobby/roster.h"
#include "session/record_registry.h"
#include "transport/peer_link.h"
#include "wire/msg_bodies.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace quorlux {

// The pointer goes out at most this often (it travels unreliably).
inline constexpr int64_t kPointerIntervalMs = 1000 / 30;

// Texts the user sees.
inline constexpr const char* kLockedNotice = "组长已锁定画板，暂时不能绘图";
inline constexpr const char* kUnlockedNotice = "组长已解除画板锁定";
inline constexpr const char* kPenHandedNotice = "组长把画笔交给了 %s";
inline constexpr const char* kPenTakenNotice = "组长收回了画笔";

// What the front end shows; empty ones do nothing. Called on the app thread
// only when the value changed (pointer and view: every accepted position).
struct ClassHooks {
  std::function<void(bool locked)> lockedChanged;        // the local user's drawing lock
  std::function<void(uint32_t holder)> penChanged;       // broadcast group's pen, 0 the leader's
  std::function<void(int32_t x, int32_t y)> view;        // a member's view goes to the leader's origin
  std::function<void(bool following)> followingChanged;  // a member follows, or scrolled away
  std::function<void(uint32_t leader, int32_t x, int32_t y, bool shown)> pointer;
  std::function<void(uint32_t member, bool up)> hand;    // on the leader's copy
};

class ClassControls {
 public:
  ClassControls(Roster& roster, Groups& groups, PeerLink& link, const Clock& clock);
  ClassControls(const ClassControls&) = delete;
  ClassControls& operator=(const ClassControls&) = delete;

  // Takes 193-198.
  void Register(RecordRegistry& records);
  ClassHooks& Hooks() { return hooks_; }

  // ---- the leader's commands; false when the local user may not send them ----
  bool SetLocked(bool locked);
  // `member` 0 takes the pen back; else an established fellow member.
  bool HandPen(uint32_t member);
  bool SetFollow(bool on);
  // The leader's view origin moved (document pixels): followers go there.
  void LocalViewMoved(int32_t x, int32_t y);
  // The leader's pointer at (x, y) in document pixels; sent at most every
  // kPointerIntervalMs (false: held back or not allowed). `shown` false
  // hides it on the members' canvases and always goes, reliably.
  bool Pointer(int32_t x, int32_t y, bool shown = true);

  // ---- a member's ----
  bool RaiseHand(bool up);
  // "Back to the teacher": follow the leader's view again.
  void FollowAgain();

  // Forgets the state when the local user's group or its leader changed,
  // and hands that left the group; on the leader's copy, tells members who
  // appeared since (admitted, or back after a restart) what is in force.
  // The running copy calls it after every batch of events (every other
  // call does it first).
  void Refresh();

  // ---- state ----
  DrawingGate Gate() const;
  bool locked() const { return locked_; }
  uint32_t pen() const { return pen_; }
  bool followOn() const { return followOn_; }
  bool following() const { return following_; }
  bool handUp() const { return handUp_; }
  const std::set<uint32_t>& raisedHands() const { return hands_; }
  uint64_t refused() const { return refused_; }

 private:
  void OnRecord(const uint8_t* data, std::size_t len);
  ClassRecord Make(MsgCode code) const;
  void SendToMembers(const ClassRecord& r, bool reliable);
  void SetLockedState(bool locked);
  void SetPenState(uint32_t holder);
  void SetFollowing(bool following);
  void SetHand(uint32_t member, bool up);
  bool IsFellowId(uint32_t id) const;
  void TellNewcomers();

  Roster& roster_;
  Groups& groups_;
  PeerLink& link_;
  const Clock& clock_;
  ClassHooks hooks_;

  // The group and leader the state below belongs to.
  std::string group_;
  uint32_t leader_ = 0;
  Role role_ = Role::Lobby;

  bool locked_ = false;
  uint32_t pen_ = 0;
  bool followOn_ = false;    // the leader's follow is on
  bool following_ = false;   // a member's view follows it
  int32_t leaderX_ = 0, leaderY_ = 0;  // the leader's last view origin
  int64_t lastPointerMs_ = INT64_MIN / 2;
  bool handUp_ = false;
  std::set<uint32_t> hands_;  // raised, on the leader's copy
  std::set<uint32_t> told_;   // fellow members the leader's state went to
  uint64_t refused_ = 0;
};

}  // namespace quorlux
