#pragma once
// One remote user's voice on its way to the speaker: a jitter buffer that
// orders the frames by their timestamps and holds them just long enough to
// ride out the network's jitter, and a Speex decoder that conceals lost
// frames. Voice processing thread only.

#include "voice/audio_device.h"

#include <speex/speex.h>

#include <cstddef>
#include <cstdint>

struct JitterBuffer_;

namespace quorlux {

class RemoteVoice {
 public:
  explicit RemoteVoice(int concealFrames);
  ~RemoteVoice();
  RemoteVoice(const RemoteVoice&) = delete;
  RemoteVoice& operator=(const RemoteVoice&) = delete;

  // One received frame (the payload is copied).
  void Put(uint32_t timestamp, const uint8_t* payload, std::size_t len);
  // The next 20 ms to play; false (and `out` untouched) when the user is
  // silent: nothing arrived and concealment has run out.
  bool Next(int16_t* out);

 private:
  JitterBuffer_* jitter_ = nullptr;
  void* decoder_ = nullptr;
  SpeexBits bits_;
  int concealFrames_;
  int missing_ = 0;       // frames missing in a row
  bool talking_ = false;  // a frame was decoded and concealment has not run out
};

// Adds `frame` to `sum` (32-bit, so several voices never wrap).
void MixInto(int32_t* sum, const int16_t* frame, std::size_t n);
// The mix brought back to 16 bits with saturation (loud sums clip, never wrap).
void SaturateMix(const int32_t* sum, int16_t* out, std::size_t n);

}  // namespace quorlux
