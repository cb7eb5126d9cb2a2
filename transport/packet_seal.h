#pragma once
// Authenticated encryption of one connection's packets and of discovery
// datagrams under the classroom key (transport/class_key.h), with
// libsodium's XChaCha20-Poly1305 (IETF).
//
// A sealed ENet packet is
//   offset 0   16 bytes  the sender's stream id: random, one per connection
//                        and direction, so no two copies, connections or
//                        restarts ever use one nonce twice under the
//                        shared key
//   offset 16   8 bytes  the sender's packet counter (little-endian), from 0
//   offset 24   n bytes  ciphertext of the packet
//   offset 24+n 16 bytes Poly1305 tag
// The first 24 bytes are the nonce. Authenticated with it, not sent: the
// connection's ENet connect id (both ends know it) and the channel, so a
// packet is good only on the connection and channel it was sealed for.
//
// The opener takes the first stream id that authenticates as its peer's
// and refuses any other from then on (our own one included: a packet
// reflected back at us). Counters pass a sliding window of
// kReplayWindow: a counter seen before, or older than the window, is a
// replay; anything newer, or missing within the window, is accepted, so
// unsequenced voice frames may arrive out of order.
//
// A sealed discovery datagram is "QXDS", a random 24-byte nonce, the
// ciphertext of the clear datagram (wire/discovery_datagram.h) and the tag,
// the magic authenticated with it. Discovery carries no secrets and needs
// no replay window: a replayed ping earns one pong within the guard's rate
// (transport/discovery_guard.h), a replayed pong is checked against our own
// tokens.
//
// Both classes belong to one thread (the network thread); they are cheap
// to copy and hold a copy of the key.

#include "transport/class_key.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorlux {

inline constexpr std::size_t kStreamIdBytes = 16;
inline constexpr std::size_t kSealHeaderBytes = kStreamIdBytes + 8;
inline constexpr std::size_t kSealTagBytes = 16;
inline constexpr std::size_t kSealOverhead = kSealHeaderBytes + kSealTagBytes;
inline constexpr std::size_t kReplayWindow = 512;
using StreamId = std::array<uint8_t, kStreamIdBytes>;

class PacketSealer {
 public:
  // A fresh random stream id for the connection `connectId`.
  PacketSealer(const SymmetricKey& key, uint32_t connectId);

  std::vector<uint8_t> Seal(uint8_t channel, const uint8_t* data, std::size_t len);
  const StreamId& Id() const { return id_; }

 private:
  SymmetricKey key_;
  uint32_t connectId_;
  StreamId id_{};
  uint64_t next_ = 0;
};

enum class OpenResult {
  Ok,
  Failed,    // too short, another key, another connection or channel, altered
  Replayed,  // authentic, but seen before or older than the window
  Foreign,   // authentic, but from another stream than the peer's (reflected)
};

class PacketOpener {
 public:
  // `own`: the stream id of our own sealer on this connection, never
  // accepted from the other side.
  PacketOpener(const SymmetricKey& key, uint32_t connectId, const StreamId& own);

  // The clear packet in `out` when Ok; `out` is unspecified otherwise.
  OpenResult Open(uint8_t channel, const uint8_t* data, std::size_t len, std::vector<uint8_t>& out);

 private:
  SymmetricKey key_;
  uint32_t connectId_;
  StreamId own_;
  std::optional<StreamId> peer_;
  uint64_t highest_ = 0;               // the highest counter accepted
  bool any_ = false;                   // whether one was accepted at all
  std::bitset<kReplayWindow> seen_;    // bit i: counter highest_ - i accepted
};

inline constexpr std::size_t kSealedDatagramOverhead = 4 + 24 + kSealTagBytes;

bool HasSealedDiscoveryMagic(const uint8_t* data, std::size_t len);
std::vector<uint8_t> SealDatagram(const SymmetricKey& key, const uint8_t* data, std::size_t len);
// The clear datagram, or none when it is not one sealed under `key`.
std::optional<std::vector<uint8_t>> OpenDatagram(const SymmetricKey& key, const uint8_t* data, std::size_t len);

}  // namespace quorlux
