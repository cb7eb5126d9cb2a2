// Two network layers talking over the loopback interface only.

#include "transport/enet_network.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>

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
