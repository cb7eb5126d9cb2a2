#pragma once
// The 384-byte UserRecord: who a user is on the network, carried byte for
// byte by the announcements.

#include <cstddef>
#include <cstdint>

namespace quorlux {

inline constexpr const char* kLobbyName = "QUORL大厅";

// Wire layout; text fields are NUL-terminated GBK. The announcements' rows
// of the record schema check every member's offset and size.
struct UserRecord {
  uint32_t userId;
  char reserved[20];      // always zero
  char displayName[64];
  char macText[18];       // "00-1A-2B-3C-4D-5E"
  char ipText[22];        // "10.231.0.2"
  char groupName[256];    // kLobbyName when in no group
};

}  // namespace quorlux
