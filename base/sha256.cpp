/*
 * Wraps a libcrypto EVP digest context in an owned heap struct. Copy construction and assignment
 * clone the running context. Peek finalises a private copy, which is why the object keeps
 * accepting Update calls afterwards. HexOf formats a digest as 64 lower-case hex characters, high
 * nibble first.
 */
#include "base/sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <vector>

namespace quorlux {

struct Sha256::Ctx {
  EVP_MD_CTX* md = nullptr;
  ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  ctx_->md = EVP_MD_CTX_new();
  bool ok = ctx_->md && EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr) == 1;
  assert(ok);
  (void)ok;
}

Sha256::~Sha256() = default;

Sha256::Sha256(const Sha256& other) : ctx_(std::make_unique<Ctx>()) {
  ctx_->md = EVP_MD_CTX_new();
  bool ok = ctx_->md && EVP_MD_CTX_copy_ex(ctx_->md, other.ctx_->md) == 1;
  assert(ok);
  (void)ok;
}

Sha256& Sha256::operator=(const Sha256& other) {
  if (this != &other) {
    bool ok = EVP_MD_CTX_copy_ex(ctx_->md, other.ctx_->md) == 1;
    assert(ok);
    (void)ok;
  }
  return *this;
}

void Sha256::Update(const void* data, std::size_t len) {
  if (len > 0) EVP_DigestUpdate(ctx_->md, data, len);
}

Sha256Digest Sha256::Peek() const {
  Sha256 copy(*this);
  Sha256Digest d{};
  unsigned int n = 0;
  // n receives the digest length, 32 for SHA-256, and is not used further.
  EVP_DigestFinal_ex(copy.ctx_->md, d.data(), &n);
  return d;
}

std::string HexOf(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t b : d) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace quorlux
