#pragma once
// SHA-256 over data that arrives in pieces (libcrypto; uses the CPU's SHA
// instructions where it has them). Copyable, so that the hash of a prefix
// can be taken without ending the hash of the whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quorlux {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256& other);
  Sha256& operator=(const Sha256& other);

  void Update(const void* data, std::size_t len);
  // The digest of everything so far; the hash goes on accepting data.
  Sha256Digest Peek() const;

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

std::string HexOf(const Sha256Digest& d);

}  // namespace quorlux
