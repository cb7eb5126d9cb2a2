/*
 * Keeps the classroom state of the local group on every copy and moves it between leader and
 * members as ClassRecords. Each command and each received record first calls Refresh. Refresh
 * resets the state when the group, leader or role changed, and drops hands and a pen held by users
 * who are no longer fellow members. On the leader's copy it also sends what is in force to members
 * not told yet. Commands check MaySendClass, change the state through the Set helpers and send to
 * established fellows. The Set helpers fire hooks and notices only on a change. Received records
 * must pass MayReceiveClass before the same helpers apply them.
 */
#include "lobby/class_controls.h"

#include "wire/record.h"

#include <span>

namespace quorlux {

namespace {

// Any other type gives none, and OnRecord counts such a record as refused.
std::optional<ClassAct> ActOf(uint16_t code) {
  switch (code) {
    case MSG_CLASS_LOCK: return ClassAct::Lock;
    case MSG_CLASS_PEN: return ClassAct::Pen;
    case MSG_CLASS_FOLLOW: return ClassAct::Follow;
    case MSG_CLASS_SCROLL: return ClassAct::Scroll;
    case MSG_CLASS_POINTER: return ClassAct::Pointer;
    case MSG_CLASS_HAND: return ClassAct::Hand;
    default: return std::nullopt;
  }
}

// The record's in-memory bytes go out as they are, so ClassRecord's layout is its wire layout.
std::span<const uint8_t> Bytes(const ClassRecord& r) {
  return {reinterpret_cast<const uint8_t*>(&r), sizeof r};
}

}  // namespace

ClassControls::ClassControls(Roster& roster, Groups& groups, PeerLink& link, const Clock& clock)
    : roster_(roster), groups_(groups), link_(link), clock_(clock) {}

// All six codes share one handler, which tells them apart by the header type.
void ClassControls::Register(RecordRegistry& records) {
  for (uint16_t code : {MSG_CLASS_LOCK, MSG_CLASS_PEN, MSG_CLASS_FOLLOW, MSG_CLASS_SCROLL, MSG_CLASS_POINTER,
                        MSG_CLASS_HAND})
    records.Register(RecordOwner::Lobby, code,
                     [this](const uint8_t* d, std::size_t n, const RecordSource&) { OnRecord(d, n); });
}

void ClassControls::Refresh() {
  // The group is empty while the local user is in the lobby, and the leader is 0 without a group.
  // So leaving the group, or a new leader, counts as a change below.
  const std::string group = roster_.LocalInLobby() ? std::string() : roster_.LocalGroup();
  const uint32_t leader = group.empty() ? 0 : groups_.leaderId();
  const Role role = groups_.role();
  if (group != group_ || leader != leader_ || role != role_) {
    group_ = group;
    leader_ = leader;
    role_ = role;
    // The resets go through the setters, so the front end and member notices learn of each value
    // that was actually cleared.
    SetLockedState(false);
    SetPenState(0);
    followOn_ = false;
    SetFollowing(false);
    leaderX_ = leaderY_ = 0;
    handUp_ = false;
    while (!hands_.empty()) SetHand(*hands_.begin(), false);
    // Emptying told_ makes the next TellNewcomers on a leader's copy send the state to every
    // fellow again.
    told_.clear();
  }
  // The iterator is advanced before SetHand, which may erase that id from hands_.
  for (auto it = hands_.begin(); it != hands_.end();) {
    uint32_t id = *it++;
    if (!IsFellowId(id)) SetHand(id, false);
  }
  // A pen held by someone who is no longer a fellow member goes back to the leader (0). The local
  // user keeps it even though he is not his own fellow.
  if (pen_ != 0 && pen_ != roster_.Me().userId && !IsFellowId(pen_)) SetPenState(0);
  if (role_ == Role::Leader) TellNewcomers();
}

// Sends each fellow not yet in told_ only the non-default parts: lock on, a pen holder, and follow
// on with the leader's origin. told_ is then replaced by the current fellows, so a member who
// drops out and comes back is told again.
void ClassControls::TellNewcomers() {
  std::set<uint32_t> fellows;
  for (const FriendNode& f : roster_.Store()) {
    if (!roster_.IsFellow(f)) continue;
    fellows.insert(f.userId);
    if (told_.count(f.userId)) continue;
    // Only what differs from the state a member starts with.
    auto send = [&](ClassRecord r) { link_.SendRecord(Bytes(r), f.ip, f.port, false); };
    if (locked_) {
      auto r = Make(MSG_CLASS_LOCK);
      r.on = 1;
      send(r);
    }
    if (pen_) {
      auto r = Make(MSG_CLASS_PEN);
      r.member = pen_;
      send(r);
    }
    if (followOn_) {
      auto r = Make(MSG_CLASS_FOLLOW);
      r.on = 1;
      r.x = leaderX_;
      r.y = leaderY_;
      send(r);
    }
  }
  told_ = std::move(fellows);
}

DrawingGate ClassControls::Gate() const {
  DrawingGate g;
  g.kind = groups_.kind();
  // Without a group the leader is 0, and AcceptsDrawingFrom then holds nothing back.
  g.leader = group_.empty() ? 0 : leader_;
  g.locked = locked_;
  g.pen = pen_;
  return g;
}

bool ClassControls::IsFellowId(uint32_t id) const {
  const FriendNode* f = roster_.FindFriend(id);
  return f && roster_.IsFellow(*f);
}

ClassRecord ClassControls::Make(MsgCode code) const {
  auto r = MakeRecord<ClassRecord>(code, roster_.Me().userId);
  // The body's senderId repeats the header sender; receivers refuse a record where the two differ.
  r.senderId = roster_.Me().userId;
  return r;
}

// Reliable records go through SendRecord; the unreliable path is used only for pointer positions.
void ClassControls::SendToMembers(const ClassRecord& r, bool reliable) {
  for (const FriendNode& f : roster_.Store()) {
    if (!roster_.IsFellow(f)) continue;
    if (reliable)
      link_.SendRecord(Bytes(r), f.ip, f.port, false);
    else
      link_.SendRecordUnreliable(Bytes(r), f.ip, f.port);
  }
}

bool ClassControls::SetLocked(bool locked) {
  Refresh();
  if (!MaySendClass(ClassAct::Lock, groups_.role(), groups_.kind())) return false;
  SetLockedState(locked);
  auto r = Make(MSG_CLASS_LOCK);
  r.on = locked ? 1 : 0;
  SendToMembers(r, true);
  return true;
}

bool ClassControls::HandPen(uint32_t member) {
  Refresh();
  if (!MaySendClass(ClassAct::Pen, groups_.role(), groups_.kind())) return false;
  // 0 takes the pen back; any other id must be an established fellow of the group.
  if (member != 0 && !IsFellowId(member)) return false;
  SetPenState(member);
  auto r = Make(MSG_CLASS_PEN);
  r.member = member;
  SendToMembers(r, true);
  return true;
}

bool ClassControls::SetFollow(bool on) {
  Refresh();
  if (!MaySendClass(ClassAct::Follow, groups_.role(), groups_.kind())) return false;
  followOn_ = on;
  auto r = Make(MSG_CLASS_FOLLOW);
  r.on = on ? 1 : 0;
  r.x = leaderX_;
  r.y = leaderY_;
  SendToMembers(r, true);
  return true;
}

void ClassControls::LocalViewMoved(int32_t x, int32_t y) {
  Refresh();
  // On a member's copy, scrolling breaks following and sends nothing. FollowAgain restores
  // following.
  if (groups_.role() == Role::Member) {
    // The member moved his own view: he stops following until "back".
    SetFollowing(false);
    return;
  }
  // The origin is stored even while follow is off, so SetFollow and TellNewcomers later send the
  // latest one. An unchanged origin sends nothing.
  if (x == leaderX_ && y == leaderY_) return;
  leaderX_ = x;
  leaderY_ = y;
  if (!followOn_ || !MaySendClass(ClassAct::Scroll, groups_.role(), groups_.kind())) return;
  auto r = Make(MSG_CLASS_SCROLL);
  r.x = x;
  r.y = y;
  SendToMembers(r, true);
}

bool ClassControls::Pointer(int32_t x, int32_t y, bool shown) {
  Refresh();
  if (!MaySendClass(ClassAct::Pointer, groups_.role(), groups_.kind())) return false;
  const int64_t now = clock_.NowMs();
  // kPointerIntervalMs is 1000 / 30 = 33 in integer division. With a position sent at 0 ms, one at
  // 20 ms is held back and one at 40 ms goes.
  if (shown && now - lastPointerMs_ < kPointerIntervalMs) return false;
  // After a hide, the next shown position goes at once. Halving INT64_MIN keeps now -
  // lastPointerMs_ from overflowing.
  lastPointerMs_ = shown ? now : INT64_MIN / 2;
  auto r = Make(MSG_CLASS_POINTER);
  r.x = x;
  r.y = y;
  r.on = shown ? 1 : 0;
  // Positions may be lost (the next one overtakes them); the hiding must
  // arrive or the members keep a stale pointer.
  SendToMembers(r, !shown);
  return true;
}

bool ClassControls::RaiseHand(bool up) {
  Refresh();
  if (!MaySendClass(ClassAct::Hand, groups_.role(), groups_.kind())) return false;
  const FriendNode* leader = roster_.FindFriend(leader_);
  // The hand goes only to the leader's own address, and only while he is an established fellow on
  // this copy.
  if (!leader || !roster_.IsFellow(*leader)) return false;
  handUp_ = up;
  auto r = Make(MSG_CLASS_HAND);
  r.on = up ? 1 : 0;
  link_.SendRecord(Bytes(r), leader->ip, leader->port, false);
  return true;
}

void ClassControls::FollowAgain() {
  Refresh();
  // Only a member with the leader's follow on can go back; his view jumps to the last origin
  // received.
  if (groups_.role() != Role::Member || !followOn_) return;
  SetFollowing(true);
  if (hooks_.view) hooks_.view(leaderX_, leaderY_);
}

void ClassControls::OnRecord(const uint8_t* data, std::size_t len) {
  auto r = ReadRecord<ClassRecord>(data, len);
  if (!r) return;
  auto act = ActOf(r->h.type);
  const uint32_t sender = HeaderSender(r->h);
  // Refresh runs before the context is built, so group_ and leader_ describe the group as it is
  // now.
  Refresh();
  ClassContext c;
  c.localRole = groups_.role();
  c.kind = groups_.kind();
  c.localId = roster_.Me().userId;
  c.leader = group_.empty() ? 0 : leader_;
  c.senderIsFellow = IsFellowId(sender);
  // A record of an unknown type, a body sender that differs from the header, or a sender without
  // authority only raises refused_.
  if (!act || r->senderId != sender || !MayReceiveClass(*act, sender, c)) {
    ++refused_;
    return;
  }
  switch (*act) {
    case ClassAct::Lock: SetLockedState(r->on != 0); break;
    case ClassAct::Pen:
      // The pen goes only to a member of this group (the local user
      // included) or back to the leader.
      if (r->member != 0 && r->member != c.localId && !IsFellowId(r->member)) {
        ++refused_;
        return;
      }
      SetPenState(r->member);
      break;
    case ClassAct::Follow:
      // A follow record carries the leader's origin; turning follow on moves the member's view
      // there at once, and turning it off stops following.
      followOn_ = r->on != 0;
      leaderX_ = r->x;
      leaderY_ = r->y;
      SetFollowing(followOn_);
      if (followOn_ && hooks_.view) hooks_.view(r->x, r->y);
      break;
    case ClassAct::Scroll:
      leaderX_ = r->x;
      leaderY_ = r->y;
      // The origin is stored even when the member scrolled away, so FollowAgain goes to the latest
      // one.
      if (following_ && hooks_.view) hooks_.view(r->x, r->y);
      break;
    case ClassAct::Pointer:
      // The pointer keeps no state here; each accepted position or hide goes straight to the hook.
      if (hooks_.pointer) hooks_.pointer(sender, r->x, r->y, r->on != 0);
      break;
    case ClassAct::Hand: SetHand(sender, r->on != 0); break;
  }
}

void ClassControls::SetLockedState(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  // Members get a notice; on the leader's copy the hook reports false, since the lock never stops
  // the leader drawing.
  if (groups_.role() == Role::Member) roster_.AddNotice(locked ? kLockedNotice : kUnlockedNotice);
  if (hooks_.lockedChanged) hooks_.lockedChanged(locked && groups_.role() == Role::Member);
}

void ClassControls::SetPenState(uint32_t holder) {
  if (holder == pen_) return;
  pen_ = holder;
  // Members are told who holds the pen by name, or that the leader took it back (holder 0).
  if (groups_.role() == Role::Member)
    roster_.AddNotice(holder ? Fill(kPenHandedNotice, {roster_.NameOf(holder)}) : std::string(kPenTakenNotice));
  if (hooks_.penChanged) hooks_.penChanged(holder);
}

void ClassControls::SetFollowing(bool following) {
  if (following == following_) return;
  following_ = following;
  if (hooks_.followingChanged) hooks_.followingChanged(following);
}

void ClassControls::SetHand(uint32_t member, bool up) {
  // Raising a hand already up, or lowering one already down, changes nothing and fires no hook.
  if (up == (hands_.count(member) != 0)) return;
  if (up)
    hands_.insert(member);
  else
    hands_.erase(member);
  if (hooks_.hand) hooks_.hand(member, up);
}

}  // namespace quorlux
