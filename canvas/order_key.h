#pragma once
// The one order in which every copy of the board draws the shapes of all
// drawer slots. A shape's key is its author's logical clock when he stored it
// (high 32 bits) and his user id (low 32 bits, the tie-break), so every copy
// that holds the same shapes sorts them alike, whatever order their records
// arrived in. An author's clock rises with each of his shapes and jumps past
// every key he has seen, so a shape drawn after seeing another sorts after
// it. Keys of one slot therefore rise from front to back.

#include "drawing/shape.h"

#include <cstdint>

namespace quorlux {

using OrderKey = uint64_t;

inline constexpr OrderKey MakeOrderKey(uint32_t clock, uint32_t author) {
  return (static_cast<OrderKey>(clock) << 32) | author;
}
inline constexpr uint32_t ClockOf(OrderKey key) { return static_cast<uint32_t>(key >> 32); }

// A shape not (yet) keyed by the canvas sorts by its serial, below every key.
inline OrderKey KeyOf(const Shape& shape) {
  return shape.order ? shape.order : static_cast<OrderKey>(static_cast<uint32_t>(shape.serial));
}

}  // namespace quorlux
