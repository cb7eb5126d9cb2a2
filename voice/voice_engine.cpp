#include "voice/voice_engine.h"

#include "voice/capture_chain.h"
#include "voice/remote_voice.h"

#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace quorlux {

namespace {

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct VoiceEngine::Channel {
  Channel(std::string ip_, int port_, uint32_t user, int conceal)
      : ip(std::move(ip_)), port(port_), userId(user), voice(conceal) {}
  std::string ip;
  int port;
  uint32_t userId;
  RemoteVoice voice;
  int64_t lastFrameMs = 0;
  bool speaking = false;
};

struct VoiceEngine::Chain {
  explicit Chain(const VoiceSettings& s) : capture(s) {}
  CaptureChain capture;
};

VoiceEngine::VoiceEngine(uint32_t localId, PacketSink sink, VoiceSettings settings)
    : localId_(localId), sink_(std::move(sink)), settings_(settings) {
  appWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

VoiceEngine::~VoiceEngine() {
  Stop();
  close(appWake_);
}

bool VoiceEngine::Start(std::unique_ptr<AudioDevice> device, std::string& error) {
  if (running_ || !device) {
    if (!device) error = "no sound device";
    return running_;
  }
  auto rings = std::make_unique<AudioRings>();
  if (!device->Start(*rings, error)) return false;
  rings_ = std::move(rings);
  device_ = std::move(device);
  chain_ = std::make_unique<Chain>(settings_);
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void VoiceEngine::Stop() {
  if (!running_) return;
  running_ = false;
  sem_post(&rings_->ready);
  thread_.join();
  device_->Stop();
}

void VoiceEngine::Queue(Command c) {
  if (!running_) {
    // No processing thread (no device yet, or none at all): the switches
    // are kept for a later start, channels would carry nothing.
    if (c.kind == Command::Kind::Mute) muted_ = c.flag;
    if (c.kind == Command::Kind::Enable) enabled_ = c.flag;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(c));
  }
  sem_post(&rings_->ready);
}

void VoiceEngine::OpenChannel(const std::string& ip, int port, uint32_t userId) {
  Queue({Command::Kind::Open, ip, port, userId, false});
}
void VoiceEngine::CloseChannel(const std::string& ip, int port) {
  Queue({Command::Kind::Close, ip, port, 0, false});
}
void VoiceEngine::CloseAllChannels() { Queue({Command::Kind::CloseAll, {}, 0, 0, false}); }
void VoiceEngine::SetMuted(bool muted) { Queue({Command::Kind::Mute, {}, 0, 0, muted}); }
void VoiceEngine::SetEnabled(bool enabled) { Queue({Command::Kind::Enable, {}, 0, 0, enabled}); }

void VoiceEngine::SendControl(VoicePacketKind kind, const std::string& ip, int port) {
  sink_(ip, port, MakeVoicePacket(kind, localId_, 0, 0), true);
}

void VoiceEngine::PushEvent(VoiceEvent e) {
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = events_.empty();
    events_.push_back(std::move(e));
  }
  if (wasEmpty) {
    uint64_t one = 1;
    (void)!write(appWake_, &one, sizeof one);
  }
}

std::vector<VoiceEvent> VoiceEngine::TakeEvents() {
  std::vector<VoiceEvent> out;
  std::lock_guard lock(mutex_);
  uint64_t v;
  (void)!read(appWake_, &v, sizeof v);
  out.swap(events_);
  return out;
}

VoiceStats VoiceEngine::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void VoiceEngine::OnPacket(const std::string& ip, uint16_t port, const uint8_t* data, std::size_t len) {
  auto h = ParseVoicePacket(data, len);
  if (!h) return;
  if (static_cast<VoicePacketKind>(h->kind) != VoicePacketKind::Frame) {
    VoiceEvent e;
    e.kind = VoiceEvent::Kind::Control;
    e.ip = ip;
    e.port = port;
    e.header = *h;
    PushEvent(std::move(e));
    return;
  }
  if (!running_) return;
  {
    std::lock_guard lock(mutex_);
    // A processing thread that falls behind drops, never hoards.
    if (packets_.size() >= 256) return;
    packets_.push_back({ip, port, *h, std::vector<uint8_t>(data + sizeof *h, data + len)});
  }
  sem_post(&rings_->ready);
}

void VoiceEngine::Apply(const Command& c) {
  auto same = [&](const std::unique_ptr<Channel>& ch) { return ch->ip == c.ip && ch->port == c.port; };
  auto endSpeaking = [&](Channel& ch) {
    if (ch.speaking) PushEvent({VoiceEvent::Kind::Speaking, ch.ip, static_cast<uint16_t>(ch.port), {}, ch.userId, false});
  };
  switch (c.kind) {
    case Command::Kind::Open:
      if (std::none_of(channels_.begin(), channels_.end(), same))
        channels_.push_back(std::make_unique<Channel>(c.ip, c.port, c.userId, settings_.concealFrames));
      break;
    case Command::Kind::Close:
      for (auto& ch : channels_)
        if (same(ch)) endSpeaking(*ch);
      std::erase_if(channels_, same);
      break;
    case Command::Kind::CloseAll:
      for (auto& ch : channels_) endSpeaking(*ch);
      channels_.clear();
      break;
    case Command::Kind::Mute:
    case Command::Kind::Enable: {
      bool wasLive = enabled_ && !muted_;
      (c.kind == Command::Kind::Mute ? muted_ : enabled_) = c.flag;
      bool live = enabled_ && !muted_;
      if (wasLive && !live) {
        // Muted: voices in flight are dropped, not played later.
        for (auto& ch : channels_) {
          endSpeaking(*ch);
          ch = std::make_unique<Channel>(ch->ip, ch->port, ch->userId, settings_.concealFrames);
        }
        hangover_ = 0;
      } else if (!wasLive && live) {
        chain_->capture.Reset();
        skippedRun_ = 0;
      }
      break;
    }
  }
}

void VoiceEngine::Receive(Packet& p, int aheadTicks) {
  for (auto& ch : channels_) {
    if (ch->ip != p.ip || ch->port != p.port) continue;
    if (ch->userId != p.header.senderId) break;
    if (!enabled_ || muted_) return;
    ch->voice.Put(p.header.timestamp, p.payload.data(), p.payload.size(), aheadTicks);
    ch->lastFrameMs = NowUs() / 1000;
    if (!ch->speaking) {
      ch->speaking = true;
      PushEvent({VoiceEvent::Kind::Speaking, ch->ip, static_cast<uint16_t>(ch->port), {}, ch->userId, true});
    }
    std::lock_guard lock(mutex_);
    ++stats_.framesReceived;
    return;
  }
  std::lock_guard lock(mutex_);
  ++stats_.framesRefused;
}

void VoiceEngine::CheckSpeaking(int64_t nowMs) {
  for (auto& ch : channels_) {
    if (ch->speaking && nowMs - ch->lastFrameMs >= settings_.speakingMs) {
      ch->speaking = false;
      PushEvent({VoiceEvent::Kind::Speaking, ch->ip, static_cast<uint16_t>(ch->port), {}, ch->userId, false});
    }
  }
}

namespace {

// Below this (RMS, 16-bit units; about -66 dBFS) a microphone frame holds
// no voice, and a speaker frame can leave no echo worth cancelling.
constexpr int64_t kSilentRms = 16;

int64_t EnergyOf(const int16_t* s, int n) {
  int64_t energy = 0;
  for (int i = 0; i < n; ++i) energy += int64_t{s[i]} * s[i];
  return energy;
}

bool Silent(const int16_t* s, int n) { return EnergyOf(s, n) < kSilentRms * kSilentRms * n; }

// A cleaned frame this far below what the speaker played over the echo
// tail is what the canceller left of the echo, not the local user (whose
// voice at the microphone is rarely 25 dB below the loudspeaker's).
constexpr double kEchoGate = 0.00316;  // -25 dB

}  // namespace

void VoiceEngine::ProcessFrame(CapturedSample* frame) {
  int16_t mic[kFrameSamples], played[kFrameSamples];
  for (int i = 0; i < kFrameSamples; ++i) {
    mic[i] = frame[i].mic;
    played[i] = frame[i].played;
  }
  uint32_t ts = timestamp_;
  timestamp_ += kFrameSamples;
  uint32_t seq = sequence_++;
  bool live = enabled_ && !muted_;
  uint64_t sent = 0, playedVoice = 0, skipped = 0;
  uint64_t concealed = 0, late = 0, shed = 0, ringShed = 0;

  quietPlayed_ = Silent(played, kFrameSamples) ? quietPlayed_ + kFrameSamples : 0;
  farEnergy_[farAt_++ % farEnergy_.size()] = EnergyOf(played, kFrameSamples);
  if (live) {
    // A quiet microphone while the speaker has been quiet for the whole
    // echo tail holds neither voice nor echo: the canceller and the
    // preprocessor (most of the cost of a member in silence) are skipped.
    bool voice = false;
    const int tailFrames = (settings_.echoTailMs * kVoiceRate / 1000 + kFrameSamples - 1) / kFrameSamples;
    if (Silent(mic, kFrameSamples) && quietPlayed_ >= int64_t{tailFrames} * kFrameSamples) {
      ++skipped;
      ++skippedRun_;
    } else {
      if (skippedRun_ > 0) chain_->capture.CatchUpSilence(std::min(skippedRun_, tailFrames));
      skippedRun_ = 0;
      voice = chain_->capture.Clean(mic, played);
      if (voice) {
        int64_t far = *std::max_element(farEnergy_.begin(), farEnergy_.end());
        if (static_cast<double>(EnergyOf(mic, kFrameSamples)) < kEchoGate * static_cast<double>(far)) voice = false;
      }
    }
    if (voice) hangover_ = settings_.hangoverFrames;
    else if (hangover_ > 0) --hangover_;
    if ((voice || hangover_ > 0) && !channels_.empty()) {
      const std::vector<uint8_t>& bytes = chain_->capture.Encode(mic);
      std::vector<uint8_t> packet =
          MakeVoicePacket(VoicePacketKind::Frame, localId_, seq, ts, bytes.data(), bytes.size());
      for (auto& ch : channels_) {
        sink_(ch->ip, ch->port, packet, false);
        ++sent;
      }
    }
  }

  int32_t sum[kFrameSamples] = {};
  int16_t out[kFrameSamples];
  bool any = false;
  if (live) {
    for (auto& ch : channels_) {
      int16_t decoded[kFrameSamples];
      const JitterStats before = ch->voice.Jitter().Stats();
      if (ch->voice.Next(decoded)) {
        MixInto(sum, decoded, kFrameSamples);
        any = true;
      }
      const JitterStats& after = ch->voice.Jitter().Stats();
      concealed += after.concealed - before.concealed;
      late += after.late - before.late;
      shed += (after.shedQuiet - before.shedQuiet) + (after.shedLoud - before.shedLoud);
    }
  }
  SaturateMix(sum, out, kFrameSamples);
  if (any) ++playedVoice;

  // One frame out for every frame in keeps the playback ring at its level:
  // empty when this frame is added, as the device has just taken the
  // period before it. A turn of this thread that came too late (the device
  // drained the ring and played silence meanwhile) leaves the catch-up
  // frames queued as extra delay, shed here: from silence at once, from
  // voice (a frame compressed into half, cross-faded) only when more than
  // a device period stays queued, which is the margin a busy machine needs.
  const std::size_t queued = rings_->playback.Available();
  std::size_t push = kFrameSamples;
  if (!any) {
    push -= std::min<std::size_t>(queued, kFrameSamples);
    ringOver_ = 0;
  } else {
    ringOver_ = queued > kDevicePeriodSamples ? ringOver_ + 1 : 0;
    if (ringOver_ >= 10 || queued >= 3 * kFrameSamples) {
      constexpr int h = kDevicePeriodSamples;
      for (int i = 0; i < h; ++i) out[i] = static_cast<int16_t>((out[i] * (h - i) + out[i + h] * i) / h);
      push = h;
      ringOver_ = 0;
    }
  }
  if (push > 0) rings_->playback.Push(out, push);
  ringShed += (kFrameSamples - push) * 1000000 / kVoiceRate;

  std::lock_guard lock(mutex_);
  ++stats_.framesCaptured;
  stats_.framesSent += sent;
  stats_.framesPlayed += playedVoice;
  stats_.framesConcealed += concealed;
  stats_.framesLate += late;
  stats_.framesShed += shed;
  stats_.playbackShedUs += ringShed;
  stats_.framesSkipped += skipped;
}

void VoiceEngine::Run() {
  TryRealtimePriority(10);  // below the device, above everything else
  CapturedSample frame[kFrameSamples];
  std::size_t have = 0;
  std::vector<Command> commands;
  std::vector<Packet> packets;
  while (running_) {
    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 50 * 1000000L;  // speaking marks end even when no device ticks
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
    while (sem_timedwait(&rings_->ready, &deadline) != 0 && errno == EINTR) {
    }
    int64_t t0 = NowUs();
    {
      std::lock_guard lock(mutex_);
      commands.swap(commands_);
      packets.swap(packets_);
    }
    for (const Command& c : commands) Apply(c);
    commands.clear();
    // Captured frames still waiting (this thread fell behind the device)
    // are playback ticks that have already begun: arrivals count from there.
    int ahead = static_cast<int>((have + rings_->capture.Available()) / kFrameSamples);
    for (Packet& p : packets) Receive(p, ahead);
    packets.clear();
    for (;;) {
      have += rings_->capture.Pop(frame + have, kFrameSamples - have);
      if (have < kFrameSamples) break;
      ProcessFrame(frame);
      have = 0;
    }
    int64_t t1 = NowUs();
    CheckSpeaking(t1 / 1000);
    std::lock_guard lock(mutex_);
    stats_.processingUs += static_cast<uint64_t>(t1 - t0);
  }
}

}  // namespace quorlux
