#include "voice/remote_voice.h"

#include <speex/speex_jitter.h>

#include <algorithm>

namespace quorlux {

RemoteVoice::RemoteVoice(int concealFrames) : concealFrames_(concealFrames) {
  jitter_ = jitter_buffer_init(kFrameSamples);
  decoder_ = speex_decoder_init(&speex_wb_mode);
  int enh = 1;
  speex_decoder_ctl(decoder_, SPEEX_SET_ENH, &enh);
  speex_bits_init(&bits_);
}

RemoteVoice::~RemoteVoice() {
  speex_bits_destroy(&bits_);
  speex_decoder_destroy(decoder_);
  jitter_buffer_destroy(jitter_);
}

void RemoteVoice::Put(uint32_t timestamp, const uint8_t* payload, std::size_t len) {
  JitterBufferPacket p{};
  p.data = const_cast<char*>(reinterpret_cast<const char*>(payload));  // copied by the buffer
  p.len = static_cast<spx_uint32_t>(len);
  p.timestamp = timestamp;
  p.span = kFrameSamples;
  jitter_buffer_put(jitter_, &p);
}

bool RemoteVoice::Next(int16_t* out) {
  char data[512];
  JitterBufferPacket p{};
  p.data = data;
  p.len = sizeof data;
  spx_int32_t offset = 0;
  int r = jitter_buffer_get(jitter_, &p, kFrameSamples, &offset);
  jitter_buffer_tick(jitter_);
  if (r == JITTER_BUFFER_OK) {
    speex_bits_read_from(&bits_, data, static_cast<int>(p.len));
    if (speex_decode_int(decoder_, &bits_, out) != 0) std::fill(out, out + kFrameSamples, int16_t{0});
    missing_ = 0;
    talking_ = true;
    return true;
  }
  if (!talking_) return false;
  if (++missing_ > concealFrames_) {
    talking_ = false;
    return false;
  }
  speex_decode_int(decoder_, nullptr, out);  // the decoder's concealment
  return true;
}

void MixInto(int32_t* sum, const int16_t* frame, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += frame[i];
}

void SaturateMix(const int32_t* sum, int16_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
}

}  // namespace quorlux
