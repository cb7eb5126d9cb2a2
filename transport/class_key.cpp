/*
 * Turns a passphrase into three separate 32-byte subkeys: Argon2id stretches it to a master key
 * under the fixed salt, then crypto_kdf derives the discovery, packet and stream keys with subkey
 * ids 1, 2 and 3.
 */
#include "transport/class_key.h"

#include <sodium.h>

namespace quorlux {

// The salt literal's length without its terminator must equal libsodium's salt size.
static_assert(sizeof kClassKeySalt - 1 == crypto_pwhash_SALTBYTES);
static_assert(kClassKeyBytes == crypto_kdf_KEYBYTES);

std::optional<ClassKeys> DeriveClassKeys(const std::string& passphrase) {
  if (passphrase.empty() || sodium_init() < 0) return std::nullopt;
  SymmetricKey master{};
  if (crypto_pwhash(master.data(), master.size(), passphrase.data(), passphrase.size(),
                    reinterpret_cast<const unsigned char*>(kClassKeySalt), kClassKeyOpsLimit, kClassKeyMemLimit,
                    crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  // crypto_kdf's context is exactly 8 characters.
  static constexpr char kContext[crypto_kdf_CONTEXTBYTES + 1] = "QxClass1";
  ClassKeys keys;
  crypto_kdf_derive_from_key(keys.discovery.data(), keys.discovery.size(), 1, kContext, master.data());
  crypto_kdf_derive_from_key(keys.packets.data(), keys.packets.size(), 2, kContext, master.data());
  crypto_kdf_derive_from_key(keys.streams.data(), keys.streams.size(), 3, kContext, master.data());
  // The master key is wiped once all three subkeys exist; only the subkeys leave this function.
  sodium_memzero(master.data(), master.size());
  return keys;
}

}  // namespace quorlux
