#pragma once
// Building records to send and checking records received.

#include "wire/msg_codes.h"
#include "wire/msg_header.h"
#include "wire/record_schema.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

namespace quorlux {

// A zero-filled record of type R with the header's code and sender set.
template <class R>
R MakeRecord(MsgCode code, uint32_t senderId) {
  static_assert(std::is_trivially_copyable_v<R> && std::is_standard_layout_v<R>);
  R r;
  std::memset(&r, 0, sizeof r);
  r.h.type = code;
  r.h.senderId = senderId;
  return r;
}

// The bytes handed to the transport: the record and one extra byte whose
// value is not significant (receivers ignore it).
template <class R>
std::vector<uint8_t> WireBytes(const R& record) {
  std::vector<uint8_t> out(sizeof(R) + 1, 0);
  std::memcpy(out.data(), &record, sizeof(R));
  return out;
}

// How the receive loop routes a message by its first byte: the route of the
// schema's code that fits in that byte and is routed by it, else Roster.
RecordRoute ClassifyFirstByte(uint8_t firstByte);

// Why a received record is refused before any handler sees it.
enum class RecordCheck { Ok, TooShort, UnknownCode };

// A record of `len` bytes is acceptable when it holds a whole header and at
// least its schema's minimum size (longer is fine: the transport's extra
// byte, a variable record's tail). Unknown codes are reported so the caller
// can ignore them.
RecordCheck CheckRecord(const uint8_t* data, std::size_t len);

// The header of a buffer holding at least 32 bytes.
inline MsgHeader ReadHeader(const uint8_t* data) {
  MsgHeader h;
  std::memcpy(&h, data, sizeof h);
  return h;
}

// A copy of the record when the buffer holds at least sizeof(R) bytes.
template <class R>
std::optional<R> ReadRecord(const uint8_t* data, std::size_t len) {
  static_assert(std::is_trivially_copyable_v<R>);
  if (len < sizeof(R)) return std::nullopt;
  R r;
  std::memcpy(&r, data, sizeof r);
  return r;
}

}  // namespace quorlux
