#pragma once
// A copy's identity key (Ed25519, libsodium crypto_sign), the proof that a
// user id belongs to it, and the pins of other users' keys (id -> public
// key, kept like SSH's known_hosts). docs/protocol.md, "Identity keys".
//
// The files live in the working directory (the program's home folder):
// the key pair in kIdentityKeyFile, the pins in kKnownKeysFile, both
// readable by their owner only and replaced whole (temporary file, then
// rename), so a crash leaves the old file or the new one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace quorlux {

inline constexpr const char* kIdentityKeyFile = "Logininfo/identity.key";
inline constexpr const char* kKnownKeysFile = "Logininfo/known_keys";

using PublicKey = std::array<uint8_t, 32>;
using ProofNonce = std::array<uint8_t, 32>;
using ProofSignature = std::array<uint8_t, 64>;

struct IdentityKey {
  PublicKey publicKey{};
  std::array<uint8_t, 64> secretKey{};  // libsodium's layout: seed, then the public key

  // A fresh random pair.
  static IdentityKey Generate();
  // The pair of a 32-byte seed (what the key file holds).
  static IdentityKey FromSeed(const std::array<uint8_t, 32>& seed);
};

// The key pair of `path`: read when the file exists, else made and written
// (with its folder, owner-only). None with `error` set when the file exists
// but cannot be read or does not hold a key; it is then left untouched, so a
// key that may still be good is never replaced behind the user's back.
std::optional<IdentityKey> LoadOrCreateIdentityKey(const std::string& path, std::string& error);

// What a proof signs: a fixed tag, the prover's user id, the address the
// prover sees the verifier at (network byte order) and the verifier's nonce
// for that connection. The address keeps a proof from being relayed: a copy
// asked to sign a nonce by the relaying machine names that machine.
std::array<uint8_t, 48> IdentityProofMessage(uint32_t userId, uint32_t audienceIpv4, const ProofNonce& nonce);

ProofSignature SignIdentityProof(const IdentityKey& key, uint32_t userId, uint32_t audienceIpv4,
                                 const ProofNonce& nonce);
bool VerifyIdentityProof(const PublicKey& key, uint32_t userId, uint32_t audienceIpv4, const ProofNonce& nonce,
                         const ProofSignature& signature);

// Random bytes from libsodium.
ProofNonce NewProofNonce();

// The pins: which public key each user id proved first. App thread only.
class KnownKeys {
 public:
  // At most this many ids are pinned; beyond it new ids are accepted when
  // they prove a key but not remembered (logged), so a flood of made-up ids
  // cannot grow the file without end.
  static constexpr std::size_t kMaxPins = 4096;

  // `path` empty: pins live in memory only.
  explicit KnownKeys(std::string path = {}) : path_(std::move(path)) {}

  // Reads the file (a missing one is empty). A damaged line is skipped and
  // logged, never fatal; the file is rewritten whole at the next change.
  void Load();

  std::optional<PublicKey> Find(uint32_t userId) const;
  // Pins `key` for `userId` and saves. False when the table is full or the
  // file could not be written (logged; the pin still holds in memory then).
  bool Pin(uint32_t userId, const PublicKey& key);
  // Forgets the pin and saves. False when there was none.
  bool Forget(uint32_t userId);
  std::size_t Size() const { return pins_.size(); }

 private:
  bool Save() const;

  std::string path_;
  std::map<uint32_t, PublicKey> pins_;
};

// "0a1b..." for the bytes, and back (none unless exactly 2 * N hex digits).
std::string HexText(const uint8_t* data, std::size_t n);
template <std::size_t N>
std::optional<std::array<uint8_t, N>> ParseHex(const std::string& text);

}  // namespace quorlux
