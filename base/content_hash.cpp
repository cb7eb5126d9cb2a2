/*
 * Hashes transferred content with either SHA-256 or XXH3-128, chosen at construction. The XXH3
 * state lives in an owned heap wrapper that exists only for the Xxh3 kind; the Sha256 member is
 * always present and is used whenever no wrapper exists. Copies duplicate whichever state is live,
 * so the copy and the original go on hashing independently. HashFilePrefix feeds a file's leading
 * bytes into such a hash in reads of at most 1 MiB.
 */
#include "base/content_hash.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quorlux {

// Owns one XXH3 streaming state; the copy constructor clones it, so two ContentHash objects never
// share a state.
struct ContentHash::Xxh {
  XXH3_state_t* state = XXH3_createState();
  Xxh() { XXH3_128bits_reset(state); }
  Xxh(const Xxh& other) { XXH3_copyState(state, other.state); }
  Xxh& operator=(const Xxh&) = delete;
  ~Xxh() { XXH3_freeState(state); }
};

ContentHash::ContentHash(DigestKind kind) : kind_(kind) {
  if (kind_ == DigestKind::Xxh3) xxh_ = std::make_unique<Xxh>();
}

ContentHash::~ContentHash() = default;

ContentHash::ContentHash(const ContentHash& other) : kind_(other.kind_), sha_(other.sha_) {
  if (other.xxh_) xxh_ = std::make_unique<Xxh>(*other.xxh_);
}

ContentHash& ContentHash::operator=(const ContentHash& other) {
  if (this != &other) {
    kind_ = other.kind_;
    sha_ = other.sha_;
    xxh_ = other.xxh_ ? std::make_unique<Xxh>(*other.xxh_) : nullptr;
  }
  return *this;
}

void ContentHash::Update(const void* data, std::size_t len) {
  if (len == 0) return;
  if (xxh_)
    XXH3_128bits_update(xxh_->state, data, len);
  else
    sha_.Update(data, len);
}

// Taking an XXH3 digest does not end the stream, so no copy is needed; the 16 canonical bytes fill
// the front of d and the rest stays zero from d{}.
ContentDigest ContentHash::Peek() const {
  ContentDigest d{};
  if (xxh_) {
    XXH128_canonical_t c;
    XXH128_canonicalFromHash(&c, XXH3_128bits_digest(xxh_->state));
    std::copy(std::begin(c.digest), std::end(c.digest), d.begin());
  } else {
    Sha256Digest s = sha_.Peek();
    std::copy(s.begin(), s.end(), d.begin());
  }
  return d;
}

// A file shorter than `length` stops the loop at got == 0 with left > 0. For example, asking for 3
// MiB of a 2 MiB file hashes 2 MiB into `hash` and then returns false.
bool HashFilePrefix(const std::string& path, uint64_t length, ContentHash& hash) {
  if (length == 0) return true;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> buf(1 << 20);
  uint64_t left = length;
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(left, buf.size()));
    std::size_t got = std::fread(buf.data(), 1, want, f);
    if (got == 0) break;
    hash.Update(buf.data(), got);
    left -= got;
  }
  std::fclose(f);
  return left == 0;
}

}  // namespace quorlux
