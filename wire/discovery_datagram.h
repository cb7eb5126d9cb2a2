#pragma once
// The discovery ping and pong: raw UDP datagrams on the peer port, beside
// ENet's own traffic on the same socket (docs/protocol.md).
//
//   offset 0  4 bytes  magic "QXDP"
//   offset 4  1 byte   version (1)
//   offset 5  1 byte   kind: 1 ping, 2 pong
//   offset 6  2 bytes  token (little-endian): a ping's own, echoed by its pong
//
// A datagram that starts with the magic is ours and never reaches ENet;
// only exactly 8 bytes of version 1 with a known kind are acted on. Copies
// that predate the token send and echo zero there and never look at it, so
// both kinds of copy parse each other's datagrams unchanged; a pong of token
// zero cannot be told from an unsolicited one (transport/discovery_guard.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <array>

namespace quorlux {

enum class DiscoveryKind : uint8_t { Ping = 1, Pong = 2 };

inline constexpr std::size_t kDiscoveryDatagramSize = 8;
inline constexpr uint8_t kDiscoveryVersion = 1;

std::array<uint8_t, kDiscoveryDatagramSize> MakeDiscoveryDatagram(DiscoveryKind kind, uint16_t token = 0);

// True when the datagram starts with the magic (ENet must not parse it).
bool HasDiscoveryMagic(const uint8_t* data, std::size_t len);

// The kind of a well-formed discovery datagram, or none.
std::optional<DiscoveryKind> ParseDiscoveryDatagram(const uint8_t* data, std::size_t len);

// The token of a datagram ParseDiscoveryDatagram accepted.
uint16_t DiscoveryToken(const uint8_t* data);

}  // namespace quorlux
