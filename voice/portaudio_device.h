#pragma once
// The machine's default input and output through PortAudio (which reaches
// ALSA, PulseAudio and PipeWire): one duplex stream, 16 kHz mono 16-bit,
// 10 ms callbacks at the devices' low latency. The callback copies between
// the device buffers and the rings only: no allocation, no lock, no wait.
// No device, or one that refuses the format: Start fails and the program
// runs without voice.

#include "voice/audio_device.h"

namespace quorlux {

// Sends what the sound libraries below PortAudio would print on standard
// error (ALSA's errors, JACK's errors and notes, e.g. a dozen lines on a
// machine without a sound card or a JACK server) to the application log
// instead. Idempotent; Start calls it, a program that opens ALSA before (the
// mixer) calls it first. The log must be in its working folder by then.
void RouteSoundLibraryMessagesToLog();

class PortAudioDevice final : public AudioDevice {
 public:
  PortAudioDevice() = default;
  ~PortAudioDevice() override { Stop(); }

  bool Start(AudioRings& rings, std::string& error) override;
  void Stop() override;
  std::string Name() const override { return "portaudio"; }

 private:
  void* stream_ = nullptr;  // PaStream
  bool initialised_ = false;
};

}  // namespace quorlux
