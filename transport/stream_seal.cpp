/*
 * Seals and opens the frames of one stream direction with libsodium's secretstream, holding the
 * library's state in a fixed byte buffer inside each object. The writer emits the header on its
 * first Seal, then one length-prefixed frame per call. The reader needs that header through Start
 * before any Open, and FrameLength vets a frame's length prefix before its ciphertext is read. A
 * failed Start or Open sets broken_, after which the reader refuses all further input.
 */
#include "transport/stream_seal.h"

#include "base/check.h"

#include <sodium.h>

#include <cstring>

namespace quorlux {

namespace {

using State = crypto_secretstream_xchacha20poly1305_state;
// These asserts tie the header's constants to the library's, so the build fails if the wire layout
// and the library ever disagree.
static_assert(kStreamSealHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
// The frame overhead is the 4 length bytes plus the library's 17 bytes per message.
static_assert(kStreamSealFrameOverhead - 4 == crypto_secretstream_xchacha20poly1305_ABYTES);

State* AsState(uint8_t* raw) {
  // The state lives in each object's 64-byte buffer, aligned to 16, and this assert guards that
  // size.
  static_assert(sizeof(State) <= 64);
  return reinterpret_cast<State*>(raw);
}

}  // namespace

StreamSealWriter::StreamSealWriter(const SymmetricKey& key) : key_(key) {
  // sodium_init may run many times; only a negative result fails the check.
  QX_CHECK(sodium_init() >= 0, "libsodium cannot start");
}

StreamSealWriter::~StreamSealWriter() {
  // Wipes the copied key and the stream state so that neither stays behind in freed memory.
  sodium_memzero(key_.data(), key_.size());
  sodium_memzero(state_, sizeof state_);
}

void StreamSealWriter::Seal(const uint8_t* data, std::size_t len, std::vector<uint8_t>& out) {
  QX_CHECK(len <= kStreamSealMaxMessage, "stream message too long");
  if (!started_) {
    const std::size_t at = out.size();
    out.resize(at + kStreamSealHeaderBytes);
    // The header is appended before the first frame, and the push state only exists from here on.
    crypto_secretstream_xchacha20poly1305_init_push(AsState(state_), out.data() + at, key_.data());
    started_ = true;
  }
  // For example, 100 data bytes give a clen of 117, which follows the 4 length bytes, least
  // significant byte first.
  const std::size_t clen = len + crypto_secretstream_xchacha20poly1305_ABYTES;
  const std::size_t at = out.size();
  out.resize(at + 4 + clen);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(clen >> (8 * i));
  crypto_secretstream_xchacha20poly1305_push(AsState(state_), out.data() + at + 4, nullptr, data, len, nullptr, 0,
                                             crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
}

StreamSealReader::StreamSealReader(const SymmetricKey& key) : key_(key) {
  QX_CHECK(sodium_init() >= 0, "libsodium cannot start");
}

StreamSealReader::~StreamSealReader() {
  sodium_memzero(key_.data(), key_.size());
  sodium_memzero(state_, sizeof state_);
}

bool StreamSealReader::Start(const uint8_t* header) {
  if (started_ || broken_) return false;
  if (crypto_secretstream_xchacha20poly1305_init_pull(AsState(state_), header, key_.data()) != 0) {
    broken_ = true;
    return false;
  }
  started_ = true;
  return true;
}

std::optional<std::size_t> StreamSealReader::FrameLength(const uint8_t* lengthBytes) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(lengthBytes[i]) << (8 * i);
  // Rejects lengths below the 17 overhead bytes or above the largest sealed message, so a caller
  // never reads or allocates for a frame that cannot be valid.
  if (n < crypto_secretstream_xchacha20poly1305_ABYTES ||
      n > kStreamSealMaxMessage + crypto_secretstream_xchacha20poly1305_ABYTES)
    return std::nullopt;
  return n;
}

bool StreamSealReader::Open(const uint8_t* c, std::size_t len, std::vector<uint8_t>& out) {
  if (!started_ || broken_ || len < crypto_secretstream_xchacha20poly1305_ABYTES ||
      len > kStreamSealMaxMessage + crypto_secretstream_xchacha20poly1305_ABYTES)
    return false;
  const std::size_t at = out.size();
  // The plaintext is 17 bytes shorter than the ciphertext. The buffer is grown first and shrunk
  // back on failure, so out keeps only what it held before the call.
  out.resize(at + len - crypto_secretstream_xchacha20poly1305_ABYTES);
  unsigned long long mlen = 0;
  unsigned char tag = 0;
  if (crypto_secretstream_xchacha20poly1305_pull(AsState(state_), out.data() + at, &mlen, &tag, c, len, nullptr, 0) !=
          0 ||
      tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE) {
    out.resize(at);
    // After a failed pull the state can no longer be relied on, so the reader stays unusable.
    broken_ = true;
    return false;
  }
  return true;
}

}  // namespace quorlux
