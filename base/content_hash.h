#pragma once
// The content check of a transferred file: SHA-256 (what every copy
// understands) or XXH3-128 (several times cheaper per byte; what two copies
// that both know it agree on). A digest only detects damage on the way: a
// malicious sender simply sends the digest of what he sent. Copyable, so
// that the hash of a prefix can be taken without ending the hash of the
// whole.

#include "base/sha256.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorlux {

enum class DigestKind : uint8_t { Sha256, Xxh3 };

// A digest of either kind in the 32 bytes the wire carries: XXH3-128 fills
// the first 16 (the high half first, big-endian, as XXH128_canonical_t) and
// leaves the rest zero.
using ContentDigest = std::array<uint8_t, 32>;

class ContentHash {
 public:
  explicit ContentHash(DigestKind kind = DigestKind::Sha256);
  ~ContentHash();
  ContentHash(const ContentHash& other);
  ContentHash& operator=(const ContentHash& other);

  DigestKind Kind() const { return kind_; }
  void Update(const void* data, std::size_t len);
  // The digest of everything so far; the hash goes on accepting data.
  ContentDigest Peek() const;

 private:
  struct Xxh;
  DigestKind kind_;
  Sha256 sha_;
  std::unique_ptr<Xxh> xxh_;
};

// Hashes the first `length` bytes of the file at `path` into `hash`. False
// when the file cannot be read that far.
bool HashFilePrefix(const std::string& path, uint64_t length, ContentHash& hash);

}  // namespace quorlux
