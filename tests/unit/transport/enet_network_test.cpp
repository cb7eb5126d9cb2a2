// Two network layers talking over the loopback interface only.

#include "transport/enet_network.h"
#include "wire/discovery_datagram.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

using namespace quorlux;

namespace {

// Waits on the wake-up fd (as an app loop would) for an event of `kind`.
std::optional<NetEvent> Next(EnetNetwork& n, NetEvent::Kind kind, std::deque<NetEvent>& kept,
                             int timeoutMs = 5000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
      if (it->kind == kind) {
        NetEvent e = *it;
        kept.erase(it);
        return e;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{n.WakeFd(), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0)
      for (NetEvent& e : n.TakeEvents()) kept.push_back(std::move(e));
  }
}

NetworkConfig LoopbackConfig(uint16_t port, uint16_t pingPort) {
  NetworkConfig c;
  c.port = port;
  c.ownIp = "127.0.0.1";
  c.discoveryIp = "127.0.0.1";
  c.discoveryPort = pingPort;
  c.connectionTimeoutMs = 1000;
  return c;
}

// A plain ENet client on the loopback, bound to its own port: what another
// program (or a copy of ours, seen from the wire) does with a connection.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = port;
    host_ = enet_host_create(&a, 4, 3, 0, 0);
  }
  ~RawClient() {
    if (host_) enet_host_destroy(host_);
  }
  bool Ok() const { return host_ != nullptr; }

  void Connect(uint16_t to) {
    ENetAddress a{};
    enet_address_set_host(&a, "127.0.0.1");
    a.port = to;
    peer_ = enet_host_connect(host_, &a, 3, 0);
  }
  // Services the host until `done` holds; false after 5 s.
  bool Until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ENetEvent ev;
      while (enet_host_service(host_, &ev, 10) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) ++connects;
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT) ++disconnects;
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          if (ev.channelID == 0) records.emplace_back(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          enet_packet_destroy(ev.packet);
        }
      }
    }
    return true;
  }
  void Announce(uint32_t id) {
    auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, id);
    r.user.userId = id;
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
    bytes.push_back(0);
    enet_peer_send(peer_, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host_);
  }
  void Disconnect() { enet_peer_disconnect(peer_, 0); }

  int connects = 0;
  int disconnects = 0;
  std::vector<std::vector<uint8_t>> records;

 private:
  ENetHost* host_ = nullptr;
  ENetPeer* peer_ = nullptr;
};

uint16_t BasePort() { return static_cast<uint16_t>(20000 + getpid() % 5000 * 2); }

}  // namespace

TEST(EnetNetwork, PingConnectSendLoopbackAndClose) {
  uint16_t pa = static_cast<uint16_t>(30000 + getpid() % 15000 * 2), pb = pa + 1;
  EnetNetwork a(LoopbackConfig(pa, pb)), b(LoopbackConfig(pb, pa));
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  ASSERT_TRUE(b.Start(error)) << error;
  std::deque<NetEvent> ea, eb;

  a.DiscoverPeers();
  auto pong = Next(a, NetEvent::Kind::Pong, ea);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->ip, "127.0.0.1");
  EXPECT_EQ(pong->port, pb);

  auto rec = MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 42);
  EXPECT_FALSE(SendTo(a, rec, "127.0.0.1", pb)) << "not connected yet";
  ASSERT_TRUE(a.ConnectPeer("127.0.0.1", pb));
  EXPECT_TRUE(a.ConnectPeer("127.0.0.1", pb)) << "an attempt in progress counts";
  ASSERT_TRUE(Next(a, NetEvent::Kind::Connected, ea));
  auto in = Next(b, NetEvent::Kind::Connected, eb);
  ASSERT_TRUE(in);
  EXPECT_EQ(in->port, pa);

  ASSERT_TRUE(SendTo(a, rec, "127.0.0.1", pb));
  auto got = Next(b, NetEvent::Kind::Record, eb);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->data.size(), 33u) << "the record and one extra byte";
  EXPECT_EQ(HeaderSender(ReadHeader(got->data.data())), 42u);

  // Sent to the own address and port: straight back, without the network.
  ASSERT_TRUE(SendTo(b, rec, "127.0.0.1", pb));
  auto self = Next(b, NetEvent::Kind::Record, eb);
  ASSERT_TRUE(self);
  EXPECT_EQ(self->port, pb);

  ASSERT_TRUE(SendToAll(b, rec));
  EXPECT_TRUE(Next(a, NetEvent::Kind::Record, ea));

  // Closing tells nobody: A's side times out and reports the loss.
  b.ClosePeer("127.0.0.1", pa);
  EXPECT_FALSE(SendTo(b, rec, "127.0.0.1", pa));
  auto lost = Next(a, NetEvent::Kind::Lost, ea, 8000);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->port, pb);
  a.Stop();
  b.Stop();
}

TEST(EnetNetwork, ConnectAttemptsRunOutSilently) {
  uint16_t pa = static_cast<uint16_t>(30001 + getpid() % 15000 * 2);
  NetworkConfig c = LoopbackConfig(pa, pa);
  c.connectAttempts = 3;
  c.attemptIntervalMs = 100;
  EnetNetwork a(c);
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  std::deque<NetEvent> ea;
  // Nobody listens on port 9 of the loopback.
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(a.ConnectPeer("127.0.0.1", 9));
  EXPECT_FALSE(a.ConnectPeer("not an address", 9));
  EXPECT_FALSE(Next(a, NetEvent::Kind::Connected, ea, 600));
  EXPECT_TRUE(ea.empty()) << "a failed attempt reports nothing";
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  a.Stop();
}

TEST(EnetNetwork, PongsThatAnswerNoPingOfOursLeadNowhere) {
  uint16_t pa = static_cast<uint16_t>(BasePort() + 11000), pb = pa + 1;
  EnetNetwork a(LoopbackConfig(pa, pb)), b(LoopbackConfig(pb, pa));
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  ASSERT_TRUE(b.Start(error)) << error;
  std::deque<NetEvent> ea;
  // From B's socket: a pong of a copy without tokens, one with a token A
  // never sent, and a well-formed ping-less flood.
  auto toBytes = [](const std::array<uint8_t, kDiscoveryDatagramSize>& d) { return std::vector<uint8_t>(d.begin(), d.end()); };
  b.SendDatagram("127.0.0.1", pa, toBytes(MakeDiscoveryDatagram(DiscoveryKind::Pong, 0)));
  for (uint16_t t = 1; t <= 50; ++t) b.SendDatagram("127.0.0.1", pa, toBytes(MakeDiscoveryDatagram(DiscoveryKind::Pong, t)));
  // Then A pings: its answer comes after the forged ones.
  a.DiscoverPeers();
  auto pong = Next(a, NetEvent::Kind::Pong, ea);
  ASSERT_TRUE(pong);
  EXPECT_EQ(pong->port, pb);
  NetworkStats s = a.Stats();
  EXPECT_GE(s.pongsIgnored, 50u) << "no connect for pongs without our token";
  EXPECT_EQ(s.verifyPings, 1u) << "one unicast ping, to B, before the connect";
  for (const NetEvent& e : ea) EXPECT_NE(e.kind, NetEvent::Kind::Pong);
  a.Stop();
  b.Stop();
}

TEST(EnetNetwork, AConnectionThatNeverAnnouncesIsDroppedAtTheDeadline) {
  uint16_t pa = static_cast<uint16_t>(BasePort() + 12000);
  NetworkConfig c = LoopbackConfig(pa, pa);
  c.peerTable.announceDeadlineMs = 400;
  c.peerTable.portsPerAddress = 3;  // the loopback stands for three machines here
  EnetNetwork a(c);
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  std::deque<NetEvent> ea;
  RawClient talker(pa + 1), silent(pa + 2);
  ASSERT_TRUE(talker.Ok() && silent.Ok());
  talker.Connect(pa);
  ASSERT_TRUE(talker.Until([&] { return talker.connects == 1; }));
  talker.Announce(77);
  ASSERT_TRUE(Next(a, NetEvent::Kind::Record, ea));
  silent.Connect(pa);
  ASSERT_TRUE(silent.Until([&] { return silent.connects == 1; }));
  EXPECT_TRUE(silent.Until([&] { return silent.disconnects == 1; })) << "dropped for not announcing";
  // The one that announced stays.
  auto rec = MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 5);
  ASSERT_TRUE(SendTo(a, rec, "127.0.0.1", pa + 1));
  EXPECT_TRUE(talker.Until([&] { return !talker.records.empty(); }));
  EXPECT_EQ(talker.disconnects, 0);
  EXPECT_EQ(a.Stats().connectionsDropped, 1u);
  a.Stop();
  for (const NetEvent& e : a.TakeEvents()) ea.push_back(e);
  for (const NetEvent& e : ea) EXPECT_NE(e.kind, NetEvent::Kind::Lost) << "its user was never heard of";
}

TEST(EnetNetwork, OneAddressGetsOnePort) {
  uint16_t pa = static_cast<uint16_t>(BasePort() + 12500);
  EnetNetwork a(LoopbackConfig(pa, pa));
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  std::deque<NetEvent> ea;
  RawClient first(pa + 1), second(pa + 2);
  ASSERT_TRUE(first.Ok() && second.Ok());
  first.Connect(pa);
  ASSERT_TRUE(first.Until([&] { return first.connects == 1; }));
  first.Announce(77);
  ASSERT_TRUE(Next(a, NetEvent::Kind::Record, ea));
  second.Connect(pa);
  // Refused as it comes up: the client sees it connect and go at once.
  EXPECT_TRUE(second.Until([&] { return second.disconnects == 1; }));
  EXPECT_EQ(a.Stats().connectionsRefused, 1u);
  EXPECT_EQ(first.disconnects, 0);
  a.Stop();
}

TEST(EnetNetwork, ClosingAfterALossLeavesTheConnectionThatReplacedIt) {
  // A client connects, disconnects and reconnects from the same address
  // and port at once. The app hears "connected, lost, connected"; what it
  // does about the loss (close the address) must not take the new
  // connection, whose announcement is still to be sent.
  uint16_t pa = static_cast<uint16_t>(BasePort() + 13000);
  EnetNetwork a(LoopbackConfig(pa, pa));
  std::string error;
  ASSERT_TRUE(a.Start(error)) << error;
  const uint16_t pc = pa + 1;
  std::optional<RawClient> c;
  c.emplace(pc);
  ASSERT_TRUE(c->Ok());
  c->Connect(pa);
  ASSERT_TRUE(c->Until([&] { return c->connects == 1; }));
  c->Disconnect();
  ASSERT_TRUE(c->Until([&] { return c->disconnects == 1; }));
  c.reset();
  c.emplace(pc);  // same port
  ASSERT_TRUE(c->Ok());
  c->Connect(pa);
  ASSERT_TRUE(c->Until([&] { return c->connects == 1; }));

  // The app takes its events only now, one batch at a time.
  auto wait = [&] {
    pollfd p{a.WakeFd(), POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
  };
  std::vector<NetEvent> seen;
  bool closed = false;
  auto rec = MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 5);
  while (seen.size() < 3 && wait()) {
    std::deque<NetEvent> batch = a.TakeEvents();
    ASSERT_FALSE(batch.empty());
    for (std::size_t i = 1; i < batch.size(); ++i) {
      EXPECT_NE(batch[i].kind, NetEvent::Kind::Connected) << "a connection's news starts a batch";
    }
    for (NetEvent& e : batch) {
      if (e.kind == NetEvent::Kind::Lost && !closed) {
        a.ClosePeer("127.0.0.1", pc);
        closed = true;
      }
      if (e.kind == NetEvent::Kind::Connected && seen.size() == 2) {
        EXPECT_TRUE(SendTo(a, rec, "127.0.0.1", pc)) << "the new connection is up";
      }
      seen.push_back(std::move(e));
    }
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, NetEvent::Kind::Connected);
  EXPECT_EQ(seen[1].kind, NetEvent::Kind::Lost);
  EXPECT_EQ(seen[2].kind, NetEvent::Kind::Connected);
  EXPECT_TRUE(c->Until([&] { return !c->records.empty(); })) << "the record reached the new connection";
  a.Stop();
}

TEST(EnetNetwork, OnlyCopiesOfOnePassphraseHearEachOther) {
  // B pings A, connects and sends a record and a voice packet. Discovery
  // repeats nothing on its own, so every datagram and packet that fails to
  // open is one of these, counted on A's side.
  struct Case {
    const char* name;
    std::string a, b;  // passphrases; empty: the clear wire
    bool hear;
  };
  const std::vector<Case> cases = {
      {"both clear", "", "", true},
      {"one class", "Klasse 7b", "Klasse 7b", true},
      {"two classes", "Klasse 7b", "Klasse 7c", false},
      {"class and clear copy", "Klasse 7b", "", false},
      {"clear copy and class", "", "Klasse 7b", false},
  };
  uint16_t port = static_cast<uint16_t>(BasePort() + 13500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint16_t pa = port++, pb = port++;
    NetworkConfig ca = LoopbackConfig(pa, pb), cb = LoopbackConfig(pb, pa);
    for (NetworkConfig* cfg : {&ca, &cb}) {
      cfg->discoveryRepeatGapsMs.clear();
      cfg->discoveryPeriodMs = 0;
    }
    ca.passphrase = c.a;
    cb.passphrase = c.b;
    EnetNetwork a(ca), b(cb);
    std::deque<NetEvent> heardVoice;
    std::mutex voiceMutex;
    a.SetVoiceReceiver([&](const std::string& ip, uint16_t p, const uint8_t* d, std::size_t n) {
      std::lock_guard lock(voiceMutex);
      heardVoice.push_back({NetEvent::Kind::Record, ip, p, false, std::vector<uint8_t>(d, d + n)});
    });
    std::string error;
    ASSERT_TRUE(a.Start(error)) << error;
    ASSERT_TRUE(b.Start(error)) << error;
    std::deque<NetEvent> ea, eb;
    b.DiscoverPeers();
    if (c.hear) ASSERT_TRUE(Next(b, NetEvent::Kind::Pong, eb));
    ASSERT_TRUE(b.ConnectPeer("127.0.0.1", pa));
    ASSERT_TRUE(Next(b, NetEvent::Kind::Connected, eb));
    auto rec = MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, 42);
    ASSERT_TRUE(SendTo(b, rec, "127.0.0.1", pa));
    ASSERT_TRUE(b.SendVoice("127.0.0.1", pa, {1, 2, 3, 4}, true));
    if (c.hear) {
      auto got = Next(a, NetEvent::Kind::Record, ea);
      ASSERT_TRUE(got);
      EXPECT_EQ(HeaderSender(ReadHeader(got->data.data())), 42u);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      for (;;) {
        {
          std::lock_guard lock(voiceMutex);
          if (!heardVoice.empty()) break;
        }
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no voice packet";
        poll(nullptr, 0, 5);
      }
      std::lock_guard lock(voiceMutex);
      EXPECT_EQ(heardVoice.front().data, (std::vector<uint8_t>{1, 2, 3, 4}));
      EXPECT_EQ(a.Stats().authFailed, 0u);
    } else if (!c.a.empty()) {
      // The ping, the record and the voice packet, each dropped unopened.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (a.Stats().authFailed < 3 && std::chrono::steady_clock::now() < deadline) poll(nullptr, 0, 5);
      EXPECT_EQ(a.Stats().authFailed, 3u);
      for (NetEvent& e : a.TakeEvents()) EXPECT_NE(e.kind, NetEvent::Kind::Record) << "a record got through";
      std::lock_guard lock(voiceMutex);
      EXPECT_TRUE(heardVoice.empty()) << "a voice packet got through";
      for (NetEvent& e : b.TakeEvents()) EXPECT_NE(e.kind, NetEvent::Kind::Pong) << "a pong came back";
    } else {
      // A copy on the clear wire cannot tell a sealed packet from a
      // malformed record (its session refuses it); the sealed ping it
      // recognises and drops unanswered. Nothing of the record shows.
      auto got = Next(a, NetEvent::Kind::Record, ea);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->data.size(), sizeof rec + 1 + 40);
      EXPECT_EQ(std::search(got->data.begin(), got->data.end(), reinterpret_cast<const uint8_t*>(&rec),
                            reinterpret_cast<const uint8_t*>(&rec) + 8),
                got->data.end());
      EXPECT_EQ(a.Stats().authFailed, 1u);
      for (NetEvent& e : b.TakeEvents()) EXPECT_NE(e.kind, NetEvent::Kind::Pong) << "a pong came back";
    }
    a.Stop();
    b.Stop();
  }
}
