#pragma once
// Who may use the classroom controls and whose drawing a copy takes while
// they are in force: pure rules, held in a table by the unit tests and
// documented in docs/protocol.md ("Who may do what", "Classroom controls").

#include "lobby/group_rules.h"

#include <cstdint>

namespace quorlux {

enum class ClassAct { Lock, Pen, Follow, Scroll, Pointer, Hand };

// What the receiving copy knows when a classroom record arrives.
struct ClassContext {
  Role localRole = Role::Lobby;
  GroupKind kind = GroupKind::Collaboration;
  uint32_t localId = 0;
  uint32_t leader = 0;          // of the local group; 0 when this copy does not know him
  bool senderIsFellow = false;  // an established fellow member of the local group
};

// Whether the local user may send `act` now: the controls are the leader's
// (lock in a collaboration group, the pen in a broadcast group), the hand
// a member's.
bool MaySendClass(ClassAct act, Role role, GroupKind kind);

// Whether a received record of `act` from `sender` counts on this copy:
// the known leader's controls reach his members; a member's hand reaches
// the leader.
bool MayReceiveClass(ClassAct act, uint32_t sender, const ClassContext& c);

// The controls in force in the local group, as this copy keeps them.
struct DrawingGate {
  GroupKind kind = GroupKind::Collaboration;
  uint32_t leader = 0;  // 0: unknown, and then nothing is held back
  bool locked = false;  // collaboration: the members may not draw
  uint32_t pen = 0;     // broadcast: the member who holds the pen, 0 none
};

// Whether drawing records of `sender` (an established fellow member) change
// this copy's board: the leader always; in a collaboration group a member
// unless locked; in a broadcast group only the member holding the pen.
bool AcceptsDrawingFrom(uint32_t sender, const DrawingGate& gate);

// Whether the local user's own drawing reaches his own board: not while
// his collaboration group is locked (his strokes would reach nobody else).
bool MayDrawLocally(Role role, const DrawingGate& gate);

// Whether the local user's drawing goes to the group: what MaySend says,
// less a locked member, plus the member holding a broadcast group's pen.
bool MaySendDrawingNow(Role role, uint32_t localId, const DrawingGate& gate);

}  // namespace quorlux
