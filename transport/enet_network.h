#pragma once
// The peer network layer on ENet. One network thread owns the ENet host
// (UDP port 55666, 255 peers, 3 channels) and nothing else: it sends what the
// app thread queues, answers discovery pings, and hands every connection
// event, pong and record to the app thread through a queue whose wake-up fd
// (WakeFd) becomes readable while events wait. Nothing polls: the thread
// sleeps in poll() on the socket and its own wake-up until a packet, a queued
// command or ENet's next timer (resend, keep-alive ping) is due.
//
// Channel 0 carries application records, reliable and ordered, each packet
// being the record plus one extra byte that receivers ignore. Channel 1 is
// not used: nothing is sent on it and whatever arrives there is dropped
// unread. File data never travels on ENet: it goes over TCP streams of the
// same port number (transport/file_stream.h), which reach the link's speed.
// Channel 2 carries voice (wire/voice_packet.h): frames unsequenced,
// channel opening and closing reliable. Voice packets skip the app thread:
// the network thread hands them straight to the voice receiver, which
// checks them against its own channels.

#include "base/ipv4.h"
#include "transport/class_key.h"
#include "transport/multicast_sender.h"
#include "transport/discovery_guard.h"
#include "transport/file_stream.h"
#include "transport/net_event.h"
#include "transport/peer_link.h"
#include "transport/peer_table_policy.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// ENet's types, named for the network thread's steps below without pulling
// ENet's header into every file that includes this one.
typedef struct _ENetAddress ENetAddress;
typedef struct _ENetEvent ENetEvent;
typedef struct _ENetHost ENetHost;
typedef struct _ENetPacket ENetPacket;
typedef struct _ENetPeer ENetPeer;

namespace quorlux {

struct NetworkConfig {
  uint16_t port = kPeerPort;                   // local port, also the port pinged
  std::string ownIp;                           // the local machine's first IPv4 address
  std::string discoveryIp = "255.255.255.255";
  uint16_t discoveryPort = kPeerPort;
  std::string centralIp;                       // empty: no central endpoint
  uint16_t centralPort = kCentralPort;
  // Pings repeat after these gaps following each DiscoverPeers, then every
  // discoveryPeriodMs (0: never again); see transport/discovery_schedule.h.
  std::vector<int> discoveryRepeatGapsMs{1000, 2000, 4000, 8000};
  int discoveryPeriodMs = 30000;
  int connectAttempts = 7;
  int attemptIntervalMs = 500;
  // An established connection whose keep-alive goes unanswered this long is
  // reported lost. ENet's own default is up to 30 s; a classroom wants to see
  // a vanished machine go within seconds.
  int connectionTimeoutMs = 5000;
  // A connection quiet this long is pinged. Pings go out together: when one
  // falls due, every connection quiet for half as long is pinged with it,
  // so an idle copy with many peers wakes a few times per interval, not
  // once per peer. A vanished machine is seen gone within about this plus
  // connectionTimeoutMs.
  int pingIntervalMs = 3000;
  // Who may hold a slot of the peer table (transport/peer_table_policy.h)
  // and what discovery datagrams may cause (transport/discovery_guard.h).
  PeerTableLimits peerTable;
  DiscoveryGuardLimits discoveryGuard;
  // The classroom passphrase (UTF-8). Empty: the clear wire. Otherwise
  // discovery datagrams, every packet to and from peers and every file
  // stream are sealed under keys derived from it (transport/class_key.h,
  // transport/packet_seal.h, transport/stream_seal.h); what does not open
  // is dropped and counted in authFailed. The central endpoint, which
  // holds no passphrase, keeps the clear wire.
  std::string passphrase;
  // A file sent to several peers at once travels by NORM multicast to
  // this group (docs/file-transfer.md); off: every peer gets his own copy.
  bool multicast = true;
  MulticastGroup multicastGroup;
};

// Counters for benchmarks and diagnostics.
struct NetworkStats {
  uint64_t wakeups = 0;          // returns from the network thread's poll()
  uint64_t recordsIn = 0;
  uint64_t recordsOut = 0;
  uint64_t datagramsDropped = 0; // malformed discovery datagrams
  uint64_t pongsIgnored = 0;      // pongs that answer no ping of ours, or are not needed
  uint64_t pingsUnanswered = 0;   // pings beyond the answer rate
  uint64_t verifyPings = 0;       // unicast pings to the senders of pongs
  uint64_t connectionsRefused = 0;  // came up from one port too many of an address
  uint64_t connectionsDropped = 0;  // never announced, or made room for others
  uint64_t established = 0;       // connections up now (as of the last sweep)
  uint64_t authFailed = 0;        // datagrams, packets and streams that did not open under the class key
  uint64_t failures = 0;          // network thread errors (poll, eventfd)
  std::string lastFailure;        // the latest of them, as logged
  uint64_t filesViaGroup = 0;     // files received by multicast
  uint64_t groupFallbacks = 0;    // receptions by multicast that fell back to their stream
};

class EnetNetwork final : public PeerLink {
 public:
  explicit EnetNetwork(NetworkConfig config);
  ~EnetNetwork() override;  // stops the thread (without a logout) if still running
  EnetNetwork(const EnetNetwork&) = delete;
  EnetNetwork& operator=(const EnetNetwork&) = delete;

  // Creates the host and starts the network thread, then connects to the
  // central endpoint if one is configured. False (with `error` set) when the
  // port cannot be bound.
  bool Start(std::string& error);

  // PeerLink; callable from any thread.
  bool SendRecord(std::span<const uint8_t> record, const std::string& ip, int port,
                  bool toAll) override;
  bool SendRecordUnreliable(std::span<const uint8_t> record, const std::string& ip, int port) override;
  bool ConnectPeer(const std::string& ip, int port) override;
  void ClosePeer(const std::string& ip, int port) override;
  void DiscoverPeers() override;
  bool SendFile(const std::string& path, uint32_t size, const std::string& ip, int port) override;
  bool SendFileToMany(const std::string& path, uint32_t size, const std::string& ip, int port) override;
  void StopFileSend(const std::string& ip, int port) override;
  void PrepareFileSend(const std::string& path) override;
  bool SendVoice(const std::string& ip, int port, std::vector<uint8_t> packet, bool reliable) override;

  // Receives every packet on the voice channel, on the network thread. Set
  // before Start.
  using VoiceReceiver = std::function<void(const std::string& ip, uint16_t port, const uint8_t* data,
                                           std::size_t len)>;
  void SetVoiceReceiver(VoiceReceiver r) { voiceReceiver_ = std::move(r); }
  void ExpectFile(const std::string& ip, int port, uint32_t size, const std::string& partPath,
                  uint32_t resumeOffset) override;
  void ForgetFile(const std::string& ip, int port) override;

  // Testing aid: file streams sent from now on flip the byte at `offset`
  // on the wire (negative: off), as a damaged link would.
  void SetFlipByteForTests(int64_t offset) {
    if (streams_) streams_->SetFlipByteForTests(offset);
  }

  // Testing aid: one raw UDP datagram from the peer socket (never a record).
  void SendDatagram(const std::string& ip, int port, std::vector<uint8_t> bytes);

  // True while a connection to the central endpoint is established.
  bool CentralConnected() const;
  void CloseCentral();

  // Sends what is queued, then ends the network thread and destroys the host.
  void Stop();
  // The running flag: set by Start, cleared by Stop.
  bool Running() const { return running_; }

  // Readable while events wait. TakeEvents hands them out in order, each
  // Connected event at the head of a batch of its own: the app thread
  // handles a whole batch before it takes the next, so a ClosePeer made
  // while handling one batch knows exactly which connections the app has
  // heard of, and leaves alone one that came up after (a copy that
  // reconnected from the same address and port at once).
  int WakeFd() const { return appWake_; }
  std::deque<NetEvent> TakeEvents();

  NetworkStats Stats() const;
  const NetworkConfig& Config() const { return config_; }

 private:
  struct Command {
    enum class Kind { Send, Broadcast, Connect, Close, Ping, Datagram, Voice, Stop } kind;
    uint32_t host = 0;  // network byte order
    uint16_t port = 0;
    std::vector<uint8_t> data;
    bool reliable = true;   // Voice, Send
    uint64_t fence = 0;     // Close: the newest connection the app had heard of
  };
  struct Impl;

  void Queue(Command c);
  void PushEvent(NetEvent e);
  // Counts and logs an error of the network thread, and tells the app.
  void ReportFailure(const std::string& what);
  void Signal(int fd);
  void Drain(int fd);

  // The network thread's body and its steps, down to the data members: they
  // run on that thread only, the one thread that touches the ENet host while
  // it runs. Addresses are in network byte order, ports in host order.
  void Run();
  // Runs every command queued so far; false when a Stop was among them.
  bool RunQueuedCommands();
  // Sends a discovery ping when one is due, handles every ENet event that
  // waits and flushes what is queued for the peers.
  void ServiceHost();
  // Pings every quiet connection at once when one of them falls due.
  void PingQuietPeersTogether();
  // Sleeps until a datagram arrives, a command is queued or ENet has work of
  // its own; false when poll fails for good (reported).
  bool WaitForWork();
  // Applies the peer table's rules (transport/peer_table_policy.h): tags
  // half-open connections, drops what must go.
  void SweepPeers();
  std::vector<PeerView> PeerViews();
  // Drops one connection the rules refuse, without telling the app of a
  // loss (it never saw the connection's user).
  void DropPeer(ENetPeer* p);
  // The app's view after the established connection to addr:port with
  // sequence `seq` went away: the newest remaining one, or none.
  void ForgetEstablished(uint32_t addr, uint16_t port);
  // How long WaitForWork may sleep, in milliseconds: until ENet's next
  // keep-alive ping, resend or time-out check or the next discovery ping
  // (at most a second); -1, until woken, when none is due.
  int PollTimeoutMs();
  // False for Stop.
  bool HandleCommand(const Command& c);
  // Sends over the newest established connection to addr:port, if any.
  void SendToPeer(uint32_t addr, uint16_t port, uint8_t channel, const std::vector<uint8_t>& data,
                  uint32_t flags);
  void SendDiscoveryPing();
  // A clear discovery datagram to addr:port, sealed when a passphrase is set.
  void SendDiscovery(uint32_t addr, uint16_t port, const uint8_t* data, std::size_t len);
  // Sends `data` to every established connection but the central one.
  void BroadcastRecord(const std::vector<uint8_t>& data);
  void CountAuthFailed();
  // One connection attempt; each attempt that fails starts the next until
  // `attemptsLeft` is used up.
  void StartConnectAttempt(uint32_t addr, uint16_t port, int attemptsLeft);
  // Drops every connection to addr:port the app had heard of (those up to
  // `fence`, and attempts) at once, without telling the other side, after
  // sending what was queued for it.
  void DropConnections(uint32_t addr, uint16_t port, uint64_t fence);
  // ENet's intercept callback: takes our discovery datagrams out before
  // ENet parses anything (1), leaves everything else to ENet (0).
  static int InterceptDatagram(ENetHost* host, ENetEvent* event);
  // A datagram with the discovery magic: a ping is answered, a pong goes
  // to the app thread, anything malformed is counted and dropped.
  void HandleDiscoveryDatagram(const uint8_t* data, std::size_t len, const ENetAddress& from);
  void HandleEvent(const ENetEvent& ev);
  void OnPeerConnected(ENetPeer* p);
  // A failed attempt starts the next one; a lost connection is reported
  // unless a newer one to the same address replaced it.
  void OnPeerDisconnected(ENetPeer* p);
  // Opens a sealed packet (dropping and counting one that does not open),
  // then delivers it.
  void OnPacketReceived(ENetPeer* p, uint8_t channel, ENetPacket* packet);
  void DeliverPacket(ENetPeer* p, const std::string& ip, uint16_t port, uint8_t channel, const uint8_t* data,
                     std::size_t len);

  NetworkConfig config_;
  std::optional<ClassKeys> keys_;  // set by Start when a passphrase is given
  std::unique_ptr<Impl> impl_;
  bool SendFileTo(const std::string& path, uint32_t size, const std::string& ip, int port, bool toMany);
  std::unique_ptr<FileStreams> streams_;  // file data over TCP, on threads of their own
  std::thread thread_;
  int netWake_ = -1;  // eventfd: wakes the network thread
  int appWake_ = -1;  // eventfd: wakes the app thread
  std::string wakeError_;  // why an eventfd could not be made

  mutable std::mutex mutex_;  // guards everything below
  std::vector<Command> commands_;
  std::deque<NetEvent> events_;
  // Established, central included: the sequence number of the newest
  // connection to each address and port.
  std::map<std::pair<uint32_t, uint16_t>, uint64_t> connected_;
  std::set<std::pair<uint32_t, uint16_t>> pending_;    // connect attempts in progress
  uint64_t handedSeq_ = 0;  // the newest Connected event TakeEvents handed out
  bool centralUp_ = false;
  NetworkStats stats_;
  std::atomic<bool> running_{false};
  std::atomic<bool> threadEnded_{false};  // the network thread gave up (reported)
  VoiceReceiver voiceReceiver_;
};

}  // namespace quorlux
