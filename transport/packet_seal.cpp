/*
 * Seals and opens one connection's packets and the sealed discovery datagrams with
 * XChaCha20-Poly1305. A sealer writes its random stream id and a rising counter as the 24-byte
 * nonce, so each packet's nonce is new. An opener first refuses a replayed counter without
 * decrypting, then authenticates, then pins the peer's stream id, and only then records the
 * counter in its window. Datagrams use a random nonce with the magic as associated data.
 */
#include "transport/packet_seal.h"

#include "base/check.h"

#include <sodium.h>

#include <cstring>

namespace quorlux {

namespace {

// The sealed header is exactly the XChaCha nonce and the tag size matches libsodium's, so the
// layout in the header and the library's sizes cannot drift apart.
static_assert(kSealHeaderBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(kSealTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);

constexpr uint8_t kDatagramMagic[4] = {'Q', 'X', 'D', 'S'};

// What a packet's tag covers beyond its own bytes.
std::array<uint8_t, 5> PacketAd(uint32_t connectId, uint8_t channel) {
  // Little-endian connect id followed by the channel: a packet moved to another connection or
  // channel fails its tag.
  return {static_cast<uint8_t>(connectId), static_cast<uint8_t>(connectId >> 8),
          static_cast<uint8_t>(connectId >> 16), static_cast<uint8_t>(connectId >> 24), channel};
}

// Every entry point calls this; libsodium's init may run more than once and fails only with a
// negative result.
void StartSodium() { QX_CHECK(sodium_init() >= 0, "libsodium cannot start"); }

}  // namespace

PacketSealer::PacketSealer(const SymmetricKey& key, uint32_t connectId) : key_(key), connectId_(connectId) {
  StartSodium();
  randombytes_buf(id_.data(), id_.size());
}

std::vector<uint8_t> PacketSealer::Seal(uint8_t channel, const uint8_t* data, std::size_t len) {
  std::vector<uint8_t> out(kSealOverhead + len);
  std::memcpy(out.data(), id_.data(), id_.size());
  const uint64_t n = next_++;
  for (int i = 0; i < 8; ++i) out[kStreamIdBytes + i] = static_cast<uint8_t>(n >> (8 * i));
  const auto ad = PacketAd(connectId_, channel);
  unsigned long long clen = 0;
  // The nonce is out's first 24 bytes (stream id and counter); ciphertext and tag follow it.
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kSealHeaderBytes, &clen, data, len, ad.data(), ad.size(),
                                             nullptr, out.data(), key_.data());
  QX_CHECK(clen == len + kSealTagBytes, "sealed length");
  return out;
}

PacketOpener::PacketOpener(const SymmetricKey& key, uint32_t connectId, const StreamId& own)
    : key_(key), connectId_(connectId), own_(own) {
  StartSodium();
}

OpenResult PacketOpener::Open(uint8_t channel, const uint8_t* data, std::size_t len, std::vector<uint8_t>& out) {
  if (len < kSealOverhead) return OpenResult::Failed;
  uint64_t n = 0;
  for (int i = 0; i < 8; ++i) n |= static_cast<uint64_t>(data[kStreamIdBytes + i]) << (8 * i);
  // Cheap refusals first, so a flood of replays costs no decryption.
  const bool inWindow = any_ && n <= highest_ && highest_ - n < kReplayWindow;
  // Example: with highest_ 1000, counter 400 is 600 back, outside the window of 512, so Replayed;
  // counter 900 is Replayed only if bit 100 is set.
  if (any_ && n <= highest_ && (!inWindow || seen_[highest_ - n])) return OpenResult::Replayed;
  out.resize(len - kSealOverhead);
  const auto ad = PacketAd(connectId_, channel);
  unsigned long long mlen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &mlen, nullptr, data + kSealHeaderBytes,
                                                 len - kSealHeaderBytes, ad.data(), ad.size(), data,
                                                 key_.data()) != 0)
    return OpenResult::Failed;
  StreamId id;
  std::memcpy(id.data(), data, id.size());
  // Checked after authentication, so only an authentic packet can pin peer_, and our own reflected
  // stream id never passes.
  if (id == own_ || (peer_ && id != *peer_)) return OpenResult::Foreign;
  peer_ = id;
  if (!any_) {
    any_ = true;
    highest_ = n;
    seen_.reset();
    seen_[0] = true;
  } else if (n > highest_) {
    const uint64_t shift = n - highest_;
    if (shift >= kReplayWindow) {
      seen_.reset();
    } else {
      // Example: highest_ 10 and n 15 give shift 5, so the bit of counter 10 moves from index 0 to
      // 5.
      seen_ <<= static_cast<std::size_t>(shift);
    }
    seen_[0] = true;
    highest_ = n;
  } else {
    seen_[highest_ - n] = true;
  }
  return OpenResult::Ok;
}

bool HasSealedDiscoveryMagic(const uint8_t* data, std::size_t len) {
  return len >= sizeof kDatagramMagic && std::memcmp(data, kDatagramMagic, sizeof kDatagramMagic) == 0;
}

std::vector<uint8_t> SealDatagram(const SymmetricKey& key, const uint8_t* data, std::size_t len) {
  StartSodium();
  std::vector<uint8_t> out(kSealedDatagramOverhead + len);
  std::memcpy(out.data(), kDatagramMagic, sizeof kDatagramMagic);
  uint8_t* nonce = out.data() + sizeof kDatagramMagic;
  // Datagrams have no counter, so each gets a fresh random nonce.
  randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
  unsigned long long clen = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &clen, data, len,
                                             kDatagramMagic, sizeof kDatagramMagic, nullptr, nonce, key.data());
  return out;
}

std::optional<std::vector<uint8_t>> OpenDatagram(const SymmetricKey& key, const uint8_t* data, std::size_t len) {
  // The overhead check keeps clen at least the tag size, so the size of out below cannot wrap.
  if (len < kSealedDatagramOverhead || !HasSealedDiscoveryMagic(data, len)) return std::nullopt;
  StartSodium();
  const uint8_t* nonce = data + sizeof kDatagramMagic;
  const uint8_t* c = nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  const std::size_t clen = len - sizeof kDatagramMagic - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  std::vector<uint8_t> out(clen - kSealTagBytes);
  unsigned long long mlen = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &mlen, nullptr, c, clen, kDatagramMagic,
                                                 sizeof kDatagramMagic, nonce, key.data()) != 0)
    return std::nullopt;
  return out;
}

}  // namespace quorlux
