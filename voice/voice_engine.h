#pragma once
// The voice path between the sound device and the network. A processing
// thread of its own (woken by the device after every exchange, by arriving
// packets and by commands) runs the capture chain and the encoder for
// the local microphone, sends each voice frame to every open channel, and
// decodes, conceals and mixes what arrives into what the speaker plays.
//
// Threads:
// - the app thread opens and closes channels, mutes, enables, and reads
//   the events (control packets, speaking marks) when WakeFd is readable;
// - the network thread hands every channel-2 packet to OnPacket;
// - the processing thread owns the channels, codecs and jitter buffers:
//   nobody else touches them, commands and packets reach it through queues;
// - the device side only moves samples through the rings (audio_device.h).
//
// A frame is accepted only from the address a channel is open to and only
// with the user id that channel belongs to. Without a device (none given,
// or it failed to start) the engine keeps no thread: frames are dropped,
// control packets still reach the app thread.

#include "voice/audio_device.h"
#include "voice/voice_settings.h"
#include "wire/voice_packet.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorlux {

struct VoiceEvent {
  enum class Kind {
    Control,   // an Open or Close packet arrived (header checked for form only)
    Speaking,  // a user's speaking mark went on or off
  };
  Kind kind = Kind::Control;
  std::string ip;
  uint16_t port = 0;
  VoicePacketHeader header{};
  uint32_t userId = 0;
  bool speaking = false;
};

struct VoiceStats {
  uint64_t framesCaptured = 0;
  uint64_t framesSent = 0;      // one per frame and channel
  uint64_t framesReceived = 0;  // accepted into a jitter buffer
  uint64_t framesRefused = 0;   // no channel from that address, or another user id
  uint64_t framesPlayed = 0;    // playback frames holding at least one voice
  uint64_t framesConcealed = 0; // ticks of one voice filled by the decoder's concealment
  uint64_t framesLate = 0;      // frames that came after their turn (dropped)
  uint64_t framesShed = 0;      // frames dropped or compressed to shed jitter-buffer delay
  uint64_t playbackShedUs = 0;  // playback-ring delay shed after this thread fell behind
  uint64_t framesSkipped = 0;   // captured frames not cleaned: microphone and speaker both quiet
  uint64_t processingUs = 0;    // time the processing thread spent working
};

class VoiceEngine {
 public:
  // Sends one packet to ip:port (reliable for control packets). Called on
  // the processing thread for frames, on the app thread for control.
  using PacketSink = std::function<void(const std::string& ip, int port, std::vector<uint8_t> packet,
                                        bool reliable)>;

  VoiceEngine(uint32_t localId, PacketSink sink, VoiceSettings settings = {});
  ~VoiceEngine();
  VoiceEngine(const VoiceEngine&) = delete;
  VoiceEngine& operator=(const VoiceEngine&) = delete;

  // Starts the device and the processing thread. False (with `error`) when
  // the device does not start; the engine then runs without sound.
  bool Start(std::unique_ptr<AudioDevice> device, std::string& error);
  void Stop();
  bool HasDevice() const { return device_ != nullptr; }
  const AudioDevice* Device() const { return device_.get(); }

  // App thread. Start, Stop and these calls come from the same thread.
  void OpenChannel(const std::string& ip, int port, uint32_t userId);
  void CloseChannel(const std::string& ip, int port);
  void CloseAllChannels();
  // Muted: nothing is captured, sent or played, arriving frames are dropped.
  void SetMuted(bool muted);
  // Nothing runs before the local user first enters a group.
  void SetEnabled(bool enabled);
  // Sends a control packet (Open or Close) to ip:port.
  void SendControl(VoicePacketKind kind, const std::string& ip, int port);
  int WakeFd() const { return appWake_; }
  std::vector<VoiceEvent> TakeEvents();
  VoiceStats Stats() const;

  // Network thread.
  void OnPacket(const std::string& ip, uint16_t port, const uint8_t* data, std::size_t len);

 private:
  struct Channel;
  struct Command {
    enum class Kind { Open, Close, CloseAll, Mute, Enable } kind;
    std::string ip;
    int port = 0;
    uint32_t userId = 0;
    bool flag = false;
  };
  struct Packet {
    std::string ip;
    uint16_t port;
    VoicePacketHeader header;
    std::vector<uint8_t> payload;
  };

  void Queue(Command c);
  void PushEvent(VoiceEvent e);
  void Run();
  void Apply(const Command& c);
  void Receive(Packet& p, int aheadTicks);
  void ProcessFrame(CapturedSample* frame);
  void CheckSpeaking(int64_t nowMs);

  uint32_t localId_;
  PacketSink sink_;
  VoiceSettings settings_;
  std::unique_ptr<AudioDevice> device_;
  std::unique_ptr<AudioRings> rings_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  int appWake_ = -1;

  mutable std::mutex mutex_;  // guards the queues and stats below
  std::vector<Command> commands_;
  std::vector<Packet> packets_;
  std::vector<VoiceEvent> events_;
  VoiceStats stats_;

  // Processing thread only.
  std::vector<std::unique_ptr<Channel>> channels_;
  bool muted_ = false;
  bool enabled_ = false;
  uint32_t sequence_ = 0;
  uint32_t timestamp_ = 0;
  int hangover_ = 0;
  int64_t quietPlayed_ = 0;  // samples the speaker has played in a row below the quiet level
  std::array<int64_t, 8> farEnergy_{};  // energy of the last frames played (the echo tail's worth)
  std::size_t farAt_ = 0;
  int skippedRun_ = 0;       // frames not cleaned since the last one that was
  int ringOver_ = 0;         // frames in a row the playback ring was above its level
  struct Chain;
  std::unique_ptr<Chain> chain_;
};

}  // namespace quorlux
