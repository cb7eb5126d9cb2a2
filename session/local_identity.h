#pragma once
// The local user as the running copy knows it: the announcement record and
// the values it was derived from. Filled at start-up; the roster owns the
// changes that follow (rename, joining and leaving groups).

#include "session/identity_key.h"
#include "wire/user_record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quorlux {

inline constexpr const char* kIdentityIni = "Logininfo/chat_rec.INI";
inline constexpr const char* kIdentitySection = "LocalName";

// The local identity, fixed for the life of the process apart from the
// display name (rename) and the group name (joining and leaving groups).
struct LocalIdentity {
  UserRecord record{};     // what announcements carry
  uint32_t userId = 0;
  std::string hostName;
  std::string displayName; // UTF-8
  std::string macText;
  std::string ipText;
  std::string workingDir;  // absolute
  // The copy's identity key; none: it proves nothing (as copies before
  // identity keys), and peers that pinned its id refuse it.
  std::optional<IdentityKey> key;
  // Holds each announcement until its sender proves his id (or, for an id
  // nobody pinned, until a short grace passes) and pins proven keys. Off:
  // announcements bind at once, as in copies before identity keys.
  bool checkPeers = false;
  // Where the pins persist; empty: in memory only.
  std::string knownKeysPath;
};

}  // namespace quorlux
