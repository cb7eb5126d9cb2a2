/*
 * Reads the central endpoint from an INI file; a non-IPv4 address or a malformed given port yields
 * nothing.
 */
#include "transport/central_endpoint.h"

#include "base/ini_file.h"
#include "base/ipv4.h"
#include "transport/peer_link.h"

#include <charconv>

namespace quorlux {

std::optional<CentralEndpoint> ReadCentralEndpoint(const std::string& iniPath) {
  IniFile ini(iniPath);
  std::string ip = ini.Read("Server", "ServerIp");
  if (!ParseIpv4(ip)) return std::nullopt;
  std::string portText = ini.Read("Server", "ServerPort");
  unsigned port = kCentralPort;
  if (!portText.empty()) {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), v);
    // Any trailing text fails: for "80x" the parse stops at x, so end falls short; zero and values
    // above 65535 also fail.
    if (ec != std::errc() || end != portText.data() + portText.size() || v == 0 || v > 65535)
      return std::nullopt;
    port = v;
  }
  return CentralEndpoint{ip, static_cast<uint16_t>(port)};
}

}  // namespace quorlux
