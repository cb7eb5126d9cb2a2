#pragma once
// A lock-free ring for one producer thread and one consumer thread, used
// between the sound device's callback and the voice processing thread. Push
// and Pop never allocate, lock or block: the storage is fixed at
// construction, and each side only reads the other side's index.

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <memory>

namespace quorlux {

template <class T>
class SpscRing {
 public:
  // `capacity` elements, rounded up to a power of two.
  explicit SpscRing(std::size_t capacity) {
    std::size_t c = 1;
    while (c < capacity) c <<= 1;
    size_ = c;
    mask_ = c - 1;
    data_ = std::make_unique<T[]>(c);
  }

  std::size_t Capacity() const { return size_; }

  // Producer side: copies as many of `n` elements as fit; returns how many.
  std::size_t Push(const T* src, std::size_t n) {
    std::size_t w = write_.load(std::memory_order_relaxed);
    std::size_t r = read_.load(std::memory_order_acquire);
    n = std::min(n, size_ - (w - r));
    for (std::size_t i = 0; i < n; ++i) data_[(w + i) & mask_] = src[i];
    write_.store(w + n, std::memory_order_release);
    return n;
  }

  // Consumer side: copies up to `n` elements out; returns how many.
  std::size_t Pop(T* dst, std::size_t n) {
    std::size_t r = read_.load(std::memory_order_relaxed);
    std::size_t w = write_.load(std::memory_order_acquire);
    n = std::min(n, w - r);
    for (std::size_t i = 0; i < n; ++i) dst[i] = data_[(r + i) & mask_];
    read_.store(r + n, std::memory_order_release);
    return n;
  }

  // Consumer side: drops everything waiting.
  void Clear() { read_.store(write_.load(std::memory_order_acquire), std::memory_order_release); }

  // Either side: elements waiting (exact for the consumer, a lower bound of
  // free room for the producer).
  std::size_t Available() const {
    return write_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
  }

 private:
  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
  std::size_t mask_ = 0;
  alignas(64) std::atomic<std::size_t> write_{0};
  alignas(64) std::atomic<std::size_t> read_{0};
};

}  // namespace quorlux
