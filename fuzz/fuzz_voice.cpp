// Voice packets as channel 2 delivers them, through the packet parser into
// one remote user's jitter buffer and Speex decoder, with the playback side
// pulling 20 ms frames in between.
//
// Input: one byte of concealment frames (0..15), then operations:
//   0x00..0x7F  a packet: two bytes of length (little-endian, cut to 400)
//               and that many bytes. With bit 0x40 set the harness makes
//               the header's version and payload length right first, so
//               that the fuzzer reaches the buffer and the decoder without
//               rediscovering the header.
//   0x80..0xFF  (op & 15) + 1 playback frames.
// A packet the parser accepts must be exactly what MakeVoicePacket builds
// from its header and payload; the mix of every played frame must saturate.

#include "voice/audio_device.h"
#include "voice/remote_voice.h"
#include "wire/voice_packet.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace quorlux;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  RemoteVoice voice(data[0] & 15);
  std::size_t pos = 1;
  int32_t sum[kFrameSamples] = {};
  int16_t frame[kFrameSamples];
  int played = 0;
  while (pos < size) {
    const uint8_t op = data[pos++];
    if (op & 0x80) {
      for (int i = 0; i <= (op & 15) && played < 4000; ++i, ++played) {
        if (voice.Next(frame)) MixInto(sum, frame, kFrameSamples);
      }
      continue;
    }
    if (size - pos < 2) break;
    std::size_t len = std::min<std::size_t>(data[pos] | data[pos + 1] << 8, 400);
    pos += 2;
    len = std::min(len, size - pos);
    std::vector<uint8_t> packet(data + pos, data + pos + len);
    pos += len;
    if ((op & 0x40) && packet.size() >= sizeof(VoicePacketHeader)) {
      packet[1] = kVoicePacketVersion;
      const std::size_t payload = packet.size() - sizeof(VoicePacketHeader);
      packet[2] = static_cast<uint8_t>(payload);
      packet[3] = static_cast<uint8_t>(payload >> 8);
    }
    std::optional<VoicePacketHeader> h = ParseVoicePacket(packet.data(), packet.size());
    if (!h) continue;
    const uint8_t* body = packet.data() + sizeof *h;
    if (h->payloadLength != packet.size() - sizeof *h || h->payloadLength > kMaxVoicePayload) std::abort();
    if (MakeVoicePacket(static_cast<VoicePacketKind>(h->kind), h->senderId, h->sequence, h->timestamp, body,
                        h->payloadLength) != packet)
      std::abort();
    if (static_cast<VoicePacketKind>(h->kind) == VoicePacketKind::Frame)
      voice.Put(h->timestamp, body, h->payloadLength);
    else if (h->payloadLength != 0)
      std::abort();
  }
  int16_t out[kFrameSamples];
  SaturateMix(sum, out, kFrameSamples);
  for (int i = 0; i < kFrameSamples; ++i) {
    const int32_t want = sum[i] > 32767 ? 32767 : sum[i] < -32768 ? -32768 : sum[i];
    if (out[i] != want) std::abort();
  }
  return 0;
}
