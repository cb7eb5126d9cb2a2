#pragma once
// One remote user's voice on its way to the speaker: the jitter buffer's
// playout schedule (jitter_buffer.h) carried out with a Speex decoder, which
// also conceals missing frames. Voice processing thread only.

#include "voice/audio_device.h"
#include "voice/jitter_buffer.h"

#include <speex/speex.h>

#include <cstddef>
#include <cstdint>

namespace quorlux {

// A decoded frame this quiet (RMS, 16-bit units; about -47 dBFS) is a pause
// or the tail of a talk spurt: the jitter buffer sheds it first and ends a
// spurt after it without concealment.
inline constexpr double kQuietRms = 150;

class RemoteVoice {
 public:
  explicit RemoteVoice(int concealFrames);
  explicit RemoteVoice(const JitterConfig& config);
  ~RemoteVoice();
  RemoteVoice(const RemoteVoice&) = delete;
  RemoteVoice& operator=(const RemoteVoice&) = delete;

  // One received frame (the payload is copied). `aheadTicks`: see
  // JitterBuffer::Put.
  void Put(uint32_t timestamp, const uint8_t* payload, std::size_t len, int aheadTicks = 0);
  // The next 20 ms to play; false (and `out` untouched) when the user is
  // silent: not talking, or the spurt just ended.
  bool Next(int16_t* out);
  const JitterBuffer& Jitter() const { return jitter_; }

 private:
  bool Decode(const JitterBuffer::Frame& f, int16_t* out);

  JitterBuffer jitter_;
  void* decoder_ = nullptr;
  SpeexBits bits_;
};

// True when `frame` (n samples) is below kQuietRms.
bool IsQuiet(const int16_t* frame, std::size_t n);
// Adds `frame` to `sum` (32-bit, so several voices never wrap).
void MixInto(int32_t* sum, const int16_t* frame, std::size_t n);
// The mix brought back to 16 bits with saturation (loud sums clip, never wrap).
void SaturateMix(const int32_t* sum, int16_t* out, std::size_t n);

}  // namespace quorlux
