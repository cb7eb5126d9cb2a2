#include "transport/enet_network.h"

#include "transport/discovery_schedule.h"
#include "wire/discovery_datagram.h"
#include "wire/file_chunk.h"

#include <enet/enet.h>
#include <enet/time.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <map>

namespace quorlux {

namespace {

constexpr std::size_t kChannels = 3;
constexpr std::size_t kConnectionsPerAddress = 4;
constexpr enet_uint8 kRecordChannel = 0;
constexpr enet_uint8 kVoiceChannel = 2;
// Longest sleep while connections exist; ENet's keep-alive and resend
// deadlines are computed exactly, this only bounds a mistake in that sum.
constexpr int kMaxSleepMs = 1000;

// The network object the intercept callback of this thread serves (ENet's
// callback carries no user pointer).
thread_local EnetNetwork* tInterceptTarget = nullptr;

void Signal(int fd) {
  uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
}

void Drain(int fd) {
  uint64_t v;
  (void)!read(fd, &v, sizeof v);
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsLive(const ENetPeer& p) { return p.state != ENET_PEER_STATE_DISCONNECTED; }

}  // namespace

struct EnetNetwork::Impl {
  struct PeerTag {
    bool established = false;
    int attemptsLeft = 0;
    uint64_t connectedSeq = 0;  // order in which connections came up
  };
  uint64_t nextConnectedSeq = 1;
  ENetHost* host = nullptr;
  std::map<ENetPeer*, PeerTag> tags;
  // The central endpoint's address: whichever side opened the connection,
  // traffic over it is the central endpoint's.
  std::optional<std::pair<uint32_t, uint16_t>> central;

  bool IsCentral(uint32_t addr, uint16_t port) const {
    return central && central->first == addr && central->second == port;
  }

  // With `establishedOnly`, the connection that came up last. A copy that
  // was killed and started again connects anew from the same address and
  // port while its old connection still waits for its time-out; everything
  // for that address must go over the new one (the old one's other end is
  // gone), and the old one later times out without a word.
  ENetPeer* FindPeer(uint32_t addr, uint16_t port, bool establishedOnly) {
    ENetPeer* best = nullptr;
    uint64_t bestSeq = 0;
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer& p = host->peers[i];
      if (!IsLive(p) || p.address.host != addr || p.address.port != port) continue;
      if (!establishedOnly) return &p;
      if (p.state != ENET_PEER_STATE_CONNECTED) continue;
      auto tag = tags.find(&p);
      uint64_t seq = tag == tags.end() ? 0 : tag->second.connectedSeq;
      if (!best || seq > bestSeq) {
        best = &p;
        bestSeq = seq;
      }
    }
    return best;
  }
};

EnetNetwork::EnetNetwork(NetworkConfig config) : config_(std::move(config)), impl_(new Impl) {
  netWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  appWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

EnetNetwork::~EnetNetwork() {
  Stop();
  close(netWake_);
  close(appWake_);
}

bool EnetNetwork::Start(std::string& error) {
  assert(!running_);
  static std::once_flag once;
  static int initResult = 0;
  std::call_once(once, [] {
    initResult = enet_initialize();
    // A receiver that vanishes in the middle of a file stream must fail the
    // sender's next write with EPIPE, not end the program (sendfile has no
    // MSG_NOSIGNAL).
    std::signal(SIGPIPE, SIG_IGN);
  });
  if (initResult != 0) {
    error = "ENet could not be initialised";
    return false;
  }
  ENetAddress address{};
  address.host = ENET_HOST_ANY;
  address.port = config_.port;
  impl_->host = enet_host_create(&address, kMaxConnections, kChannels, 0, 0);
  if (!impl_->host) {
    error = "UDP port " + std::to_string(config_.port) + " cannot be bound";
    return false;
  }
  // ENet refuses packets above this size before reassembling them (its
  // default would let a peer make us buffer 32 MB per packet). The bound,
  // one file chunk with its header, lies far above any record, board-stream
  // piece or voice packet; file data itself never travels on ENet.
  impl_->host->maximumPacketSize = sizeof(FileChunkHeader) + kFileChunkBytes;
  // One machine runs one copy: it needs two connections at most (both sides
  // connecting at once) plus a stale one while it restarts. Without a limit
  // one address could take every slot and, one user per connection, fill
  // the roster.
  impl_->host->duplicatePeers = kConnectionsPerAddress;
  streams_ = std::make_unique<FileStreams>([this](NetEvent e) { PushEvent(std::move(e)); });
  if (!streams_->Listen(config_.port, error)) {
    enet_host_destroy(impl_->host);
    impl_->host = nullptr;
    streams_.reset();
    return false;
  }
  std::optional<uint32_t> central = ParseIpv4(config_.centralIp);
  if (central) impl_->central = std::make_pair(*central, config_.centralPort);  // before the thread reads it
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  if (central) {
    {
      std::lock_guard lock(mutex_);
      pending_.insert({*central, config_.centralPort});
    }
    Queue({Command::Kind::Connect, *central, config_.centralPort, {}});
  }
  return true;
}

void EnetNetwork::Stop() {
  if (!running_) return;
  Queue({Command::Kind::Stop, 0, 0, {}});
  thread_.join();
  running_ = false;
  if (streams_) streams_->Stop();
  enet_host_destroy(impl_->host);
  impl_->host = nullptr;
  std::lock_guard lock(mutex_);
  connected_.clear();
  pending_.clear();
  centralUp_ = false;
}

void EnetNetwork::Queue(Command c) {
  {
    std::lock_guard lock(mutex_);
    commands_.push_back(std::move(c));
  }
  Signal(netWake_);
}

void EnetNetwork::PushEvent(NetEvent e) {
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = events_.empty();
    if (e.kind == NetEvent::Kind::Record) ++stats_.recordsIn;
    events_.push_back(std::move(e));
  }
  if (wasEmpty) Signal(appWake_);
}

std::deque<NetEvent> EnetNetwork::TakeEvents() {
  std::deque<NetEvent> out;
  std::lock_guard lock(mutex_);
  Drain(appWake_);
  out.swap(events_);
  return out;
}

NetworkStats EnetNetwork::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

bool EnetNetwork::SendRecord(std::span<const uint8_t> record, const std::string& ip, int port,
                             bool toAll) {
  std::vector<uint8_t> bytes(record.begin(), record.end());
  bytes.push_back(0);  // the extra byte every record travels with
  if (toAll) {
    if (!running_) return false;
    {
      std::lock_guard lock(mutex_);
      ++stats_.recordsOut;
    }
    Queue({Command::Kind::Broadcast, 0, 0, std::move(bytes)});
    return true;
  }
  if (ip == config_.ownIp && port == config_.port) {
    // Loopback: the own receive loop gets it as if it came over the network.
    NetEvent e;
    e.kind = NetEvent::Kind::Record;
    e.ip = ip;
    e.port = static_cast<uint16_t>(port);
    e.data = std::move(bytes);
    PushEvent(std::move(e));
    return true;
  }
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return false;
  {
    std::lock_guard lock(mutex_);
    if (!connected_.count({*addr, static_cast<uint16_t>(port)})) return false;
    ++stats_.recordsOut;
  }
  Queue({Command::Kind::Send, *addr, static_cast<uint16_t>(port), std::move(bytes)});
  return true;
}

bool EnetNetwork::ConnectPeer(const std::string& ip, int port) {
  if (ip == config_.ownIp && port == config_.port) return true;  // served by the loopback
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return false;
  std::pair<uint32_t, uint16_t> key{*addr, static_cast<uint16_t>(port)};
  {
    std::lock_guard lock(mutex_);
    if (connected_.count(key) || pending_.count(key)) return true;
    if (connected_.size() + pending_.size() >= static_cast<std::size_t>(kMaxConnections))
      return false;
    pending_.insert(key);
  }
  Queue({Command::Kind::Connect, key.first, key.second, {}});
  return true;
}

void EnetNetwork::ClosePeer(const std::string& ip, int port) {
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return;
  {
    std::lock_guard lock(mutex_);
    connected_.erase({*addr, static_cast<uint16_t>(port)});
  }
  Queue({Command::Kind::Close, *addr, static_cast<uint16_t>(port), {}});
}

void EnetNetwork::DiscoverPeers() {
  if (!running_) return;
  Queue({Command::Kind::Ping, 0, 0, {}});
}

bool EnetNetwork::SendFile(const std::string& path, uint32_t size, const std::string& ip, int port) {
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return false;
  {
    std::lock_guard lock(mutex_);
    if (!connected_.count({*addr, static_cast<uint16_t>(port)})) return false;
  }
  streams_->Send(path, size, ip, static_cast<uint16_t>(port), config_.port);
  return true;
}

void EnetNetwork::StopFileSend(const std::string& ip, int port) {
  if (port <= 0 || port > 65535 || !running_) return;
  streams_->StopSend(ip, static_cast<uint16_t>(port));
}

void EnetNetwork::PrepareFileSend(const std::string& path) {
  if (running_) streams_->PrepareDigest(path);
}

void EnetNetwork::ExpectFile(const std::string& ip, int port, uint32_t size, const std::string& partPath,
                             uint32_t resumeOffset) {
  if (port <= 0 || port > 65535 || !running_) return;
  streams_->Expect(ip, static_cast<uint16_t>(port), {size, partPath, resumeOffset});
}

void EnetNetwork::ForgetFile(const std::string& ip, int port) {
  if (port <= 0 || port > 65535 || !running_) return;
  streams_->Forget(ip, static_cast<uint16_t>(port));
}

bool EnetNetwork::SendVoice(const std::string& ip, int port, std::vector<uint8_t> packet, bool reliable) {
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return false;
  {
    std::lock_guard lock(mutex_);
    if (!connected_.count({*addr, static_cast<uint16_t>(port)})) return false;
  }
  Command c{Command::Kind::Voice, *addr, static_cast<uint16_t>(port), std::move(packet)};
  c.reliable = reliable;
  Queue(std::move(c));
  return true;
}

void EnetNetwork::SendDatagram(const std::string& ip, int port, std::vector<uint8_t> bytes) {
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return;
  Queue({Command::Kind::Datagram, *addr, static_cast<uint16_t>(port), std::move(bytes)});
}

bool EnetNetwork::CentralConnected() const {
  std::lock_guard lock(mutex_);
  return centralUp_;
}

void EnetNetwork::CloseCentral() {
  if (!running_ || config_.centralIp.empty()) return;
  auto addr = ParseIpv4(config_.centralIp);
  if (!addr) return;
  ClosePeer(config_.centralIp, config_.centralPort);
}

void EnetNetwork::Run() {
  ENetHost* host = impl_->host;
  tInterceptTarget = this;
  host->intercept = [](ENetHost* h, ENetEvent*) -> int {
    EnetNetwork* self = tInterceptTarget;
    if (!self || !HasDiscoveryMagic(h->receivedData, h->receivedDataLength)) return 0;
    std::optional<DiscoveryKind> kind = ParseDiscoveryDatagram(h->receivedData, h->receivedDataLength);
    if (!kind) {
      std::lock_guard lock(self->mutex_);
      ++self->stats_.datagramsDropped;
    } else if (*kind == DiscoveryKind::Ping) {
      auto pong = MakeDiscoveryDatagram(DiscoveryKind::Pong);
      ENetBuffer buf{pong.data(), pong.size()};
      enet_socket_send(h->socket, &h->receivedAddress, &buf, 1);
    } else {
      NetEvent e;
      e.kind = NetEvent::Kind::Pong;
      e.ip = FormatIpv4(h->receivedAddress.host);
      e.port = h->receivedAddress.port;
      self->PushEvent(std::move(e));
    }
    return 1;  // never reaches ENet's parser
  };

  DiscoverySchedule discovery(config_.discoveryRepeatGapsMs, config_.discoveryPeriodMs);
  auto sendPing = [&] {
    auto ping = MakeDiscoveryDatagram(DiscoveryKind::Ping);
    ENetBuffer buf{ping.data(), ping.size()};
    ENetAddress a{};
    a.host = ParseIpv4(config_.discoveryIp).value_or(INADDR_BROADCAST);
    a.port = config_.discoveryPort;
    enet_socket_send(host->socket, &a, &buf, 1);
  };

  auto startAttempt = [&](uint32_t addr, uint16_t port, int attemptsLeft) {
    ENetAddress a{};
    a.host = addr;
    a.port = port;
    ENetPeer* p = enet_host_connect(host, &a, kChannels, 0);
    if (!p) {
      std::lock_guard lock(mutex_);
      pending_.erase({addr, port});
      return;
    }
    // One attempt lives for one interval; ENet then reports it failed and
    // the next attempt starts.
    enet_peer_timeout(p, 0, config_.attemptIntervalMs, config_.attemptIntervalMs);
    impl_->tags[p] = {false, attemptsLeft};
  };

  auto handleCommand = [&](Command& c) -> bool {
    switch (c.kind) {
      case Command::Kind::Send: {
        if (ENetPeer* p = impl_->FindPeer(c.host, c.port, true)) {
          ENetPacket* pk = enet_packet_create(c.data.data(), c.data.size(), ENET_PACKET_FLAG_RELIABLE);
          if (enet_peer_send(p, kRecordChannel, pk) != 0) enet_packet_destroy(pk);
        }
        break;
      }
      case Command::Kind::Broadcast: {
        ENetPacket* pk = enet_packet_create(c.data.data(), c.data.size(), ENET_PACKET_FLAG_RELIABLE);
        enet_host_broadcast(host, kRecordChannel, pk);  // destroys it when nobody is connected
        break;
      }
      case Command::Kind::Connect:
        if (!impl_->FindPeer(c.host, c.port, false))
          startAttempt(c.host, c.port, config_.connectAttempts);
        break;
      case Command::Kind::Close:
        for (std::size_t i = 0; i < host->peerCount; ++i) {
          ENetPeer& p = host->peers[i];
          if (IsLive(p) && p.address.host == c.host && p.address.port == c.port) {
            if (impl_->IsCentral(c.host, c.port)) {
              std::lock_guard lock(mutex_);
              centralUp_ = false;
            }
            impl_->tags.erase(&p);
            enet_host_flush(host);  // what was queued for it (a logout) still goes out
            enet_peer_reset(&p);  // no notification to the other side
          }
        }
        {
          std::lock_guard lock(mutex_);
          pending_.erase({c.host, c.port});
        }
        break;
      case Command::Kind::Ping:
        sendPing();
        discovery.Requested(SteadyMs());
        break;
      case Command::Kind::Datagram: {
        ENetBuffer buf{c.data.data(), c.data.size()};
        ENetAddress a{};
        a.host = c.host;
        a.port = c.port;
        enet_socket_send(host->socket, &a, &buf, 1);
        break;
      }
      case Command::Kind::Voice:
        if (ENetPeer* p = impl_->FindPeer(c.host, c.port, true)) {
          ENetPacket* pk = enet_packet_create(c.data.data(), c.data.size(),
                                              c.reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
          if (enet_peer_send(p, kVoiceChannel, pk) != 0) enet_packet_destroy(pk);
        }
        break;
      case Command::Kind::Stop:
        return false;
    }
    return true;
  };

  auto handleEvent = [&](ENetEvent& ev) {
    ENetPeer* p = ev.peer;
    std::pair<uint32_t, uint16_t> key{p->address.host, p->address.port};
    Impl::PeerTag& tag = impl_->tags[p];  // incoming connections get a fresh tag
    bool central = impl_->IsCentral(key.first, key.second);
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        tag.established = true;
        tag.connectedSeq = impl_->nextConnectedSeq++;
        enet_peer_timeout(p, ENET_PEER_TIMEOUT_LIMIT, config_.connectionTimeoutMs,
                          config_.connectionTimeoutMs);
        enet_peer_ping_interval(p, config_.pingIntervalMs);
        {
          std::lock_guard lock(mutex_);
          pending_.erase(key);
          connected_.insert(key);
          if (central) centralUp_ = true;
        }
        PushEvent({NetEvent::Kind::Connected, FormatIpv4(key.first), key.second, central, {}});
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        Impl::PeerTag was = tag;
        impl_->tags.erase(p);
        if (!was.established && was.attemptsLeft > 1) {
          startAttempt(key.first, key.second, was.attemptsLeft - 1);
          break;
        }
        // A copy that was killed and restarted at once connects anew while
        // its old connection still waits for its time-out: losing the old
        // one loses nothing.
        if (was.established && impl_->FindPeer(key.first, key.second, true)) break;
        {
          std::lock_guard lock(mutex_);
          pending_.erase(key);
          connected_.erase(key);
          if (central) centralUp_ = false;
        }
        if (was.established)
          PushEvent({NetEvent::Kind::Lost, FormatIpv4(key.first), key.second, central, {}});
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE:
        // Channel 1 is not read: file data travels only on TCP streams
        // (transport/file_stream.h), so none can bypass a stream's checks.
        if (ev.channelID == kVoiceChannel && voiceReceiver_ && ev.packet->dataLength > 0) {
          voiceReceiver_(FormatIpv4(key.first), key.second, ev.packet->data, ev.packet->dataLength);
        } else if (ev.channelID == kRecordChannel && ev.packet->dataLength > 0) {
          NetEvent e{NetEvent::Kind::Record, FormatIpv4(key.first), key.second, central, {}};
          e.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          PushEvent(std::move(e));
        }
        enet_packet_destroy(ev.packet);
        break;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  };

  // Milliseconds until ENet has something to do on its own: a keep-alive
  // ping, a resend or a time-out check. -1 when no connection exists.
  auto nextDeadline = [&]() -> int {
    enet_uint32 now = enet_time_get();
    int best = -1;
    auto consider = [&](enet_uint32 due) {
      int ms = ENET_TIME_LESS(due, now) ? 0 : static_cast<int>(ENET_TIME_DIFFERENCE(due, now));
      if (best < 0 || ms < best) best = ms;
    };
    for (std::size_t i = 0; i < host->peerCount; ++i) {
      ENetPeer& p = host->peers[i];
      if (!IsLive(p)) continue;
      if (!enet_list_empty(&p.outgoingCommands)) consider(now + 5);
      if (p.state == ENET_PEER_STATE_CONNECTED && enet_list_empty(&p.sentReliableCommands))
        consider(p.lastReceiveTime + p.pingInterval);
      for (ENetListIterator it = enet_list_begin(&p.sentReliableCommands);
           it != enet_list_end(&p.sentReliableCommands); it = enet_list_next(it)) {
        auto* oc = reinterpret_cast<ENetOutgoingCommand*>(it);
        consider(oc->sentTime + oc->roundTripTimeout);
      }
      if (p.earliestTimeout != 0) consider(p.earliestTimeout + p.timeoutMaximum);
      if (p.state == ENET_PEER_STATE_ZOMBIE || p.state == ENET_PEER_STATE_DISCONNECT_LATER)
        consider(now + 5);
    }
    if (auto ping = discovery.MsUntilDue(SteadyMs())) consider(now + static_cast<enet_uint32>(*ping));
    if (best < 0) return -1;
    return std::min(best + 1, kMaxSleepMs);
  };

  for (;;) {
    std::vector<Command> batch;
    {
      std::lock_guard lock(mutex_);
      batch.swap(commands_);
    }
    bool keepGoing = true;
    for (Command& c : batch)
      if (!handleCommand(c)) keepGoing = false;

    if (discovery.TakeDue(SteadyMs())) sendPing();
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) handleEvent(ev);
    enet_host_flush(host);
    if (!keepGoing) break;

    pollfd fds[2] = {{host->socket, POLLIN, 0}, {netWake_, POLLIN, 0}};
    int r = poll(fds, 2, nextDeadline());
    if (r < 0 && errno != EINTR) break;
    if (fds[1].revents & POLLIN) Drain(netWake_);
    std::lock_guard lock(mutex_);
    ++stats_.wakeups;
  }
  tInterceptTarget = nullptr;
}

}  // namespace quorlux
