#pragma once
// Authenticated encryption of one direction of a TCP file stream under the
// classroom's stream key (transport/class_key.h), with libsodium's
// crypto_secretstream (XChaCha20-Poly1305): every message is bound to its
// place in the stream, so none can be dropped, repeated or reordered
// unnoticed, and a truncated stream never ends with a message marked final.
//
// On the wire, each direction is its writer's 24-byte header once, then
// frames:
//   4 bytes  ciphertext length n (little-endian), 17 ..
//            kStreamSealMaxMessage + 17
//   n bytes  crypto_secretstream message (1 tag byte, the data, 16 MAC bytes)
// The header's random nonce makes each stream's key stream its own, though
// every copy of the class shares the key.
//
// A writer or a reader belongs to one stream's thread.

#include "transport/class_key.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorlux {

inline constexpr std::size_t kStreamSealHeaderBytes = 24;
inline constexpr std::size_t kStreamSealFrameOverhead = 4 + 17;
inline constexpr std::size_t kStreamSealMaxMessage = 256 * 1024;

class StreamSealWriter {
 public:
  explicit StreamSealWriter(const SymmetricKey& key);
  ~StreamSealWriter();
  StreamSealWriter(const StreamSealWriter&) = delete;
  StreamSealWriter& operator=(const StreamSealWriter&) = delete;

  // Appends to `out` the header (the first time) and one frame holding
  // `data` (at most kStreamSealMaxMessage bytes).
  void Seal(const uint8_t* data, std::size_t len, std::vector<uint8_t>& out);

 private:
  SymmetricKey key_;
  alignas(16) uint8_t state_[64];  // crypto_secretstream_xchacha20poly1305_state
  bool started_ = false;
};

class StreamSealReader {
 public:
  explicit StreamSealReader(const SymmetricKey& key);
  ~StreamSealReader();
  StreamSealReader(const StreamSealReader&) = delete;
  StreamSealReader& operator=(const StreamSealReader&) = delete;

  bool Started() const { return started_; }
  // The stream's header (kStreamSealHeaderBytes); false when unusable.
  bool Start(const uint8_t* header);
  // The ciphertext length a frame's 4 length bytes announce, or none when
  // no frame may be that long.
  static std::optional<std::size_t> FrameLength(const uint8_t* lengthBytes);
  // One frame's ciphertext; the data appended to `out`. False when it does
  // not authenticate (another key, altered, out of place): the stream is
  // then unusable.
  bool Open(const uint8_t* c, std::size_t len, std::vector<uint8_t>& out);

 private:
  SymmetricKey key_;
  alignas(16) uint8_t state_[64];
  bool started_ = false;
  bool broken_ = false;
};

}  // namespace quorlux
