// Hostile traffic at the connection level, from outside the program: an
// independent ENet client opening connections from many addresses and
// ports, and raw UDP pongs nobody asked for, some with a forged source
// address. Real users must stay listed and able to connect, and no
// datagram may make a copy send anything to a third host.

#include "group_fixture.h"

#include "app/identity.h"
#include "transport/peer_link.h"
#include "wire/discovery_datagram.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// Runs `fn` on a thread inside the network namespace `ns`: sockets made
// there belong to it for good, whichever thread uses them later.
void RunIn(const std::string& ns, const std::function<void()>& fn) {
  std::thread t([&] {
    int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << ns;
    ASSERT_EQ(setns(fd, CLONE_NEWNET), 0) << std::strerror(errno);
    close(fd);
    fn();
  });
  t.join();
}

// Datagrams the kernel of namespace `ns` dropped because a socket's receive
// buffer was full (RcvbufErrors of /proc/net/snmp's "Udp:" lines). A burst
// sent at a copy on a busy machine may lose some this way before the copy
// sees them; the count tells a test how many never reached the program.
long UdpReceiveBufferDrops(const std::string& ns) {
  long drops = -1;
  RunIn(ns, [&] {
    std::ifstream snmp("/proc/thread-self/net/snmp");
    std::string names, values;
    while (std::getline(snmp, names) && std::getline(snmp, values)) {
      if (names.rfind("Udp:", 0) != 0) continue;
      std::istringstream n(names), v(values);
      std::string name, value;
      while (n >> name && v >> value)
        if (name == "RcvbufErrors") drops = std::stol(value);
      break;
    }
  });
  return drops;
}

uint32_t Addr(const std::string& ip) {
  in_addr a{};
  inet_pton(AF_INET, ip.c_str(), &a);
  return a.s_addr;
}

// Counts the IPv4 frames a host receives from `from` addressed to itself
// (its own unicast address: broadcasts do not count), and their bytes.
class UnicastCounter {
 public:
  UnicastCounter(const std::string& ns, const std::string& self, const std::string& from)
      : self_(Addr(self)), from_(Addr(from)) {
    RunIn(ns, [&] { fd_ = socket(AF_PACKET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, htons(ETH_P_IP)); });
  }
  ~UnicastCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // Reads what has arrived so far.
  void Pump() {
    uint8_t buf[2048];
    for (;;) {
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n < static_cast<ssize_t>(sizeof(iphdr))) return;
      const auto* ip = reinterpret_cast<const iphdr*>(buf);
      if (ip->saddr == from_ && ip->daddr == self_) {
        ++packets;
        bytes += n;
      }
    }
  }
  int packets = 0;
  long bytes = 0;

 private:
  uint32_t self_, from_;
  int fd_ = -1;
};

// UDP datagrams with any source address, from a raw socket.
class RawUdp {
 public:
  explicit RawUdp(const std::string& ns) {
    RunIn(ns, [&] { fd_ = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW); });
  }
  ~RawUdp() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // Returns the bytes put on the wire above the link layer.
  long Send(const std::string& from, uint16_t fromPort, const std::string& to, uint16_t toPort,
            const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> d(sizeof(iphdr) + sizeof(udphdr) + payload.size());
    auto* ip = reinterpret_cast<iphdr*>(d.data());
    ip->version = 4;
    ip->ihl = 5;
    ip->ttl = 64;
    ip->protocol = IPPROTO_UDP;
    ip->tot_len = htons(static_cast<uint16_t>(d.size()));
    ip->saddr = Addr(from);
    ip->daddr = Addr(to);
    auto* udp = reinterpret_cast<udphdr*>(d.data() + sizeof(iphdr));
    udp->source = htons(fromPort);
    udp->dest = htons(toPort);
    udp->len = htons(static_cast<uint16_t>(sizeof(udphdr) + payload.size()));
    std::memcpy(d.data() + sizeof(iphdr) + sizeof(udphdr), payload.data(), payload.size());
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = ip->daddr;
    return sendto(fd_, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 ? 0 : d.size();
  }

 private:
  int fd_ = -1;
};

std::vector<uint8_t> Pong(uint16_t token) {
  auto d = MakeDiscoveryDatagram(DiscoveryKind::Pong, token);
  return {d.begin(), d.end()};
}

// Many ENet client hosts, each bound to one address and port, connecting
// to one copy; a thread services them all until the object goes.
class ConnectionFlood {
 public:
  struct Client {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    uint32_t id = 0;
    bool up = false;
    bool refused = false;  // went down after coming up, or never came up
  };

  ConnectionFlood(const std::string& ns, const std::vector<std::string>& ips, const std::vector<uint16_t>& ports,
                  const std::string& target, bool announce)
      : announce_(announce) {
    enet_initialize();
    RunIn(ns, [&] {
      for (const std::string& ip : ips) {
        for (uint16_t port : ports) {
          ENetAddress a{};
          enet_address_set_host_ip(&a, ip.c_str());
          a.port = port;
          Client c;
          c.host = enet_host_create(&a, 1, 3, 0, 0);
          if (!c.host) continue;
          ENetAddress to{};
          enet_address_set_host_ip(&to, target.c_str());
          to.port = kPeerPort;
          c.peer = enet_host_connect(c.host, &to, 3, 0);
          c.id = 0x7E000000u + static_cast<uint32_t>(clients_.size());
          clients_.push_back(c);
        }
      }
    });
    thread_ = std::thread([this] { Serve(); });
  }
  ~ConnectionFlood() {
    stop_ = true;
    thread_.join();
    for (Client& c : clients_) enet_host_destroy(c.host);
  }
  std::size_t Size() const { return clients_.size(); }
  // Clients that came up (as far as they know), and those that came up or
  // were turned away.
  int Up() const { return upNow_; }
  int Settled() const { return settled_; }

 private:
  void Serve() {
    while (!stop_) {
      int up = 0, settled = 0;
      for (Client& c : clients_) {
        ENetEvent ev;
        while (enet_host_service(c.host, &ev, 0) > 0) {
          if (ev.type == ENET_EVENT_TYPE_CONNECT) {
            c.up = true;
            if (announce_) {
              auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, c.id);
              r.user = MakeUserRecord(c.id, "flood", "02-00-00-00-00-09", "10.231.0.99");
              std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
              b.push_back(0);
              enet_peer_send(c.peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
            }
          } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
            c.up = false;
            c.refused = true;
          } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(ev.packet);
          }
        }
        up += c.up;
        settled += c.up || c.refused;
      }
      upNow_ = up;
      settled_ = settled;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a service period, not a wait for a condition
    }
  }

  bool announce_;
  std::vector<Client> clients_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> upNow_{0};
  std::atomic<int> settled_{0};
};

class ConnectionHostileE2E : public GroupE2E {
 protected:
  static Json Stats(Copy& c) {
    c.proc->Send({{"cmd", "stats"}});
    auto s = c.proc->WaitForEvent("stats");
    EXPECT_TRUE(s);
    return s ? *s : Json{};
  }
  static bool Lists(Copy& c, const std::set<uint32_t>& ids, std::chrono::milliseconds t = 20s) {
    return WaitRoster(
               c,
               [&](const Json& r) {
                 std::set<uint32_t> have = UserIds(r);
                 for (uint32_t id : ids)
                   if (!have.count(id)) return false;
                 return true;
               },
               t)
        .has_value();
  }
  // Restarts the copy at `host` and starts a new one at `fresh`; both must
  // list `victim` and be listed by it. Prints how long that took.
  void RestartAndJoin(VirtualLan& lan, Copy& victim, Copy& member, int memberHost, int fresh, const char* under) {
    member.proc->Kill(SIGKILL);
    member.proc->WaitExit();
    auto start = std::chrono::steady_clock::now();
    member = Start(lan, memberHost, member.name);
    Copy carl = Start(lan, fresh, "carl");
    EXPECT_TRUE(Lists(victim, {member.id, carl.id})) << "the victim lists the restarted member and the new user";
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_TRUE(Lists(member, {victim.id, carl.id})) << member.name;
    EXPECT_TRUE(Lists(carl, {victim.id, member.id})) << "the new user";
    std::cout << "[ figures ] " << under << ": restarted member and new user listed by the victim after "
              << took.count() << " ms\n";
  }
};

TEST_F(ConnectionHostileE2E, ConnectionsFromManyAddressesAndPortsLeaveRoomForRealUsers) {
  VirtualLan lan(4);  // alice, bob, the flood, carl later
  std::vector<Copy> c = StartAll(lan, {"alice", "bob"});
  Copy& alice = c[0];
  std::vector<std::string> ips;
  for (int i = 0; i < 64; ++i) {
    ips.push_back("10.231.0." + std::to_string(100 + i));
    ASSERT_TRUE(RunCommand("ip -n " + lan.Namespace(2) + " addr add " + ips.back() + "/24 dev eth0"));
  }
  // 64 addresses x 4 ports, each connection announcing a user of its own.
  ConnectionFlood flood(lan.Namespace(2), ips, {40000, 40001, 40002, 40003}, alice.ip, true);
  ASSERT_EQ(flood.Size(), 256u);
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (flood.Settled() < 256 && std::chrono::steady_clock::now() < deadline)
    alice.proc->WaitFor([](const Json&) { return false; }, 100ms);
  Json stats = Stats(alice);
  std::cout << "[ figures ] 256 connections from 64 addresses: the victim holds " << stats["connections"]
            << " connections (bob's included), " << stats["connections_refused"] << " refused, "
            << stats["connections_dropped"] << " dropped\n";
  EXPECT_LE(stats["connections"].get<int>(), 65) << "one port per address";
  EXPECT_GE(stats["connections_refused"].get<int>() + stats["connections_dropped"].get<int>(), 191);

  RestartAndJoin(lan, alice, c[1], 1, 3, "under 256 connections");
  Json roster;
  alice.proc->Send({{"cmd", "roster"}});
  if (auto r = alice.proc->WaitForEvent("roster")) roster = *r;
  std::cout << "[ figures ] the victim lists " << UserIds(roster).size() << " users\n";
}

TEST_F(ConnectionHostileE2E, PongsNobodyAskedForConnectNowhereAndReachNoThirdHost) {
  VirtualLan lan(5);  // alice, bob, the attacker, a third host without a copy, carl later
  std::vector<Copy> c = StartAll(lan, {"alice", "bob"});
  Copy& alice = c[0];
  UnicastCounter third(lan.Namespace(3), lan.Address(3), alice.ip);
  RawUdp raw(lan.Namespace(2));
  ASSERT_TRUE(third.Ok() && raw.Ok());
  const std::size_t mark = alice.proc->History().size();
  const long dropsBefore = UdpReceiveBufferDrops(lan.Namespace(0));
  ASSERT_GE(dropsBefore, 0) << "no UDP counters in alice's namespace";

  // 1,200 pongs from 40 ports: a third of them in the attacker's own name,
  // the rest with the third host's address as their source; tokens zero (a
  // copy that predates them) or made up.
  long in = 0;
  for (int i = 0; i < 1200; ++i) {
    const std::string& from = i % 3 == 0 ? lan.Address(2) : lan.Address(3);
    in += raw.Send(from, static_cast<uint16_t>(40000 + i % 40), alice.ip, kPeerPort,
                   Pong(i % 2 ? 0 : static_cast<uint16_t>(i * 7919 + 1)));
  }
  // Bob restarts and carl joins: by the time the victim lists both, it has
  // handled every pong.
  RestartAndJoin(lan, alice, c[1], 1, 4, "after 1,200 pongs");
  third.Pump();
  Json stats = Stats(alice);
  int failures = 0;
  const auto& h = alice.proc->History();
  for (std::size_t i = mark; i < h.size(); ++i)
    failures += h[i].value("event", "") == "notice" && h[i].value("text", "").rfind("连接", 0) == 0;
  std::cout << "[ figures ] 1200 pongs (" << in << " bytes): " << third.packets << " packets (" << third.bytes
            << " bytes) to the third host, amplification " << static_cast<double>(third.bytes) / in << ", "
            << stats["pongs_ignored"] << " pongs ignored, " << failures << " connect failure notices\n";
  EXPECT_EQ(third.packets, 0);
  // Every pong that reached the copy was ignored; a busy machine may have
  // dropped a few in the kernel before it could read them.
  const long dropped = UdpReceiveBufferDrops(lan.Namespace(0)) - dropsBefore;
  EXPECT_GE(stats["pongs_ignored"].get<long>() + dropped, 1200) << dropped << " dropped by the kernel";
  EXPECT_EQ(failures, 0);
}

TEST_F(ConnectionHostileE2E, AClientThatReconnectsAtOnceIsAnnouncedToOnEveryConnection) {
  VirtualLan lan(2);
  std::vector<Copy> c = StartAll(lan, {"alice"});
  Copy& alice = c[0];
  enet_initialize();
  ENetHost* host = nullptr;
  RunIn(lan.Namespace(1), [&] {
    ENetAddress a{};
    enet_address_set_host_ip(&a, lan.Address(1).c_str());
    a.port = kPeerPort;  // where a copy would sit
    host = enet_host_create(&a, 4, 3, 0, 0);
  });
  ASSERT_TRUE(host);
  ENetAddress to{};
  enet_address_set_host_ip(&to, alice.ip.c_str());
  to.port = kPeerPort;
  // Services the client until `peer` is up and alice's announcement came
  // over it; false after 10 s.
  auto announcedOver = [&](ENetPeer* peer) {
    bool up = false;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      ENetEvent ev;
      if (enet_host_service(host, &ev, 20) <= 0) continue;
      if (ev.type == ENET_EVENT_TYPE_CONNECT && ev.peer == peer) {
        up = true;
        auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, 0x7D000001u);
        r.user = MakeUserRecord(0x7D000001u, "again", "02-00-00-00-00-0a", lan.Address(1));
        std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(&r), reinterpret_cast<uint8_t*>(&r) + sizeof r);
        b.push_back(0);
        enet_peer_send(peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        bool announce = ev.peer == peer && ev.channelID == 0 && ev.packet->dataLength >= sizeof(MsgHeader) &&
                        ReadHeader(ev.packet->data).type == MSG_ANNOUNCE;
        enet_packet_destroy(ev.packet);
        if (announce && up) return true;
      }
    }
    return false;
  };
  int announced = 0;
  const int tries = 9;
  ENetPeer* peer = enet_host_connect(host, &to, 3, 0);
  announced += announcedOver(peer);
  for (int i = 0; i < tries; ++i) {
    enet_peer_disconnect(peer, 0);
    peer = enet_host_connect(host, &to, 3, 0);  // at once, same address and port
    announced += announcedOver(peer);
  }
  std::cout << "[ figures ] announced to on " << announced << " of " << tries + 1 << " connections\n";
  EXPECT_EQ(announced, tries + 1);
  enet_host_destroy(host);
}

}  // namespace
