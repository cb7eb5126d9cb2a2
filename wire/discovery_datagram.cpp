/*
 * Builds and checks the 8-byte discovery datagrams: magic, version, kind and a token stored low
 * byte first. HasDiscoveryMagic looks only at the magic, while ParseDiscoveryDatagram also demands
 * the exact length, the current version and a known kind.
 */
#include "wire/discovery_datagram.h"

#include <cstring>

namespace quorlux {

namespace {
constexpr uint8_t kMagic[4] = {'Q', 'X', 'D', 'P'};
}

std::array<uint8_t, kDiscoveryDatagramSize> MakeDiscoveryDatagram(DiscoveryKind kind, uint16_t token) {
  std::array<uint8_t, kDiscoveryDatagramSize> d{};
  std::memcpy(d.data(), kMagic, 4);
  d[4] = kDiscoveryVersion;
  d[5] = static_cast<uint8_t>(kind);
  // Token 0x1234 is stored as 0x34 at offset 6 and 0x12 at offset 7.
  d[6] = static_cast<uint8_t>(token & 0xFF);
  d[7] = static_cast<uint8_t>(token >> 8);
  return d;
}

bool HasDiscoveryMagic(const uint8_t* data, std::size_t len) {
  return len >= 4 && std::memcmp(data, kMagic, 4) == 0;
}

std::optional<DiscoveryKind> ParseDiscoveryDatagram(const uint8_t* data, std::size_t len) {
  if (len != kDiscoveryDatagramSize || std::memcmp(data, kMagic, 4) != 0) return std::nullopt;
  if (data[4] != kDiscoveryVersion) return std::nullopt;
  if (data[5] == static_cast<uint8_t>(DiscoveryKind::Ping)) return DiscoveryKind::Ping;
  if (data[5] == static_cast<uint8_t>(DiscoveryKind::Pong)) return DiscoveryKind::Pong;
  return std::nullopt;
}

// Reads bytes 6 and 7 without a length check, so it relies on ParseDiscoveryDatagram having
// accepted the datagram first.
uint16_t DiscoveryToken(const uint8_t* data) { return static_cast<uint16_t>(data[6] | (data[7] << 8)); }

}  // namespace quorlux
