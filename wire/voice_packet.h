#pragma once
// Voice on ENet channel 2: a 16-byte header and, for frames, one Speex
// wideband frame (20 ms at 16 kHz). Frames travel unsequenced and
// unreliable: a late frame is worth nothing, and the receiver's jitter
// buffer orders them by timestamp. Channel opening and closing travel on
// the same channel as reliable packets with an empty payload.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quorlux {

inline constexpr uint8_t kVoicePacketVersion = 1;
// A Speex wideband frame at the highest quality is 106 bytes; anything
// longer is not ours.
inline constexpr std::size_t kMaxVoicePayload = 256;

enum class VoicePacketKind : uint8_t {
  Frame = 1,  // one encoded 20 ms frame
  Open = 2,   // the sender opened a voice channel to the receiver
  Close = 3,  // the sender closed its voice channel to the receiver
};

struct VoicePacketHeader {
  uint8_t kind;            // VoicePacketKind
  uint8_t version;         // kVoicePacketVersion
  uint16_t payloadLength;  // bytes after the header (0 for Open and Close)
  uint32_t senderId;       // the sender's user id
  uint32_t sequence;       // frame counter of the sender, +1 per 20 ms frame (sent or not)
  uint32_t timestamp;      // sample clock of the sender at the frame's first sample (16 kHz)
};
static_assert(sizeof(VoicePacketHeader) == 16);
static_assert(offsetof(VoicePacketHeader, payloadLength) == 2);
static_assert(offsetof(VoicePacketHeader, senderId) == 4);
static_assert(offsetof(VoicePacketHeader, sequence) == 8);
static_assert(offsetof(VoicePacketHeader, timestamp) == 12);

inline std::vector<uint8_t> MakeVoicePacket(VoicePacketKind kind, uint32_t sender, uint32_t sequence,
                                            uint32_t timestamp, const uint8_t* payload = nullptr,
                                            std::size_t payloadLength = 0) {
  VoicePacketHeader h{static_cast<uint8_t>(kind), kVoicePacketVersion,
                      static_cast<uint16_t>(payloadLength), sender, sequence, timestamp};
  std::vector<uint8_t> out(sizeof h + payloadLength);
  std::memcpy(out.data(), &h, sizeof h);
  if (payloadLength) std::memcpy(out.data() + sizeof h, payload, payloadLength);
  return out;
}

// The header of a well-formed packet: known kind and version, a payload
// length that matches the packet, frames with a payload of 1 to
// kMaxVoicePayload bytes, control packets without one.
inline std::optional<VoicePacketHeader> ParseVoicePacket(const uint8_t* data, std::size_t len) {
  if (len < sizeof(VoicePacketHeader)) return std::nullopt;
  VoicePacketHeader h;
  std::memcpy(&h, data, sizeof h);
  if (h.version != kVoicePacketVersion) return std::nullopt;
  if (len - sizeof h != h.payloadLength) return std::nullopt;
  switch (static_cast<VoicePacketKind>(h.kind)) {
    case VoicePacketKind::Frame:
      if (h.payloadLength == 0 || h.payloadLength > kMaxVoicePayload) return std::nullopt;
      return h;
    case VoicePacketKind::Open:
    case VoicePacketKind::Close:
      if (h.payloadLength != 0) return std::nullopt;
      return h;
  }
  return std::nullopt;
}

}  // namespace quorlux
