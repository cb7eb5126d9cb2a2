#include "voice/capture_chain.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cstring>

namespace quorlux {

namespace {
constexpr int kPreprocessSamples = kFrameSamples / 2;
}  // namespace

CaptureChain::CaptureChain(const VoiceSettings& s) : settings_(s) {
  encoder_ = speex_encoder_init(&speex_wb_mode);
  int complexity = s.complexity, vbr = s.vbr ? 1 : 0, vad = s.vad ? 1 : 0;
  float quality = s.quality;
  speex_encoder_ctl(encoder_, SPEEX_SET_COMPLEXITY, &complexity);
  speex_encoder_ctl(encoder_, SPEEX_SET_VBR, &vbr);
  speex_encoder_ctl(encoder_, SPEEX_SET_VBR_QUALITY, &quality);
  speex_encoder_ctl(encoder_, SPEEX_SET_VAD, &vad);
  speex_bits_init(&bits_);
  encoded_.reserve(256);
  Reset();
}

CaptureChain::~CaptureChain() {
  if (pre_) speex_preprocess_state_destroy(pre_);
  if (echo_) speex_echo_state_destroy(echo_);
  speex_bits_destroy(&bits_);
  speex_encoder_destroy(encoder_);
}

void CaptureChain::Reset() {
  if (pre_) speex_preprocess_state_destroy(pre_);
  if (echo_) speex_echo_state_destroy(echo_);
  echo_ = nullptr;
  if (settings_.echoCancel) {
    echo_ = speex_echo_state_init(kPreprocessSamples, settings_.echoTailMs * kVoiceRate / 1000);
    int rate = kVoiceRate;
    speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
  }
  pre_ = speex_preprocess_state_init(kPreprocessSamples, kVoiceRate);
  // Voice detection is not switched on in the preprocessor (that prints a
  // warning on the terminal); Clean makes the same decision from its speech
  // probability.
  int denoise = settings_.denoise ? 1 : 0, agc = settings_.agc ? 1 : 0;
  speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
  speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_AGC, &agc);
  wasSpeech_ = false;
  if (echo_) {
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
    int suppress = settings_.echoSuppressDb, active = settings_.echoSuppressActiveDb;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &suppress);
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &active);
  }
}

bool CaptureChain::Clean(int16_t* mic, const int16_t* played) {
  // Two 10 ms halves: the preprocessor delays its output by one of its
  // frames, so half frames halve that delay. The echo canceller works in the
  // same halves (the preprocessor reads its state to suppress what is left
  // of the echo, and both must agree on the frame size).
  int voice = 0;
  for (int h = 0; h < kFrameSamples; h += kPreprocessSamples) {
    if (echo_) {
      speex_echo_cancellation(echo_, mic + h, played + h, cleaned_);
      std::memcpy(mic + h, cleaned_, kPreprocessSamples * sizeof(int16_t));
    }
    speex_preprocess_run(pre_, mic + h);
    // The preprocessor's own rule: speech above the start probability, or
    // still above the continue probability right after speech (percent).
    int prob = 0, threshold = 0;
    speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_GET_PROB, &prob);
    speex_preprocess_ctl(pre_, wasSpeech_ ? SPEEX_PREPROCESS_GET_PROB_CONTINUE : SPEEX_PREPROCESS_GET_PROB_START,
                         &threshold);
    wasSpeech_ = prob > threshold;
    voice |= wasSpeech_ ? 1 : 0;
  }
  return !settings_.vad || voice != 0;
}

void CaptureChain::CatchUpSilence(int frames) {
  if (!echo_) return;
  int16_t zero[kPreprocessSamples] = {};
  for (int i = 0; i < 2 * frames; ++i) speex_echo_cancellation(echo_, zero, zero, cleaned_);
}

const std::vector<uint8_t>& CaptureChain::Encode(int16_t* frame) {
  speex_bits_reset(&bits_);
  speex_encode_int(encoder_, frame, &bits_);
  encoded_.resize(static_cast<std::size_t>(speex_bits_nbytes(&bits_)));
  encoded_.resize(static_cast<std::size_t>(
      speex_bits_write(&bits_, reinterpret_cast<char*>(encoded_.data()), static_cast<int>(encoded_.size()))));
  return encoded_;
}

}  // namespace quorlux
