/*
 * Keeps one remote user's frames in a jitter buffer and carries out its plan for each tick with a
 * wideband Speex decoder that has enhancement on. Decode reports whether the decoded frame is
 * quiet. Next hands that back through SetLastQuiet, which the buffer uses when shedding and ending
 * spurts. The file also holds the energy test and the 32-bit mixing helpers.
 */
#include "voice/remote_voice.h"

#include <algorithm>

namespace quorlux {

namespace {
JitterConfig WithConceal(int concealFrames) {
  JitterConfig c;
  c.concealFrames = concealFrames;
  return c;
}
}  // namespace

RemoteVoice::RemoteVoice(int concealFrames) : RemoteVoice(WithConceal(concealFrames)) {}

RemoteVoice::RemoteVoice(const JitterConfig& config) : jitter_(config) {
  decoder_ = speex_decoder_init(&speex_wb_mode);
  int enh = 1;
  speex_decoder_ctl(decoder_, SPEEX_SET_ENH, &enh);
  speex_bits_init(&bits_);
}

RemoteVoice::~RemoteVoice() {
  speex_bits_destroy(&bits_);
  speex_decoder_destroy(decoder_);
}

void RemoteVoice::Put(uint32_t timestamp, const uint8_t* payload, std::size_t len, int aheadTicks) {
  jitter_.Put(timestamp, payload, len, aheadTicks);
}

bool RemoteVoice::Decode(const JitterBuffer::Frame& f, int16_t* out) {
  speex_bits_read_from(&bits_, reinterpret_cast<const char*>(f.data.data()), f.length);
  // A payload the decoder rejects becomes silence, which then counts as quiet.
  if (speex_decode_int(decoder_, &bits_, out) != 0) std::fill(out, out + kFrameSamples, int16_t{0});
  return IsQuiet(out, kFrameSamples);
}

bool RemoteVoice::Next(int16_t* out) {
  JitterBuffer::Plan plan = jitter_.Next();
  switch (plan.action) {
    case JitterBuffer::Action::Silence:
      return false;
    case JitterBuffer::Action::Conceal:
      // Null bits make Speex synthesise a replacement frame from its own state.
      speex_decode_int(decoder_, nullptr, out);
      return true;
    case JitterBuffer::Action::Play:
      jitter_.SetLastQuiet(Decode(*plan.first, out));
      return true;
    case JitterBuffer::Action::Shed: {
      // Both frames go through the decoder (its state follows the stream);
      // a quiet one is dropped, two loud ones are cross-faded into one tick.
      int16_t second[kFrameSamples];
      bool firstQuiet = Decode(*plan.first, out);
      bool secondQuiet = Decode(*plan.second, second);
      // First quiet: the second replaces it. First loud and second quiet: out keeps the first.
      // Only two loud frames are blended.
      if (firstQuiet) {
        std::copy(second, second + kFrameSamples, out);
      } else if (!secondQuiet) {
        for (int i = 0; i < kFrameSamples; ++i) {
          int w = i + 1;  // weight of the second frame, of kFrameSamples + 1
          out[i] = static_cast<int16_t>((out[i] * (kFrameSamples + 1 - w) + second[i] * w) / (kFrameSamples + 1));
        }
      }
      // The tick now ends on the second frame, so its quietness is what the buffer sees.
      jitter_.SetLastQuiet(secondQuiet);
      return true;
    }
  }
  return false;
}

bool IsQuiet(const int16_t* frame, std::size_t n) {
  int64_t energy = 0;
  for (std::size_t i = 0; i < n; ++i) energy += int64_t{frame[i]} * frame[i];
  // Compares total energy with n times the squared threshold, avoiding a square root: for 320
  // samples the limit is 320 × 22500 = 7,200,000.
  return static_cast<double>(energy) < kQuietRms * kQuietRms * static_cast<double>(n);
}

void MixInto(int32_t* sum, const int16_t* frame, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += frame[i];
}

void SaturateMix(const int32_t* sum, int16_t* out, std::size_t n) {
  // Example: a sum of 40000 becomes 32767, and -50000 becomes -32768.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
}

}  // namespace quorlux
