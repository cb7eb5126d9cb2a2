#pragma once
// The sound device as the voice engine sees it: a source of captured
// samples, each paired with the sample the speaker played at the same
// moment (the echo canceller's reference), and a sink for samples to play.
// Both travel through lock-free rings; the device side (the audio callback,
// or the file device's real-time thread) never allocates, locks or blocks,
// and after every exchange posts `ready` to wake the processing thread.

#include "voice/spsc_ring.h"

#include <semaphore.h>

#include <cstdint>
#include <string>

namespace quorlux {

inline constexpr int kVoiceRate = 16000;    // Hz, Speex wideband
inline constexpr int kFrameSamples = 320;   // 20 ms
inline constexpr int kFrameMs = 20;
inline constexpr int kDevicePeriodSamples = kFrameSamples / 2;  // 10 ms device periods

struct CapturedSample {
  int16_t mic;     // what the microphone took in
  int16_t played;  // what the speaker gave out at that moment
};

struct AudioRings {
  AudioRings() { sem_init(&ready, 0, 0); }
  ~AudioRings() { sem_destroy(&ready); }
  AudioRings(const AudioRings&) = delete;
  AudioRings& operator=(const AudioRings&) = delete;

  SpscRing<CapturedSample> capture{kVoiceRate / 2};  // device -> processing (500 ms)
  SpscRing<int16_t> playback{kVoiceRate / 2};        // processing -> device
  sem_t ready;  // posted by the device after each exchange (sem_post is async-signal-safe)
};

// Asks for real-time scheduling for the calling thread (audio threads must
// not wait behind a busy machine); silently stays as it is when the system
// does not allow it.
void TryRealtimePriority(int priority);

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts moving samples between the device and `rings`, which outlive the
  // device's run. False with `error` set when there is no usable device.
  virtual bool Start(AudioRings& rings, std::string& error) = 0;
  // Stops the callbacks; after it returns nothing touches the rings.
  virtual void Stop() = 0;
  // For the log and the headless peer: "file", "portaudio".
  virtual std::string Name() const = 0;
  // CLOCK_MONOTONIC microseconds of the device's first sample (0 if unknown).
  virtual int64_t StartTimeUs() const { return 0; }
};

}  // namespace quorlux
