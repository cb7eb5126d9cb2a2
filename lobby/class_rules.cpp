/*
 * Pure decisions from role, group kind and the drawing gate. The class functions judge classroom
 * records going out and coming in. The drawing functions decide whose drawing reaches this copy's
 * board and whether the local user's own drawing shows and goes out.
 */
#include "lobby/class_rules.h"

namespace quorlux {

bool MaySendClass(ClassAct act, Role role, GroupKind kind) {
  switch (act) {
    case ClassAct::Lock: return role == Role::Leader && kind == GroupKind::Collaboration;
    case ClassAct::Pen: return role == Role::Leader && kind == GroupKind::Broadcast;
    case ClassAct::Follow:
    case ClassAct::Scroll:
    // Follow, scroll and pointer belong to the leader in either kind of group.
    case ClassAct::Pointer: return role == Role::Leader;
    case ClassAct::Hand: return role == Role::Member;
  }
  return false;
}

bool MayReceiveClass(ClassAct act, uint32_t sender, const ClassContext& c) {
  // Every control needs an established fellow sender other than the local user, and a known
  // leader.
  if (!c.senderIsFellow || sender == 0 || sender == c.localId || c.leader == 0) return false;
  // A hand counts only on the leader's own copy.
  if (act == ClassAct::Hand) return c.localRole == Role::Leader && c.leader == c.localId;
  // Other controls count only on a member's copy and only from the known leader. Lock and pen also
  // need the matching group kind.
  if (c.localRole != Role::Member || sender != c.leader) return false;
  if (act == ClassAct::Lock) return c.kind == GroupKind::Collaboration;
  if (act == ClassAct::Pen) return c.kind == GroupKind::Broadcast;
  return true;
}

bool AcceptsDrawingFrom(uint32_t sender, const DrawingGate& gate) {
  // With no known leader every sender passes. For example, in a broadcast group with pen 0 only
  // the leader's drawing passes, and with pen 7 user 7's passes too.
  if (gate.leader == 0 || sender == gate.leader) return true;
  if (gate.kind == GroupKind::Collaboration) return !gate.locked;
  return gate.pen != 0 && sender == gate.pen;
}

bool MayDrawLocally(Role role, const DrawingGate& gate) {
  // Only a member of a locked collaboration group is held back; a leader and a lobby user always
  // draw locally.
  return !(role == Role::Member && gate.kind == GroupKind::Collaboration && gate.locked);
}

bool MaySendDrawingNow(Role role, uint32_t localId, const DrawingGate& gate) {
  switch (role) {
    case Role::Lobby: return false;
    case Role::Leader: return true;
    case Role::Member:
      if (gate.kind == GroupKind::Collaboration) return !gate.locked;
      // A broadcast member sends only while he holds the pen; pen 0 means nobody but the leader.
      return gate.pen != 0 && gate.pen == localId;
  }
  return false;
}

}  // namespace quorlux
