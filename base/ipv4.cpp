/*
 * Converts between dotted IPv4 text and a 32-bit address kept in network byte order, through
 * inet_pton and inet_ntop.
 */
#include "base/ipv4.h"

#include <arpa/inet.h>

namespace quorlux {

std::optional<uint32_t> ParseIpv4(const std::string& text) {
  in_addr a{};
  if (text.empty() || inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return a.s_addr;
}

std::string FormatIpv4(uint32_t networkOrder) {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = networkOrder;
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

}  // namespace quorlux
