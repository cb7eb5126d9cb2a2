#pragma once
// Who the local user is on the network: the 384-byte UserRecord that the
// announcements carry byte for byte, and how it is derived from the first
// network interface and the host name.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlux {

inline constexpr const char* kLobbyName = "QUORL大厅";
inline constexpr const char* kIdentityIni = "Logininfo/chat_rec.INI";
inline constexpr const char* kIdentitySection = "LocalName";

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

struct InterfaceAddress {
  std::string name;    // e.g. "eth0"
  std::string macText; // upper-case pairs joined by "-"
  std::string ipText;  // dotted IPv4; empty when the interface has none
};

// The first non-loopback interface with a hardware address, in interface
// index order, with its first IPv4 address. None when there is no such
// interface.
std::optional<InterfaceAddress> FirstHardwareInterface();

// "00-1A-2B-3C-4D-5E" for six bytes.
std::string FormatMac(const unsigned char (&mac)[6]);

// The low 32 bits of the 48-bit address: "00-1A-2B-3C-4D-5E" -> 0x2B3C4D5E.
// None when the text does not hold twelve hexadecimal digits.
std::optional<uint32_t> UserIdFromMac(std::string_view macText);

// The host name, replaced by the [LocalName] <hostname> entry of
// `iniPath` when that is not empty; the entry is cut to 19 GBK bytes.
std::string DisplayNameFor(std::string_view hostName, std::string_view iniPath = kIdentityIni);

// A record filled for the given identity, in the lobby.
UserRecord MakeUserRecord(uint32_t userId, std::string_view displayName,
                          std::string_view macText, std::string_view ipText);

}  // namespace quorlux
