#pragma once
// The 384-byte UserRecord: who a user is on the network, carried byte for
// byte by the announcements.

#include <cstddef>
#include <cstdint>

namespace quorlux {

inline constexpr const char* kLobbyName = "QUORL大厅";

// Wire layout; text fields are NUL-terminated GBK.
struct UserRecord {
  uint32_t userId;
  char reserved[20];      // always zero
  char displayName[64];
  char macText[18];       // "00-1A-2B-3C-4D-5E"
  char ipText[22];        // "10.231.0.2"
  char groupName[256];    // kLobbyName when in no group
};
static_assert(sizeof(UserRecord) == 384);
static_assert(offsetof(UserRecord, userId) == 0);
static_assert(offsetof(UserRecord, reserved) == 4);
static_assert(offsetof(UserRecord, displayName) == 24);
static_assert(offsetof(UserRecord, macText) == 88);
static_assert(offsetof(UserRecord, ipText) == 106);
static_assert(offsetof(UserRecord, groupName) == 128);

}  // namespace quorlux
