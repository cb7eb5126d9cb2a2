#pragma once
// The classroom key: what every copy of one class derives from the shared
// passphrase, the same on every machine without anything being exchanged.
//
// Argon2id (libsodium crypto_pwhash, ALG_ARGON2ID13) with opslimit 3 and
// memlimit 64 MiB over the passphrase's UTF-8 bytes, salted with the fixed
// 16 bytes of kClassKeySalt: every copy must arrive at the same key alone,
// so the salt cannot be random. The fixed salt means one guess costs one
// Argon2id run for every classroom at once; a long passphrase is the
// defence (docs/private-classroom.md). From the 32-byte master key
// crypto_kdf derives one subkey per use, so that a discovery datagram can
// never be taken for a packet or a file stream and the other way round.
//
// Derivation takes a noticeable fraction of a second and 64 MiB: it runs
// once when the network starts, never per connection.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorlux {

inline constexpr std::size_t kClassKeyBytes = 32;
using SymmetricKey = std::array<uint8_t, kClassKeyBytes>;

// "quorlux-classrm1": 16 bytes, the Argon2id salt of every classroom.
inline constexpr char kClassKeySalt[17] = "quorlux-classrm1";
inline constexpr unsigned long long kClassKeyOpsLimit = 3;
inline constexpr std::size_t kClassKeyMemLimit = 64u * 1024 * 1024;

struct ClassKeys {
  SymmetricKey discovery{};  // discovery datagrams
  SymmetricKey packets{};    // ENet packets: records and voice
  SymmetricKey streams{};    // TCP file streams
};

// The keys of the class whose passphrase is `passphrase` (UTF-8, not
// empty). None when libsodium cannot start or cannot get the memory; the
// caller must then refuse to run rather than fall back to the clear wire.
std::optional<ClassKeys> DeriveClassKeys(const std::string& passphrase);

}  // namespace quorlux
