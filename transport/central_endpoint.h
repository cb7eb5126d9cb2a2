#pragma once
// Where the central endpoint is: "Logininfo/SerIpPort.ini", section
// [Server], keys ServerIp and ServerPort (default 56666). No address (or
// one that is not dotted IPv4) means no connection is attempted.

#include <cstdint>
#include <optional>
#include <string>

namespace quorlux {

inline constexpr const char* kCentralIni = "Logininfo/SerIpPort.ini";

struct CentralEndpoint {
  std::string ip;
  uint16_t port = 0;
};

std::optional<CentralEndpoint> ReadCentralEndpoint(const std::string& iniPath = kCentralIni);

}  // namespace quorlux
