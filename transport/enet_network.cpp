#include "transport/enet_network.h"

#include "base/log_file.h"
#include "transport/discovery_schedule.h"
#include "transport/packet_seal.h"
#include "wire/discovery_datagram.h"
#include "wire/file_chunk.h"
#include "wire/record.h"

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
#include <ctime>
#include <map>
#include <random>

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

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsLive(const ENetPeer& p) { return p.state != ENET_PEER_STATE_DISCONNECTED; }

// A connect of somebody else's whose handshake has not finished.
bool IsHalfOpen(const ENetPeer& p) {
  return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

// A whole announcement: what a copy sends first on every connection.
bool IsAnnouncement(const uint8_t* data, std::size_t len) {
  if (CheckRecord(data, len) != RecordCheck::Ok) return false;
  uint16_t code = ReadHeader(data).type;
  return code == MSG_ANNOUNCE || code == MSG_ANNOUNCE_REPLY;
}

std::string ErrnoText(const char* call, int err) { return std::string(call) + ": " + std::strerror(err); }

// One UDP datagram from the host's socket, beside ENet's own traffic.
// `addr` in network byte order.
void SendUdp(ENetHost* host, uint32_t addr, uint16_t port, const uint8_t* data, std::size_t len) {
  ENetBuffer buf{const_cast<uint8_t*>(data), len};  // ENet only reads it
  ENetAddress a{};
  a.host = addr;
  a.port = port;
  enet_socket_send(host->socket, &a, &buf, 1);
}

// The earliest of the ENet times considered, in milliseconds from `now`
// (0 for one already past). ENet's clock wraps; its own macros compare.
class EarliestDue {
 public:
  explicit EarliestDue(enet_uint32 now) : now_(now) {}

  void Consider(enet_uint32 due) {
    int ms = ENET_TIME_LESS(due, now_) ? 0 : static_cast<int>(ENET_TIME_DIFFERENCE(due, now_));
    if (best_ < 0 || ms < best_) best_ = ms;
  }

  // What ENet does on its own for a live peer: send what is queued, resend
  // what goes unacknowledged, ping an idle connection, time it out, and
  // finish a disconnect.
  void ConsiderPeer(const ENetPeer& p) {
    if (!enet_list_empty(&p.outgoingCommands)) Consider(now_ + 5);
    if (p.state == ENET_PEER_STATE_CONNECTED && enet_list_empty(&p.sentReliableCommands))
      Consider(p.lastReceiveTime + p.pingInterval);
    for (ENetListIterator it = enet_list_begin(&p.sentReliableCommands); it != enet_list_end(&p.sentReliableCommands);
         it = enet_list_next(it)) {
      const auto* oc = reinterpret_cast<const ENetOutgoingCommand*>(it);
      Consider(oc->sentTime + oc->roundTripTimeout);
    }
    if (p.earliestTimeout != 0) Consider(p.earliestTimeout + p.timeoutMaximum);
    if (p.state == ENET_PEER_STATE_ZOMBIE || p.state == ENET_PEER_STATE_DISCONNECT_LATER) Consider(now_ + 5);
  }

  bool Found() const { return best_ >= 0; }
  int Ms() const { return best_; }

 private:
  enet_uint32 now_;
  int best_ = -1;  // none yet
};

}  // namespace

struct EnetNetwork::Impl {
  // What the thread knows of one occupied slot. ENet reuses slots (and
  // resets some without an event), so a tag belongs to the connection whose
  // connect id it holds and is void for any other.
  struct PeerTag {
    enet_uint32 connectId = 0;
    bool established = false;
    bool announced = false;     // an announcement arrived over it
    int attemptsLeft = 0;       // our own connect attempts
    uint64_t connectedSeq = 0;  // order in which connections came up
    int64_t sinceMs = 0;        // came up, or (half-open) first seen
    // With a passphrase, from the moment the connection is established
    // (the central endpoint's excepted).
    std::optional<PacketSealer> sealer;
    std::optional<PacketOpener> opener;
  };
  uint64_t nextConnectedSeq = 1;
  ENetHost* host = nullptr;
  std::map<ENetPeer*, PeerTag> tags;
  std::optional<DiscoveryGuard> guard;  // made when the thread starts
  int64_t nextSweepMs = -1;             // an announce deadline falls due (-1: none)
  // The central endpoint's address: whichever side opened the connection,
  // traffic over it is the central endpoint's.
  std::optional<std::pair<uint32_t, uint16_t>> central;
  // When discovery pings go out; set afresh each time the thread starts.
  DiscoverySchedule discovery{{}, 0};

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

  // The tag of `p`'s current connection, or none.
  PeerTag* TagOf(ENetPeer* p) {
    auto it = tags.find(p);
    if (it == tags.end()) return nullptr;
    // A slot just reset (its event being handled) has lost its connect id.
    if (p->state != ENET_PEER_STATE_DISCONNECTED && it->second.connectId != p->connectID) {
      tags.erase(it);
      return nullptr;
    }
    return &it->second;
  }

  // The tag of `p` (a fresh one when it has none), which it no longer has.
  PeerTag TakeTag(ENetPeer* p) {
    PeerTag* t = TagOf(p);
    PeerTag tag = t ? *t : PeerTag{};
    tags.erase(p);
    return tag;
  }
};

EnetNetwork::EnetNetwork(NetworkConfig config) : config_(std::move(config)), impl_(new Impl) {
  netWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (netWake_ < 0) wakeError_ = ErrnoText("eventfd", errno);
  appWake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (appWake_ < 0 && wakeError_.empty()) wakeError_ = ErrnoText("eventfd", errno);
}

EnetNetwork::~EnetNetwork() {
  Stop();
  if (netWake_ >= 0) close(netWake_);
  if (appWake_ >= 0) close(appWake_);
}

void EnetNetwork::Signal(int fd) {
  uint64_t one = 1;
  // EAGAIN: the counter is full, so the reader is woken anyway.
  if (write(fd, &one, sizeof one) < 0 && errno != EAGAIN) ReportFailure(ErrnoText("eventfd write", errno));
}

void EnetNetwork::Drain(int fd) {
  uint64_t v;
  // EAGAIN: nothing was signalled since the last drain.
  if (read(fd, &v, sizeof v) < 0 && errno != EAGAIN) ReportFailure(ErrnoText("eventfd read", errno));
}

void EnetNetwork::ReportFailure(const std::string& what) {
  AppLog().Write("网络线程错误: " + what, 1);
  {
    std::lock_guard lock(mutex_);
    ++stats_.failures;
    stats_.lastFailure = what;
  }
  if (appWake_ < 0) return;
  NetEvent e;
  e.kind = NetEvent::Kind::Failed;
  e.error = what;
  bool wasEmpty;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = events_.empty();
    events_.push_back(std::move(e));
  }
  // Not through Signal: a failing eventfd would report itself for ever.
  uint64_t one = 1;
  if (wasEmpty) (void)!write(appWake_, &one, sizeof one);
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
  if (!wakeError_.empty()) {
    error = wakeError_;
    return false;
  }
  if (!config_.passphrase.empty() && !keys_) {
    keys_ = DeriveClassKeys(config_.passphrase);
    if (!keys_) {
      error = "the classroom key cannot be derived (libsodium, memory)";
      return false;
    }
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
  if (keys_) {
    streams_->SetKey(keys_->streams);
  } else if (config_.multicast) {
    // NORM carries file data in clear, so a private classroom keeps every
    // file on its own sealed stream.
    std::string why;
    if (!streams_->EnableMulticast(config_.multicastGroup, why)) AppLog().Write("组播不可用: " + why, 2);
  }
  if (!streams_->Listen(config_.port, error)) {
    enet_host_destroy(impl_->host);
    impl_->host = nullptr;
    streams_.reset();
    return false;
  }
  std::optional<uint32_t> central = ParseIpv4(config_.centralIp);
  if (central) impl_->central = std::make_pair(*central, config_.centralPort);  // before the thread reads it
  running_ = true;
  threadEnded_ = false;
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
  if (threadEnded_ && c.kind != Command::Kind::Stop) return;  // nobody would run it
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
  bool more;
  {
    std::lock_guard lock(mutex_);
    uint64_t v;
    (void)!read(appWake_, &v, sizeof v);  // EAGAIN when nothing was signalled
    while (!events_.empty()) {
      NetEvent& e = events_.front();
      if (e.kind == NetEvent::Kind::Connected) {
        if (!out.empty()) break;
        handedSeq_ = std::max(handedSeq_, e.connection);
      }
      out.push_back(std::move(e));
      events_.pop_front();
    }
    more = !events_.empty();
  }
  if (more) Signal(appWake_);
  return out;
}

NetworkStats EnetNetwork::Stats() const {
  std::lock_guard lock(mutex_);
  NetworkStats s = stats_;
  if (streams_) {
    s.authFailed += streams_->AuthFailed();
    s.filesViaGroup = streams_->FilesViaGroup();
    s.groupFallbacks = streams_->GroupFallbacks();
  }
  return s;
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
  if (threadEnded_) return false;
  {
    std::lock_guard lock(mutex_);
    if (!connected_.count({*addr, static_cast<uint16_t>(port)})) return false;
    ++stats_.recordsOut;
  }
  Queue({Command::Kind::Send, *addr, static_cast<uint16_t>(port), std::move(bytes)});
  return true;
}

bool EnetNetwork::SendRecordUnreliable(std::span<const uint8_t> record, const std::string& ip, int port) {
  auto addr = ParseIpv4(ip);
  // The loopback and broadcasts have no unreliable mode.
  if (!addr || (ip == config_.ownIp && port == config_.port)) return SendRecord(record, ip, port, false);
  if (port <= 0 || port > 65535 || !running_ || threadEnded_) return false;
  std::vector<uint8_t> bytes(record.begin(), record.end());
  bytes.push_back(0);  // the extra byte every record travels with
  {
    std::lock_guard lock(mutex_);
    if (!connected_.count({*addr, static_cast<uint16_t>(port)})) return false;
    ++stats_.recordsOut;
  }
  Command c{Command::Kind::Send, *addr, static_cast<uint16_t>(port), std::move(bytes)};
  c.reliable = false;
  Queue(std::move(c));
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
  Command c{Command::Kind::Close, *addr, static_cast<uint16_t>(port), {}};
  {
    std::lock_guard lock(mutex_);
    c.fence = handedSeq_;
    // A connection the app has not heard of yet stays, and with it the
    // address's entry.
    auto it = connected_.find({*addr, static_cast<uint16_t>(port)});
    if (it != connected_.end() && it->second <= c.fence) connected_.erase(it);
  }
  Queue(std::move(c));
}

void EnetNetwork::DiscoverPeers() {
  if (!running_) return;
  Queue({Command::Kind::Ping, 0, 0, {}});
}

bool EnetNetwork::SendFile(const std::string& path, uint32_t size, const std::string& ip, int port) {
  return SendFileTo(path, size, ip, port, false);
}

bool EnetNetwork::SendFileToMany(const std::string& path, uint32_t size, const std::string& ip, int port) {
  return SendFileTo(path, size, ip, port, true);
}

bool EnetNetwork::SendFileTo(const std::string& path, uint32_t size, const std::string& ip, int port, bool toMany) {
  auto addr = ParseIpv4(ip);
  if (!addr || port <= 0 || port > 65535 || !running_) return false;
  {
    std::lock_guard lock(mutex_);
    if (!connected_.count({*addr, static_cast<uint16_t>(port)})) return false;
  }
  streams_->Send(path, size, ip, static_cast<uint16_t>(port), config_.port, toMany);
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
  tInterceptTarget = this;
  impl_->host->intercept = &EnetNetwork::InterceptDatagram;
  impl_->discovery = DiscoverySchedule(config_.discoveryRepeatGapsMs, config_.discoveryPeriodMs);
  std::random_device seed;
  impl_->guard.emplace(DiscoveryGuard::Key{ParseIpv4(config_.ownIp).value_or(0), config_.port},
                       config_.discoveryGuard, seed());
  for (;;) {
    bool keepGoing = RunQueuedCommands();
    ServiceHost();
    SweepPeers();
    if (!keepGoing) break;
    if (!WaitForWork()) {
      threadEnded_ = true;
      break;
    }
  }
  tInterceptTarget = nullptr;
}

bool EnetNetwork::RunQueuedCommands() {
  std::vector<Command> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(commands_);
  }
  // Every command of the batch runs, those queued after a Stop included;
  // the host is serviced and flushed once more before the thread ends.
  bool keepGoing = true;
  for (Command& c : batch)
    if (!HandleCommand(c)) keepGoing = false;
  return keepGoing;
}

void EnetNetwork::PingQuietPeersTogether() {
  ENetHost* host = impl_->host;
  const enet_uint32 now = enet_time_get();
  // The test ENet applies before it pings on its own (a ping waits for
  // nothing in flight), with the time since the last datagram from the peer.
  auto quietFor = [now](const ENetPeer& p) -> int64_t {
    if (p.state != ENET_PEER_STATE_CONNECTED || !enet_list_empty(&p.sentReliableCommands)) return -1;
    return ENET_TIME_LESS(now, p.lastReceiveTime) ? 0 : ENET_TIME_DIFFERENCE(now, p.lastReceiveTime);
  };
  bool due = false;
  for (std::size_t i = 0; i < host->peerCount && !due; ++i) {
    const ENetPeer& p = host->peers[i];
    due = quietFor(p) >= static_cast<int64_t>(p.pingInterval);
  }
  if (!due) return;
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& p = host->peers[i];
    if (quietFor(p) >= static_cast<int64_t>(p.pingInterval / 2)) enet_peer_ping(&p);
  }
}

void EnetNetwork::ServiceHost() {
  if (impl_->discovery.TakeDue(SteadyMs())) SendDiscoveryPing();
  PingQuietPeersTogether();
  ENetEvent ev;
  while (enet_host_service(impl_->host, &ev, 0) > 0) HandleEvent(ev);
  enet_host_flush(impl_->host);
}

bool EnetNetwork::WaitForWork() {
  pollfd fds[2] = {{impl_->host->socket, POLLIN, 0}, {netWake_, POLLIN, 0}};
  int r = poll(fds, 2, PollTimeoutMs());
  if (r < 0 && errno != EINTR) {
    const int err = errno;
    const bool passing = err == ENOMEM || err == EAGAIN;
    ReportFailure(ErrnoText("poll", err) + (passing ? "" : "; the network thread stops"));
    if (!passing) return false;
    // Short of memory: try again after a pause rather than spin.
    timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    return true;
  }
  if (fds[1].revents & POLLIN) Drain(netWake_);
  std::lock_guard lock(mutex_);
  ++stats_.wakeups;
  return true;
}

int EnetNetwork::PollTimeoutMs() {
  enet_uint32 now = enet_time_get();
  EarliestDue earliest(now);
  ENetHost* host = impl_->host;
  for (std::size_t i = 0; i < host->peerCount; ++i)
    if (IsLive(host->peers[i])) earliest.ConsiderPeer(host->peers[i]);
  const int64_t steadyNow = SteadyMs();
  if (auto ping = impl_->discovery.MsUntilDue(steadyNow)) earliest.Consider(now + static_cast<enet_uint32>(*ping));
  if (impl_->nextSweepMs >= 0)
    earliest.Consider(now + static_cast<enet_uint32>(std::max<int64_t>(0, impl_->nextSweepMs - steadyNow)));
  if (!earliest.Found()) return -1;
  return std::min(earliest.Ms() + 1, kMaxSleepMs);
}

bool EnetNetwork::HandleCommand(const Command& c) {
  switch (c.kind) {
    case Command::Kind::Send:
      // Unreliable records are sequenced: a late one is dropped, never
      // delivered after a newer record of the channel.
      SendToPeer(c.host, c.port, kRecordChannel, c.data, c.reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
      break;
    case Command::Kind::Broadcast:
      BroadcastRecord(c.data);
      break;
    case Command::Kind::Connect:
      if (!impl_->FindPeer(c.host, c.port, false)) StartConnectAttempt(c.host, c.port, config_.connectAttempts);
      break;
    case Command::Kind::Close:
      DropConnections(c.host, c.port, c.fence);
      break;
    case Command::Kind::Ping:
      SendDiscoveryPing();
      impl_->discovery.Requested(SteadyMs());
      break;
    case Command::Kind::Datagram:
      SendUdp(impl_->host, c.host, c.port, c.data.data(), c.data.size());
      break;
    case Command::Kind::Voice:
      SendToPeer(c.host, c.port, kVoiceChannel, c.data,
                 c.reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
      break;
    case Command::Kind::Stop:
      return false;
  }
  return true;
}

void EnetNetwork::SendToPeer(uint32_t addr, uint16_t port, uint8_t channel, const std::vector<uint8_t>& data,
                             uint32_t flags) {
  ENetPeer* p = impl_->FindPeer(addr, port, true);
  if (!p) return;
  ENetPacket* pk = nullptr;
  Impl::PeerTag* tag = impl_->TagOf(p);
  if (tag && tag->sealer) {
    std::vector<uint8_t> sealed = tag->sealer->Seal(channel, data.data(), data.size());
    pk = enet_packet_create(sealed.data(), sealed.size(), flags);
  } else if (keys_ && !impl_->IsCentral(addr, port)) {
    return;  // never in clear to a peer of the class
  } else {
    pk = enet_packet_create(data.data(), data.size(), flags);
  }
  if (enet_peer_send(p, channel, pk) != 0) enet_packet_destroy(pk);
}

void EnetNetwork::BroadcastRecord(const std::vector<uint8_t>& data) {
  if (!keys_) {
    ENetPacket* pk = enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE);
    enet_host_broadcast(impl_->host, kRecordChannel, pk);  // destroys it when nobody is connected
    return;
  }
  // Each connection seals under its own nonces: one packet per peer.
  ENetHost* host = impl_->host;
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& p = host->peers[i];
    if (p.state != ENET_PEER_STATE_CONNECTED) continue;
    Impl::PeerTag* tag = impl_->TagOf(&p);
    if (!tag || !tag->sealer) continue;
    std::vector<uint8_t> sealed = tag->sealer->Seal(kRecordChannel, data.data(), data.size());
    ENetPacket* pk = enet_packet_create(sealed.data(), sealed.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(&p, kRecordChannel, pk) != 0) enet_packet_destroy(pk);
  }
}

void EnetNetwork::CountAuthFailed() {
  std::lock_guard lock(mutex_);
  ++stats_.authFailed;
}

void EnetNetwork::SendDiscovery(uint32_t addr, uint16_t port, const uint8_t* data, std::size_t len) {
  if (!keys_) {
    SendUdp(impl_->host, addr, port, data, len);
    return;
  }
  std::vector<uint8_t> sealed = SealDatagram(keys_->discovery, data, len);
  SendUdp(impl_->host, addr, port, sealed.data(), sealed.size());
}

void EnetNetwork::SendDiscoveryPing() {
  auto ping = MakeDiscoveryDatagram(DiscoveryKind::Ping, impl_->guard->BroadcastToken(SteadyMs()));
  SendDiscovery(ParseIpv4(config_.discoveryIp).value_or(INADDR_BROADCAST), config_.discoveryPort, ping.data(),
                ping.size());
}

void EnetNetwork::StartConnectAttempt(uint32_t addr, uint16_t port, int attemptsLeft) {
  ENetAddress a{};
  a.host = addr;
  a.port = port;
  ENetPeer* p = enet_host_connect(impl_->host, &a, kChannels, 0);
  if (!p) {
    std::lock_guard lock(mutex_);
    pending_.erase({addr, port});
    return;
  }
  // One attempt lives for one interval; ENet then reports it failed and
  // the next attempt starts.
  enet_peer_timeout(p, 0, config_.attemptIntervalMs, config_.attemptIntervalMs);
  Impl::PeerTag tag;
  tag.connectId = p->connectID;
  tag.attemptsLeft = attemptsLeft;
  tag.sinceMs = SteadyMs();
  impl_->tags[p] = tag;
}

void EnetNetwork::DropConnections(uint32_t addr, uint16_t port, uint64_t fence) {
  ENetHost* host = impl_->host;
  bool dropped = false;
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& p = host->peers[i];
    if (!IsLive(p) || p.address.host != addr || p.address.port != port) continue;
    // Only what the app has heard of: its own attempts and the connections
    // it was told came up. A connect of the other side's own, half-open or
    // established after the fence, is a copy that came back.
    const Impl::PeerTag* tag = impl_->TagOf(&p);
    if (!tag || (tag->established ? tag->connectedSeq > fence : tag->attemptsLeft == 0)) continue;
    impl_->tags.erase(&p);
    enet_host_flush(host);  // what was queued for it (a logout) still goes out
    enet_peer_reset(&p);    // no notification to the other side
    dropped = true;
  }
  {
    std::lock_guard lock(mutex_);
    pending_.erase({addr, port});
  }
  if (dropped) ForgetEstablished(addr, port);
}

void EnetNetwork::ForgetEstablished(uint32_t addr, uint16_t port) {
  ENetPeer* newest = impl_->FindPeer(addr, port, true);
  const Impl::PeerTag* tag = newest ? impl_->TagOf(newest) : nullptr;
  std::lock_guard lock(mutex_);
  if (tag) {
    connected_[{addr, port}] = tag->connectedSeq;
    return;
  }
  connected_.erase({addr, port});
  if (impl_->IsCentral(addr, port)) centralUp_ = false;
}

std::vector<PeerView> EnetNetwork::PeerViews() {
  std::vector<PeerView> views;
  ENetHost* host = impl_->host;
  const int64_t now = SteadyMs();
  for (std::size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& p = host->peers[i];
    if (!IsLive(p)) {
      impl_->tags.erase(&p);
      continue;
    }
    Impl::PeerTag* tag = impl_->TagOf(&p);
    if (!tag && IsHalfOpen(p)) {
      // Somebody else's connect, seen for the first time: its handshake
      // reply goes out once and is never resent, so a connect from a
      // forged address makes us send one datagram, no more.
      enet_peer_timeout(&p, 1, 1, 1);
      Impl::PeerTag fresh;
      fresh.connectId = p.connectID;
      fresh.sinceMs = now;
      tag = &(impl_->tags[&p] = fresh);
    }
    PeerView v;
    v.slot = i;
    v.addr = p.address.host;
    v.port = p.address.port;
    v.exempt = impl_->IsCentral(v.addr, v.port);
    if (tag && tag->established) {
      v.state = PeerView::State::Established;
      v.announced = tag->announced;
    } else if (tag && tag->attemptsLeft > 0) {
      v.state = PeerView::State::Attempt;
    } else {
      v.state = IsHalfOpen(p) ? PeerView::State::HalfOpen : PeerView::State::Attempt;
    }
    v.sinceMs = tag ? tag->sinceMs : now;
    views.push_back(v);
  }
  return views;
}

void EnetNetwork::SweepPeers() {
  std::vector<PeerView> views = PeerViews();
  const int64_t now = SteadyMs();
  std::vector<std::size_t> drop = PeersToDrop(views, config_.peerTable, now);
  for (std::size_t slot : drop) DropPeer(&impl_->host->peers[slot]);
  if (!drop.empty()) views = PeerViews();
  const auto established = static_cast<uint64_t>(std::count_if(
      views.begin(), views.end(), [](const PeerView& v) { return v.state == PeerView::State::Established; }));
  {
    std::lock_guard lock(mutex_);
    stats_.connectionsDropped += drop.size();
    stats_.established = established;
  }
  impl_->nextSweepMs = NextAnnounceDeadline(views, config_.peerTable);
}

void EnetNetwork::DropPeer(ENetPeer* p) {
  const std::pair<uint32_t, uint16_t> key{p->address.host, p->address.port};
  const Impl::PeerTag was = impl_->TakeTag(p);
  if (p->state == ENET_PEER_STATE_CONNECTED) {
    enet_peer_disconnect_now(p, 0);  // one datagram: a real copy there learns at once
  } else {
    enet_peer_reset(p);  // half-open: the address may be forged, send it nothing
  }
  if (was.established) ForgetEstablished(key.first, key.second);
}

int EnetNetwork::InterceptDatagram(ENetHost* h, ENetEvent*) {
  EnetNetwork* self = tInterceptTarget;
  if (!self) return 0;
  const bool clear = HasDiscoveryMagic(h->receivedData, h->receivedDataLength);
  const bool sealed = HasSealedDiscoveryMagic(h->receivedData, h->receivedDataLength);
  if (!clear && !sealed) return 0;
  // Discovery of another kind than ours (sealed without a passphrase,
  // clear with one, or under another key) is another classroom's: dropped
  // unanswered, counted.
  if (self->keys_ ? !sealed : !clear) {
    self->CountAuthFailed();
    return 1;
  }
  if (!self->keys_) {
    self->HandleDiscoveryDatagram(h->receivedData, h->receivedDataLength, h->receivedAddress);
    return 1;  // never reaches ENet's parser
  }
  auto opened = OpenDatagram(self->keys_->discovery, h->receivedData, h->receivedDataLength);
  if (!opened) {
    self->CountAuthFailed();
    return 1;
  }
  self->HandleDiscoveryDatagram(opened->data(), opened->size(), h->receivedAddress);
  return 1;
}

void EnetNetwork::HandleDiscoveryDatagram(const uint8_t* data, std::size_t len, const ENetAddress& from) {
  std::optional<DiscoveryKind> kind = ParseDiscoveryDatagram(data, len);
  const int64_t now = SteadyMs();
  if (!kind) {
    std::lock_guard lock(mutex_);
    ++stats_.datagramsDropped;
    return;
  }
  const uint16_t token = DiscoveryToken(data);
  if (*kind == DiscoveryKind::Ping) {
    if (!impl_->guard->MayAnswerPing(from.host, now)) {
      std::lock_guard lock(mutex_);
      ++stats_.pingsUnanswered;
      return;
    }
    auto pong = MakeDiscoveryDatagram(DiscoveryKind::Pong, token);  // same size as the ping
    SendDiscovery(from.host, from.port, pong.data(), pong.size());
    return;
  }
  const bool known = impl_->FindPeer(from.host, from.port, false) != nullptr;
  DiscoveryGuard::PongVerdict v = impl_->guard->OnPong({from.host, from.port}, token, known, now);
  switch (v.action) {
    case DiscoveryGuard::PongVerdict::Action::Drop: {
      std::lock_guard lock(mutex_);
      ++stats_.pongsIgnored;
      return;
    }
    case DiscoveryGuard::PongVerdict::Action::Verify: {
      auto ping = MakeDiscoveryDatagram(DiscoveryKind::Ping, v.token);  // same size as the pong
      SendDiscovery(from.host, from.port, ping.data(), ping.size());
      std::lock_guard lock(mutex_);
      ++stats_.verifyPings;
      return;
    }
    case DiscoveryGuard::PongVerdict::Action::Connect: {
      NetEvent e;
      e.kind = NetEvent::Kind::Pong;
      e.ip = FormatIpv4(from.host);
      e.port = from.port;
      PushEvent(std::move(e));
      return;
    }
  }
}

void EnetNetwork::HandleEvent(const ENetEvent& ev) {
  switch (ev.type) {
    case ENET_EVENT_TYPE_CONNECT:
      OnPeerConnected(ev.peer);
      break;
    case ENET_EVENT_TYPE_DISCONNECT:
      OnPeerDisconnected(ev.peer);
      break;
    case ENET_EVENT_TYPE_RECEIVE:
      OnPacketReceived(ev.peer, ev.channelID, ev.packet);
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

void EnetNetwork::OnPeerConnected(ENetPeer* p) {
  const std::pair<uint32_t, uint16_t> key{p->address.host, p->address.port};
  const bool central = impl_->IsCentral(key.first, key.second);
  const int64_t now = SteadyMs();
  std::vector<PeerView> views = PeerViews();
  PeerView fresh{static_cast<std::size_t>(p - impl_->host->peers), key.first, key.second,
                 PeerView::State::Established, false, central, now};
  if (!AdmitConnection(views, fresh, config_.peerTable)) {
    impl_->tags.erase(p);
    enet_peer_disconnect_now(p, 0);
    std::lock_guard lock(mutex_);
    pending_.erase(key);
    ++stats_.connectionsRefused;
    return;
  }
  Impl::PeerTag* existing = impl_->TagOf(p);
  Impl::PeerTag& tag = existing ? *existing : impl_->tags[p];
  tag.connectId = p->connectID;
  tag.established = true;
  tag.connectedSeq = impl_->nextConnectedSeq++;
  tag.sinceMs = now;
  if (keys_ && !central) {
    tag.sealer.emplace(keys_->packets, p->connectID);
    tag.opener.emplace(keys_->packets, p->connectID, tag.sealer->Id());
  }
  enet_peer_timeout(p, ENET_PEER_TIMEOUT_LIMIT, config_.connectionTimeoutMs, config_.connectionTimeoutMs);
  enet_peer_ping_interval(p, config_.pingIntervalMs);
  {
    std::lock_guard lock(mutex_);
    pending_.erase(key);
    connected_[key] = tag.connectedSeq;
    if (central) centralUp_ = true;
  }
  NetEvent e{NetEvent::Kind::Connected, FormatIpv4(key.first), key.second, central, {}};
  e.connection = tag.connectedSeq;
  PushEvent(std::move(e));
}

void EnetNetwork::OnPeerDisconnected(ENetPeer* p) {
  const std::pair<uint32_t, uint16_t> key{p->address.host, p->address.port};
  const bool central = impl_->IsCentral(key.first, key.second);
  const Impl::PeerTag was = impl_->TakeTag(p);
  if (!was.established && was.attemptsLeft > 1) {
    StartConnectAttempt(key.first, key.second, was.attemptsLeft - 1);
    return;
  }
  // A copy that was killed and restarted at once connects anew while its
  // old connection still waits for its time-out: losing the old one loses
  // nothing.
  if (was.established && impl_->FindPeer(key.first, key.second, true)) {
    ForgetEstablished(key.first, key.second);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    pending_.erase(key);
    connected_.erase(key);
    if (central) centralUp_ = false;
  }
  if (!was.established) return;
  NetEvent e{NetEvent::Kind::Lost, FormatIpv4(key.first), key.second, central, {}};
  e.connection = was.connectedSeq;
  PushEvent(std::move(e));
}

void EnetNetwork::OnPacketReceived(ENetPeer* p, uint8_t channel, ENetPacket* packet) {
  const std::string ip = FormatIpv4(p->address.host);
  const uint16_t port = p->address.port;
  if (keys_ && !impl_->IsCentral(p->address.host, port) && channel != 1 /* never read */) {
    Impl::PeerTag* tag = impl_->TagOf(p);
    std::vector<uint8_t> clear;
    if (!tag || !tag->opener || tag->opener->Open(channel, packet->data, packet->dataLength, clear) != OpenResult::Ok) {
      enet_packet_destroy(packet);
      CountAuthFailed();
      return;
    }
    DeliverPacket(p, ip, port, channel, clear.data(), clear.size());
    enet_packet_destroy(packet);
    return;
  }
  DeliverPacket(p, ip, port, channel, packet->data, packet->dataLength);
  enet_packet_destroy(packet);
}

void EnetNetwork::DeliverPacket(ENetPeer* p, const std::string& ip, uint16_t port, uint8_t channel,
                                const uint8_t* data, std::size_t len) {
  // Channel 1 is not read: file data travels only on TCP streams
  // (transport/file_stream.h), so none can bypass a stream's checks.
  if (channel == kVoiceChannel && voiceReceiver_ && len > 0) {
    voiceReceiver_(ip, port, data, len);
  } else if (channel == kRecordChannel && len > 0) {
    if (Impl::PeerTag* tag = impl_->TagOf(p); tag && !tag->announced && IsAnnouncement(data, len))
      tag->announced = true;
    NetEvent e{NetEvent::Kind::Record, ip, port, impl_->IsCentral(p->address.host, port), {}};
    e.data.assign(data, data + len);
    PushEvent(std::move(e));
  }
}

}  // namespace quorlux
