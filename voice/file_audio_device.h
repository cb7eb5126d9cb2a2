#pragma once
// A sound device made of files, for tests and the headless peer: the input
// WAV is played as the microphone in real time (in a loop), and what the
// speaker would give out is recorded to the output WAV, silence included,
// so that its sample positions are times. Either file may be absent (no
// input: silence; no output: nothing recorded).
//
// A thread stands in for the device's clock: every 10 ms (absolute
// deadlines on CLOCK_MONOTONIC) it takes one period from the playback ring
// and hands the period captured over the last 10 ms to the capture ring,
// as the PortAudio device's duplex callback does. Input sample i is heard at StartTimeUs() +
// i / 16 kHz, output sample j is played at StartTimeUs() + j / 16 kHz.
// `echoGain` > 0 adds what is played to what is captured, scaled, delayed
// and optionally low-pass filtered, as a loudspeaker heard by the
// microphone across a room would.

#include "voice/audio_device.h"
#include "voice/wav_file.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace quorlux {

struct FileDeviceConfig {
  std::string inPath;   // empty: the microphone hears silence
  std::string outPath;  // empty: nothing is recorded
  double echoGain = 0;  // linear gain of the speaker-to-microphone path (0.5 = -6 dB)
  // From the speaker playing a sample to its echo in the captured stream
  // (as paired with what is played), 10 to 500 ms.
  int echoDelayMs = 20;
  double echoLowPassHz = 0;  // > 0: the path is a second-order low-pass at this cut-off
};

class FileAudioDevice final : public AudioDevice {
 public:
  explicit FileAudioDevice(FileDeviceConfig config) : config_(std::move(config)) {}
  ~FileAudioDevice() override { Stop(); }

  bool Start(AudioRings& rings, std::string& error) override;
  void Stop() override;
  std::string Name() const override { return "file"; }
  int64_t StartTimeUs() const override { return startUs_.load(); }

 private:
  void Run(AudioRings& rings);

  FileDeviceConfig config_;
  std::vector<int16_t> input_;
  WavWriter output_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<int64_t> startUs_{0};
};

// The device the environment asks for: QUORLUX_AUDIO_IN / QUORLUX_AUDIO_OUT
// (file device; QUORLUX_AUDIO_ECHO_DB adds the speaker to the microphone at
// that level, e.g. -6, QUORLUX_AUDIO_ECHO_DELAY_MS and
// QUORLUX_AUDIO_ECHO_LOWPASS_HZ shape that path), else none. `wanted` tells whether any was asked for.
struct FileDeviceRequest {
  bool wanted = false;
  FileDeviceConfig config;
};
FileDeviceRequest FileDeviceFromEnvironment();

}  // namespace quorlux
