#pragma once
// Dotted IPv4 text and the 32-bit address in network byte order.

#include <cstdint>
#include <optional>
#include <string>

namespace quorlux {

// None when `text` is not exactly a dotted IPv4 address.
std::optional<uint32_t> ParseIpv4(const std::string& text);
std::string FormatIpv4(uint32_t networkOrder);

}  // namespace quorlux
