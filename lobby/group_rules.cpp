/*
 * Pure tables of what the group panel and context menu enable for the local user, and of who may
 * send which traffic. Each function derives its answer only from the role, the group kind or the
 * clicked node it is given.
 */
#include "lobby/group_rules.h"

#include "wire/user_record.h"

namespace quorlux {

// Each role turns on its own buttons and leaves the rest false; only the leader sees the dissolve
// face.
PanelButtons PanelButtonsFor(Role role) {
  PanelButtons b;
  switch (role) {
    case Role::Lobby:
      b.createDissolve = true;
      b.join = true;
      break;
    case Role::Leader:
      b.createDissolve = true;
      b.dissolveFace = true;
      b.invite = true;
      b.kick = true;
      b.voice = true;
      break;
    case Role::Member:
      b.leave = true;
      b.voice = true;
      break;
  }
  return b;
}

MenuItems ContextMenuFor(const MenuNode& n) {
  MenuItems m;
  // For example, a lobby user who is not a leader gets only join on a group's top node, and only
  // create on the lobby node.
  bool localInLobby = n.localGroup == kLobbyName;
  bool groupTop = n.topLevel && !n.lobby;
  bool userInLobby = !n.topLevel && n.group == kLobbyName;
  bool ownGroup = n.group == n.localGroup && !localInLobby;
  m.create = n.topLevel && n.lobby && localInLobby && !n.localIsLeader;
  m.dissolve = groupTop && ownGroup && n.localIsLeader;
  m.invite = userInLobby && n.localIsLeader;
  m.kick = !n.topLevel && ownGroup && n.localIsLeader;
  m.join = groupTop && !ownGroup && localInLobby && !n.localIsLeader;
  m.leave = groupTop && ownGroup && !n.localIsLeader;
  return m;
}

// Lobby users send chat only. In a group the traffic is not looked at, so chat and drawing get the
// same answer there.
bool MaySend(Role role, GroupKind kind, Traffic traffic) {
  if (role == Role::Lobby) return traffic == Traffic::Chat;
  if (kind == GroupKind::Collaboration) return true;
  return role == Role::Leader;
}

}  // namespace quorlux
