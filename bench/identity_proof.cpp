// What identity keys add to a connection: two sessions meet (connect,
// announce, and with identity checks challenge, sign and verify) over an
// in-memory link, with the checks on and, the real alternative, off, in
// the same run. Prints the cost per connection (both ends' work), the
// added cost, its goal and the ratio, and one Ed25519 sign and verify alone.
//   build/bench/identity_proof

#include "session/identity_key.h"
#include "session/session.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

using namespace quorlux;

namespace {

struct Wire : PeerLink {
  std::deque<std::vector<uint8_t>> out;
  bool SendRecord(std::span<const uint8_t> r, const std::string&, int, bool) override {
    out.emplace_back(r.begin(), r.end());
    out.back().push_back(0);
    return true;
  }
  bool ConnectPeer(const std::string&, int) override { return true; }
  void ClosePeer(const std::string&, int) override {}
  void DiscoverPeers() override {}
};

struct Side {
  Wire wire;
  LocalIdentity me;
  std::unique_ptr<Session> session;
  Side(uint32_t id, const std::string& ip, bool checks) {
    me.userId = id;
    me.ipText = ip;
    me.record.userId = id;
    me.key = IdentityKey::Generate();
    me.checkPeers = checks;
    session = std::make_unique<Session>(me, wire);
  }
  void Event(NetEvent::Kind kind, const std::string& ip, std::vector<uint8_t> data = {}) {
    NetEvent e;
    e.kind = kind;
    e.ip = ip;
    e.port = kPeerPort;
    e.data = std::move(data);
    session->OnNetEvent(e);
  }
};

// One connection's meeting, repeated: both ends come up, records cross
// until both are quiet, both bind the other; then the connection goes.
double MicrosPerConnection(bool checks, int rounds) {
  Side a(0x0A, "10.0.0.1", checks), b(0x0B, "10.0.0.2", checks);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    a.Event(NetEvent::Kind::Connected, "10.0.0.2");
    b.Event(NetEvent::Kind::Connected, "10.0.0.1");
    while (!a.wire.out.empty() || !b.wire.out.empty()) {
      while (!a.wire.out.empty()) {
        b.Event(NetEvent::Kind::Record, "10.0.0.1", std::move(a.wire.out.front()));
        a.wire.out.pop_front();
      }
      while (!b.wire.out.empty()) {
        a.Event(NetEvent::Kind::Record, "10.0.0.2", std::move(b.wire.out.front()));
        b.wire.out.pop_front();
      }
    }
    if (a.session->Senders().BoundId("10.0.0.2", kPeerPort) != 0x0Bu ||
        b.session->Senders().BoundId("10.0.0.1", kPeerPort) != 0x0Au) {
      std::fprintf(stderr, "the sessions did not bind each other\n");
      std::exit(1);
    }
    a.Event(NetEvent::Kind::Lost, "10.0.0.2");
    b.Event(NetEvent::Kind::Lost, "10.0.0.1");
  }
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
}

template <class F>
double MicrosEach(int rounds, F&& f) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) f(i);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main() {
  constexpr int kRounds = 2000;
  constexpr double kGoalAddedMicros = 1000;  // a connection may cost at most 1 ms more
  MicrosPerConnection(true, 50);             // warm up
  const double without = MicrosPerConnection(false, kRounds);
  const double with = MicrosPerConnection(true, kRounds);
  const double added = with - without;
  std::printf("connection meeting in the session, both ends: %.1f us with identity checks, %.1f us without\n", with,
              without);
  std::printf("  added per connection: %.1f us (goal < %.0f us); ratio with/without %.1f\n", added, kGoalAddedMicros,
              with / without);

  const IdentityKey key = IdentityKey::Generate();
  const ProofNonce nonce = NewProofNonce();
  ProofSignature sig{};
  const double sign = MicrosEach(kRounds, [&](int i) { sig = SignIdentityProof(key, uint32_t(i), 0x0100000A, nonce); });
  sig = SignIdentityProof(key, 7, 0x0100000A, nonce);
  int ok = 0;
  const double verify =
      MicrosEach(kRounds, [&](int) { ok += VerifyIdentityProof(key.publicKey, 7, 0x0100000A, nonce, sig); });
  std::printf("  one Ed25519 sign %.1f us, one verify %.1f us (%d/%d verified)\n", sign, verify, ok, kRounds);
  return added < kGoalAddedMicros ? 0 : 1;
}
