#pragma once
// The headless peer's voice: the engine with the device the environment
// asks for (QUORLUX_AUDIO_IN / QUORLUX_AUDIO_OUT: files; QUORLUX_AUDIO=
// portaudio: the machine's sound device; neither: none), the voice service,
// and the `voice` and `voice_stats` commands with the `audio` and
// `speaking` events.

#include "io.h"
#include "transport/enet_network.h"
#include "app/running_copy.h"
#include "voice/voice_engine.h"
#include "voice/voice_service.h"

#include <memory>
#include <string>

namespace quorlux::peer {

class PeerVoice {
 public:
  // Before the network starts: it hands voice packets to the engine.
  PeerVoice(uint32_t localId, EnetNetwork& network);
  // After the copy exists: the service, the device; emits `audio`.
  void Attach(RunningCopy& copy);

  int WakeFd() const { return engine_.WakeFd(); }
  void Pump() { service_->PumpEngine(); }
  // True when `name` was a voice command.
  bool Handle(const std::string& name, const Json& cmd);
  // Stops the device and the processing thread (before the network stops).
  void Stop() { engine_.Stop(); }

 private:
  VoiceEngine engine_;
  VoiceService* service_ = nullptr;  // the copy's
};

}  // namespace quorlux::peer
