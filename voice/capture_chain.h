#pragma once
// What happens to the microphone signal before it leaves: the echo
// canceller (fed with what the speaker played at the same moment), the
// preprocessor (noise suppression, automatic gain, voice detection, and
// suppression of the echo the canceller left), and the Speex wideband
// encoder. One 20 ms frame at a time; voice processing thread only.

#include "voice/audio_device.h"
#include "voice/voice_settings.h"

#include <speex/speex.h>

#include <cstdint>
#include <vector>

struct SpeexEchoState_;
struct SpeexPreprocessState_;

namespace quorlux {

class CaptureChain {
 public:
  explicit CaptureChain(const VoiceSettings& s);
  ~CaptureChain();
  CaptureChain(const CaptureChain&) = delete;
  CaptureChain& operator=(const CaptureChain&) = delete;

  // Cleans one frame in place (`played` is the echo reference); true when
  // it holds voice (always true with the detector off).
  bool Clean(int16_t* mic, const int16_t* played);
  // Encodes one cleaned frame; the bytes stay valid until the next call.
  const std::vector<uint8_t>& Encode(int16_t* frame);
  // Forgets the adapted state (after a pause in capture).
  void Reset();
  // Brings the echo canceller's history of the speaker up to date after
  // frames that were not cleaned because the speaker was silent (its
  // filter must not meet the voice played before that silence again).
  void CatchUpSilence(int frames);

 private:
  VoiceSettings settings_;
  SpeexEchoState_* echo_ = nullptr;
  SpeexPreprocessState_* pre_ = nullptr;
  bool wasSpeech_ = false;  // the last half frame's voice decision
  void* encoder_ = nullptr;
  SpeexBits bits_;
  std::vector<uint8_t> encoded_;
  int16_t cleaned_[kFrameSamples];
};

}  // namespace quorlux
