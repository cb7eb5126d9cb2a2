#pragma once
// One known user, the local user included.

#include "lobby/roster_tree.h"

#include <cstdint>
#include <string>

namespace quorlux {

struct FriendNode {
  uint32_t userId = 0;
  std::string ip;       // dotted IPv4, at most 19 bytes
  int port = 0;         // 55666 for users learned from announcements
  std::string name;     // display name, UTF-8
  std::string group;    // kLobbyName or the user's group, UTF-8
  // The group's leader placed him in `group` (he created it, or a record of
  // its known leader admitted him). Entries placed by their own claim (an
  // announcement) or by a member of a group whose leader this copy never
  // learned are only shown: they get no voice, drawings or pictures.
  bool established = false;
  // He proved the key pinned for his id on his connection (the local user
  // always); false for copies without identity keys, which the roster marks.
  bool verified = false;
  TreeItem item = kNoItem;
};

}  // namespace quorlux
