#pragma once
// The 32-byte header at offset 0 of every application record. Records are
// fixed-size little-endian structs copied byte for byte; there is no
// serialisation layer.

#include <bit>
#include <cstddef>
#include <cstdint>

namespace quorlux {

static_assert(std::endian::native == std::endian::little,
              "records are copied byte for byte and are little-endian on the wire");

struct MsgHeader {
  uint16_t type;       // catalogue code
  uint16_t pad0;       // zero
  uint32_t reserved;   // zero
  int64_t argA;        // per message; zero where unused
  int64_t senderId;    // low 32 bits: sender's user id (250: replace flag; 184: admitted user)
  uint16_t argB;       // per message (group kind, text number, 65535 = none); zero where unused
  uint8_t pad1[6];     // zero, except bytes 0-1 of drawing and board records: the page (RecordPage)
};
static_assert(sizeof(MsgHeader) == 32);
static_assert(offsetof(MsgHeader, type) == 0);
static_assert(offsetof(MsgHeader, reserved) == 4);
static_assert(offsetof(MsgHeader, argA) == 8);
static_assert(offsetof(MsgHeader, senderId) == 16);
static_assert(offsetof(MsgHeader, argB) == 24);

// The board page a drawing or board-sync record belongs to (0: the first,
// which is what copies that know no pages send and what they ignore).
inline uint16_t RecordPage(const MsgHeader& h) { return static_cast<uint16_t>(h.pad1[0] | h.pad1[1] << 8); }
inline void SetRecordPage(MsgHeader& h, uint16_t page) {
  h.pad1[0] = static_cast<uint8_t>(page);
  h.pad1[1] = static_cast<uint8_t>(page >> 8);
}

// The sender named by the header: the low 32 bits of the sender-id field.
inline uint32_t HeaderSender(const MsgHeader& h) { return static_cast<uint32_t>(h.senderId); }

}  // namespace quorlux
