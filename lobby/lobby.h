#pragma once
// The lobby feature of a running copy: the roster with its notices, the
// pop-ups and the groups, wired to the session. It handles the
// announcements, logouts, renames, central notices and group records, and
// the session's connection events (a failed connect, a lost peer, a user
// replaced by a restarted copy). App thread only.

#include "base/clock.h"
#include "lobby/groups.h"
#include "lobby/lobby_ui.h"
#include "lobby/popups.h"
#include "lobby/roster.h"
#include "session/session.h"

namespace quorlux {

class Lobby {
 public:
  Lobby(Session& session, LobbyUi& ui, const Clock& clock);
  Lobby(const Lobby&) = delete;
  Lobby& operator=(const Lobby&) = delete;

  // The lobby node; before the session's first discovery ping.
  void Start() { roster_.CreateLobby(); }

  Roster& roster() { return roster_; }
  const Roster& roster() const { return roster_; }
  Popups& popups() { return popups_; }
  Groups& groups() { return groups_; }
  const Groups& groups() const { return groups_; }

 private:
  void RegisterRosterRecords(Session& session);
  void RegisterGroupRecords(RecordRegistry& records);

  Roster roster_;
  Popups popups_;
  Groups groups_;
};

}  // namespace quorlux
