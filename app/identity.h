#pragma once
// How the local user is derived from the first network interface and the
// host name.

#include "session/local_identity.h"
#include "wire/user_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorlux {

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
