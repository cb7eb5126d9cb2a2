#pragma once
// The C library's rand() as the Windows runtime computes it
// (a 32-bit linear congruential generator returning 15 bits). Every peer
// must produce the same spray blots, so the host's own rand() is never used.

#include <cstdint>

namespace quorlux {

class MsvcRand {
 public:
  explicit MsvcRand(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  // Next value in 0 ... 32767.
  int Next() {
    state_ = state_ * 214013u + 2531011u;  // modulo 2^32 by unsigned wrap-around
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }

 private:
  uint32_t state_;
};

}  // namespace quorlux
