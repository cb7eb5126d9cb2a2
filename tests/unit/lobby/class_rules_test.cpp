/*
 * Table tests for the pure class rules: who may send or receive each classroom act, whose drawing
 * a board accepts, and whether the local user may draw and send. Each function takes only a role,
 * a group kind, ids and a small context or gate, so every row spells out the whole situation and
 * its text names it on failure.
 */
#include "lobby/class_rules.h"

#include <gtest/gtest.h>

using namespace quorlux;

namespace {

// kMe is the local id in every row; kLeader and kOther are two other users, and an id of 0 for the
// leader or pen holder means none.
constexpr uint32_t kMe = 10, kLeader = 20, kOther = 30;
constexpr auto C = GroupKind::Collaboration;
constexpr auto B = GroupKind::Broadcast;

// Builds the receiving side's view: local role and group kind, the leader this copy knows (0 if
// none), and whether the sender is a fellow member.
ClassContext Ctx(Role role, GroupKind kind, uint32_t leader, bool fellow) {
  ClassContext c;
  c.localRole = role;
  c.kind = kind;
  c.localId = kMe;
  c.leader = leader;
  c.senderIsFellow = fellow;
  return c;
}

TEST(ClassRulesTest, OnlyTheKnownLeaderControlsHisMembersAndOnlyAMemberRaisesAHand) {
  struct Case {
    const char* what;
    ClassAct act;
    uint32_t sender;
    ClassContext ctx;
    bool counts;
  } cases[] = {
      {"the leader locks a collaboration group", ClassAct::Lock, kLeader, Ctx(Role::Member, C, kLeader, true), true},
      {"no lock in a broadcast group", ClassAct::Lock, kLeader, Ctx(Role::Member, B, kLeader, true), false},
      {"a member locks", ClassAct::Lock, kOther, Ctx(Role::Member, C, kLeader, true), false},
      {"a leader nobody here knows", ClassAct::Lock, kLeader, Ctx(Role::Member, C, 0, true), false},
      {"the leader, no longer a fellow", ClassAct::Lock, kLeader, Ctx(Role::Member, C, kLeader, false), false},
      {"a lock reaching the leader himself", ClassAct::Lock, kLeader, Ctx(Role::Leader, C, kMe, true), false},
      {"a lock reaching the lobby", ClassAct::Lock, kLeader, Ctx(Role::Lobby, C, kLeader, false), false},
      {"the leader hands a broadcast group's pen", ClassAct::Pen, kLeader, Ctx(Role::Member, B, kLeader, true), true},
      {"no pen in a collaboration group", ClassAct::Pen, kLeader, Ctx(Role::Member, C, kLeader, true), false},
      {"a member hands the pen", ClassAct::Pen, kOther, Ctx(Role::Member, B, kLeader, true), false},
      {"the leader's follow", ClassAct::Follow, kLeader, Ctx(Role::Member, B, kLeader, true), true},
      {"a member's follow", ClassAct::Follow, kOther, Ctx(Role::Member, C, kLeader, true), false},
      {"the leader's scroll", ClassAct::Scroll, kLeader, Ctx(Role::Member, C, kLeader, true), true},
      {"a member's scroll", ClassAct::Scroll, kOther, Ctx(Role::Member, C, kLeader, true), false},
      {"the leader's pointer", ClassAct::Pointer, kLeader, Ctx(Role::Member, C, kLeader, true), true},
      {"a member's pointer", ClassAct::Pointer, kOther, Ctx(Role::Member, C, kLeader, true), false},
      {"a stranger's pointer", ClassAct::Pointer, kOther, Ctx(Role::Member, C, kLeader, false), false},
      {"a member's hand reaches his leader", ClassAct::Hand, kOther, Ctx(Role::Leader, C, kMe, true), true},
      {"a stranger's hand", ClassAct::Hand, kOther, Ctx(Role::Leader, C, kMe, false), false},
      {"a hand reaching another member", ClassAct::Hand, kOther, Ctx(Role::Member, C, kLeader, true), false},
      {"a record naming the local user", ClassAct::Pointer, kMe, Ctx(Role::Member, C, kMe, true), false},
  };
  // Row traces: a lock needs a collaboration group, the known leader as sender and a fellow; the
  // same lock reaching the leader himself or the lobby is refused; a hand counts only on the
  // leader's copy; a row with kMe as sender is refused.
  for (const Case& k : cases) EXPECT_EQ(MayReceiveClass(k.act, k.sender, k.ctx), k.counts) << k.what;
}

// The sending side looks only at act, role and kind: lock and pen each belong to one group kind
// and only the leader sends them, while only a member sends a hand.
TEST(ClassRulesTest, TheLeaderSendsTheControlsOfHisGroupsKindAndAMemberHisHand) {
  struct Case {
    ClassAct act;
    Role role;
    GroupKind kind;
    bool may;
  } cases[] = {
      {ClassAct::Lock, Role::Leader, C, true},     {ClassAct::Lock, Role::Leader, B, false},
      {ClassAct::Lock, Role::Member, C, false},    {ClassAct::Pen, Role::Leader, B, true},
      {ClassAct::Pen, Role::Leader, C, false},     {ClassAct::Pen, Role::Member, B, false},
      {ClassAct::Follow, Role::Leader, C, true},   {ClassAct::Scroll, Role::Member, C, false},
      {ClassAct::Pointer, Role::Leader, B, true},  {ClassAct::Pointer, Role::Lobby, C, false},
      {ClassAct::Hand, Role::Member, B, true},     {ClassAct::Hand, Role::Leader, C, false},
      {ClassAct::Hand, Role::Lobby, C, false},
  };
  // Enums are printed as numbers to identify the failing row.
  for (const Case& k : cases)
    EXPECT_EQ(MaySendClass(k.act, k.role, k.kind), k.may)
        << static_cast<int>(k.act) << " role " << static_cast<int>(k.role) << " kind " << static_cast<int>(k.kind);
}

// Gate rows read as kind, leader (0 if unknown), locked flag and pen holder (0 if none); the
// leader's drawing passes in every row here, and with no known leader nothing is held back.
TEST(ClassRulesTest, DrawingOfALockedMemberOrOfAMemberWithoutThePenChangesNoBoard) {
  struct Case {
    const char* what;
    DrawingGate gate;
    uint32_t sender;
    bool accepted;
  } cases[] = {
      {"collaboration, unlocked: a member", {C, kLeader, false, 0}, kOther, true},
      {"collaboration, locked: a member", {C, kLeader, true, 0}, kOther, false},
      {"collaboration, locked: the leader", {C, kLeader, true, 0}, kLeader, true},
      {"broadcast: the leader", {B, kLeader, false, 0}, kLeader, true},
      {"broadcast: a member without the pen", {B, kLeader, false, 0}, kOther, false},
      {"broadcast: the member holding the pen", {B, kLeader, false, kOther}, kOther, true},
      {"broadcast: another member while one holds the pen", {B, kLeader, false, kOther}, kMe, false},
      {"no known leader: nothing held back", {B, 0, false, 0}, kOther, true},
  };
  for (const Case& k : cases) EXPECT_EQ(AcceptsDrawingFrom(k.sender, k.gate), k.accepted) << k.what;
}

// One gate decides two things for the local user: drawing on his own board and sending it; a
// broadcast member without the pen still draws here but sends nothing, while a locked member does
// neither.
TEST(ClassRulesTest, TheLocalUsersOwnDrawingFollowsTheSameGate) {
  struct Case {
    const char* what;
    Role role;
    DrawingGate gate;
    bool drawsHere;
    bool sends;
  } cases[] = {
      {"lobby", Role::Lobby, {C, 0, false, 0}, true, false},
      {"leader of a locked group", Role::Leader, {C, kMe, true, 0}, true, true},
      {"member, unlocked", Role::Member, {C, kLeader, false, 0}, true, true},
      {"member, locked", Role::Member, {C, kLeader, true, 0}, false, false},
      {"broadcast member without the pen (his own board only)", Role::Member, {B, kLeader, false, 0}, true, false},
      {"broadcast member holding the pen", Role::Member, {B, kLeader, false, kMe}, true, true},
      {"broadcast member, another holds the pen", Role::Member, {B, kLeader, false, kOther}, true, false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MayDrawLocally(k.role, k.gate), k.drawsHere) << k.what;
    // kMe is passed as the local id, so a gate whose pen holder is kMe means the local user holds
    // the pen.
    EXPECT_EQ(MaySendDrawingNow(k.role, kMe, k.gate), k.sends) << k.what;
  }
}

}  // namespace
