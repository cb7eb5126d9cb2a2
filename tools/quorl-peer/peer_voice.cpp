/*
 * Wires a voice engine between the network and the copy in two stages. The constructor gives the
 * engine a sender that forwards packets through the network, and registers a receiver that feeds
 * incoming voice packets back into the engine. Attach, called once the copy exists, hands the
 * engine to the copy, takes the copy's voice service, picks an audio device from the environment
 * and reports it. Handle serves the voice commands through that service.
 */
#include "peer_voice.h"

#include "base/log_file.h"
#include "voice/file_audio_device.h"
#include "voice/portaudio_device.h"

#include <cstdlib>

namespace quorlux::peer {

namespace {

// QUORLUX_VOICE_ECHO_CANCEL=0 switches the echo canceller off (to measure
// what it does).
VoiceSettings SettingsFromEnvironment() {
  VoiceSettings s;
  // Any value other than exactly "0" leaves the default settings untouched.
  if (const char* v = std::getenv("QUORLUX_VOICE_ECHO_CANCEL"); v && std::string(v) == "0") s.echoCancel = false;
  return s;
}

}  // namespace

PeerVoice::PeerVoice(uint32_t localId, EnetNetwork& network)
    : engine_(localId,
              [&network](const std::string& ip, int port, std::vector<uint8_t> packet, bool reliable) {
                network.SendVoice(ip, port, std::move(packet), reliable);
              },
              SettingsFromEnvironment()) {
  network.SetVoiceReceiver([this](const std::string& ip, uint16_t port, const uint8_t* d, std::size_t n) {
    engine_.OnPacket(ip, port, d, n);
  });
}

void PeerVoice::Attach(RunningCopy& copy) {
  copy.AttachVoice(engine_);
  service_ = copy.voice();
  service_->Hooks().speakingChanged = [](uint32_t id, bool speaking) {
    Emit({{"event", "speaking"}, {"id", id}, {"speaking", speaking}});
  };
  std::unique_ptr<AudioDevice> device;
  FileDeviceRequest files = FileDeviceFromEnvironment();
  const char* wanted = std::getenv("QUORLUX_AUDIO");
  // File devices requested by the environment win over the sound card. With neither, no device is
  // made and the engine is never started.
  if (files.wanted)
    device = std::make_unique<FileAudioDevice>(files.config);
  else if (wanted && std::string(wanted) == "portaudio")
    device = std::make_unique<PortAudioDevice>();
  // error starts empty, so the audio event carries an empty error unless Start failed. A failed
  // start reports the device as none.
  std::string name = device ? device->Name() : "none", error;
  if (device && !engine_.Start(std::move(device), error)) {
    // The program's failure rule: no voice, everything else works.
    AppLog().Write("语音设备打开失败: " + error, 2);
    name = "none";
  }
  Emit({{"event", "audio"},
        {"device", name},
        {"error", error},
        {"start_us", engine_.Device() ? engine_.Device()->StartTimeUs() : 0}});
}

bool PeerVoice::Handle(const std::string& name, const Json& cmd) {
  // Both commands go through service_, so Attach must have run first. A voice command without an
  // on field toggles the voice.
  if (name == "voice") {
    if (cmd.contains("on"))
      service_->SetVoiceOpen(cmd["on"].get<bool>());
    else
      service_->Toggle();
    return true;
  }
  if (name == "voice_stats") {
    VoiceStats s = engine_.Stats();
    Emit({{"event", "voice_stats"},
          {"channels", service_->ChannelUsers()},
          {"speaking", service_->Speaking()},
          {"muted", service_->Muted()},
          {"frames_captured", s.framesCaptured},
          {"frames_sent", s.framesSent},
          {"frames_received", s.framesReceived},
          {"frames_refused", s.framesRefused},
          {"frames_played", s.framesPlayed},
          {"frames_concealed", s.framesConcealed},
          {"frames_late", s.framesLate},
          {"frames_shed", s.framesShed},
          {"playback_shed_us", s.playbackShedUs},
          {"frames_skipped", s.framesSkipped},
          {"processing_us", s.processingUs}});
    return true;
  }
  return false;
}

}  // namespace quorlux::peer
