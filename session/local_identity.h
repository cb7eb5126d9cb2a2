#pragma once
// The local user as the running copy knows it: the announcement record and
// the values it was derived from. Filled at start-up; the roster owns the
// changes that follow (rename, joining and leaving groups).

#include "wire/user_record.h"

#include <cstdint>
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
};

}  // namespace quorlux
