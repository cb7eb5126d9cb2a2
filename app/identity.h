#pragma once
// How the local user is derived from the machine's network interface and the
// host name.
#include "session/local_identity.h"
#include "wire/user_record.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlux {

struct InterfaceAddress {
  std::string name;    // e.g. "eth0"
  std::string macText; // upper-case pairs joined by "-"
  std::string ipText;  // dotted IPv4; empty when the interface has none
  bool up = false;     // administratively up (IFF_UP)
  // Metric of the lowest default route through the interface; -1 for none.
  long defaultRouteMetric = -1;
};

// The interface a copy runs on, among `candidates` (interfaces with a
// hardware address, in interface index order): one that is up and has an
// IPv4 address, the default route's first (lowest metric), then the first
// in index order; when none is up with an address, the first candidate, so
// a machine whose cable is out still starts. None when there are none.
std::optional<InterfaceAddress> ChooseInterface(const std::vector<InterfaceAddress>& candidates);

// Default routes of a /proc/net/route text: interface name -> lowest metric.
std::map<std::string, long> DefaultRouteMetrics(std::string_view procNetRoute);

// The machine's non-loopback interfaces with a non-zero six-byte hardware
// address, in interface index order, each with its first IPv4 address, its
// up flag and its default route (of this network namespace).
std::vector<InterfaceAddress> HardwareInterfaces();

// ChooseInterface(HardwareInterfaces()).
std::optional<InterfaceAddress> LocalInterface();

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
