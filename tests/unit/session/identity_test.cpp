// Identity keys: a peer's announcement counts only once he proves the key
// pinned for his id over that very connection; the key files survive damage.

#include "tests/unit/base/temp_dir.h"
#include "tests/unit/fakes.h"

#include "base/ipv4.h"
#include "session/identity_key.h"
#include "session/session.h"
#include "wire/msg_bodies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <tuple>

using namespace quorlux;
using namespace quorlux::test;

namespace {

// The verifier's own address. Honest proofs name it as their audience, since a proof is signed for
// the machine that receives it.
constexpr const char* kOwnIp = "10.0.0.10";

// A minimal announcement from id, with the name u followed by the id.
AnnounceRecord Announce(uint32_t id) {
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, id);
  r.user = MakeUserRecord(id, "u" + std::to_string(id), "02-00-00-00-00-02", "10.0.0.1");
  return r;
}

// Builds a proof record holding the flag, the sender's public key, the nonce being answered, and a
// signature over the key, the id, the audience's IPv4 address and the nonce. The tests alter
// single parts of it to make each failing case.
IdentityRecord Proof(const IdentityKey& key, uint32_t id, const ProofNonce& nonce, const std::string& audience) {
  auto r = MakeRecord<IdentityRecord>(MSG_IDENTITY, id);
  r.senderId = id;
  r.flags = kIdentityHasProof;
  std::memcpy(r.publicKey, key.publicKey.data(), 32);
  std::memcpy(r.answered, nonce.data(), 32);
  ProofSignature sig = SignIdentityProof(key, id, *ParseIpv4(audience), nonce);
  std::memcpy(r.signature, sig.data(), 64);
  return r;
}

// A session under test with identity checks on, what it hands to the lobby
// and what it refuses.
struct Verifier {
  ManualClock clock;
  FakeLink link;
  // The local identity gets a fresh key and has checkPeers on, so announcements wait for proofs.
  LocalIdentity me = [] {
    LocalIdentity m = TestIdentity(10, "v", kOwnIp);
    m.key = IdentityKey::Generate();
    m.checkPeers = true;
    return m;
  }();
  // Declared after clock, link and me, so those are constructed before the session that is given
  // them.
  Session session{me, link, &clock};
  // What reached the lobby: the sender id, the address, and whether the session marked it
  // verified.
  std::vector<std::tuple<uint32_t, std::string, bool>> announced;  // id, ip, verified
  std::vector<std::tuple<uint32_t, std::string, IdentityRefusal>> refused;
  std::vector<uint32_t> replaced;

  Verifier() {
    // Stands in for the lobby's MSG_ANNOUNCE handler, to see what the session passes on and when.
    session.Records().Register(RecordOwner::Lobby, MSG_ANNOUNCE,
                               [this](const uint8_t* d, std::size_t, const RecordSource& s) {
                                 announced.emplace_back(HeaderSender(ReadHeader(d)), s.ip, s.verified);
                               });
    session.Hooks().identityRefused = [this](uint32_t id, const std::string& ip, IdentityRefusal why) {
      refused.emplace_back(id, ip, why);
    };
    session.Hooks().userReplaced = [this](uint32_t id) { replaced.push_back(id); };
  }
  // A connection from `ip` comes up: our challenge to it.
  ProofNonce Connect(const std::string& ip) {
    NetEvent e;
    e.kind = NetEvent::Kind::Connected;
    e.ip = ip;
    e.port = kPeerPort;
    session.OnNetEvent(e);
    ProofNonce n{};
    // The nonce is taken from the identity record the session sent to that address when the
    // connection came up.
    for (const SentRecord& s : link.Take())
      if (s.ip == ip && s.code() == MSG_IDENTITY) std::memcpy(n.data(), s.as<IdentityRecord>().challenge, 32);
    return n;
  }
  void Receive(const std::string& ip, std::vector<uint8_t> bytes) {
    NetEvent e;
    e.kind = NetEvent::Kind::Record;
    e.ip = ip;
    e.port = kPeerPort;
    // The bytes are delivered exactly as given, so callers build them with ArrivingBytes.
    e.data = std::move(bytes);
    session.OnNetEvent(e);
  }
  void Pass(int64_t ms) {
    // Advancing the clock before Tick lets the session act on every deadline reached so far.
    clock.Advance(ms);
    session.Tick();
  }
  bool Listed(uint32_t id, const std::string& ip, bool verified) const {
    for (const auto& [i, at, v] : announced)
      if (i == id && at == ip && v == verified) return true;
    return false;
  }
  bool Closed(const std::string& ip) const {
    // FakeLink records each closed connection as ip:port.
    return std::find(link.closed.begin(), link.closed.end(), ip + ":" + std::to_string(kPeerPort)) !=
           link.closed.end();
  }
};

TEST(IdentityCheck, EachKindOfProofHasItsOutcome) {
  const IdentityKey owner = IdentityKey::Generate();
  const IdentityKey other = IdentityKey::Generate();
  enum class Outcome { Verified, Refused, UnverifiedAfterGrace, RefusedAfterDeadline };
  struct Case {
    const char* what;
    bool pinOther;  // the id is pinned to another key beforehand
    bool pinOwner;  // ... to the owner's key
    // The bytes of the proof, given the nonce of the connection under test
    // and of another connection; empty: no proof.
    std::function<std::vector<uint8_t>(const ProofNonce& mine, const ProofNonce& elsewhere)> proof;
    Outcome outcome;
    IdentityRefusal why = IdentityRefusal::BadProof;
  } cases[] = {
      {"valid proof", false, false, [&](auto& n, auto&) { return ArrivingBytes(Proof(owner, 20, n, kOwnIp)); },
       Outcome::Verified},
      {"valid proof of the pinned key", false, true, [&](auto& n, auto&) { return ArrivingBytes(Proof(owner, 20, n, kOwnIp)); },
       Outcome::Verified},
      {"forged signature", false, false,
       [&](auto& n, auto&) {
         auto r = Proof(owner, 20, n, kOwnIp);
         // Flipping a single bit breaks the signature.
         r.signature[7] ^= 0x40;
         return ArrivingBytes(r);
       },
       Outcome::Refused},
      {"another key claimed in the record", false, false,
       [&](auto& n, auto&) {
         auto r = Proof(owner, 20, n, kOwnIp);
         // The record is signed by owner but names the other key.
         std::memcpy(r.publicKey, other.publicKey.data(), 32);
         return ArrivingBytes(r);
       },
       Outcome::Refused},
      {"proof for another id", false, false, [&](auto& n, auto&) { return ArrivingBytes(Proof(owner, 21, n, kOwnIp)); },
       Outcome::Refused},
      {"proof of another connection's nonce", false, false,
       [&](auto&, auto& elsewhere) { return ArrivingBytes(Proof(owner, 20, elsewhere, kOwnIp)); }, Outcome::Refused},
      {"proof relayed: signed for another machine", false, false,
       [&](auto& n, auto&) { return ArrivingBytes(Proof(owner, 20, n, "10.0.0.66")); }, Outcome::Refused},
      {"pinned id proven with another key", true, false,
       [&](auto& n, auto&) { return ArrivingBytes(Proof(owner, 20, n, kOwnIp)); }, Outcome::Refused, IdentityRefusal::WrongKey},
      {"truncated record", false, false,
       [&](auto& n, auto&) {
         auto b = ArrivingBytes(Proof(owner, 20, n, kOwnIp));
         // One byte short, the record does not count as a proof at all, so the case ends the same
         // way as sending no proof.
         b.resize(sizeof(IdentityRecord) - 1);
         return b;
       },
       Outcome::UnverifiedAfterGrace},
      {"no proof, id not pinned (a copy without keys)", false, false, nullptr, Outcome::UnverifiedAfterGrace},
      {"no proof, id pinned", false, true, nullptr, Outcome::RefusedAfterDeadline, IdentityRefusal::NoProof},
  };
  // Each case uses a fresh Verifier with two connections, so a proof can be made for the other
  // connection's nonce. The claim is always id 20 from 10.0.0.20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Verifier v;
    // Pinning beforehand means a key is already remembered for id 20 before any proof arrives.
    if (c.pinOther) v.session.Pins().Pin(20, other.publicKey);
    if (c.pinOwner) v.session.Pins().Pin(20, owner.publicKey);
    const ProofNonce elsewhere = v.Connect("10.0.0.30");
    const ProofNonce mine = v.Connect("10.0.0.20");
    v.Receive("10.0.0.20", ArrivingBytes(Announce(20)));
    EXPECT_TRUE(v.announced.empty()) << "an announcement waits for its proof";
    if (c.proof) v.Receive("10.0.0.20", c.proof(mine, elsewhere));
    switch (c.outcome) {
      case Outcome::Verified:
        EXPECT_TRUE(v.Listed(20, "10.0.0.20", true));
        EXPECT_EQ(v.session.Pins().Find(20), owner.publicKey);
        EXPECT_TRUE(v.refused.empty());
        break;
      case Outcome::Refused:
        EXPECT_TRUE(v.announced.empty());
        ASSERT_EQ(v.refused.size(), 1u);
        EXPECT_EQ(std::get<0>(v.refused[0]), 20u);
        EXPECT_EQ(std::get<2>(v.refused[0]), c.why);
        EXPECT_TRUE(v.Closed("10.0.0.20")) << "the false claimant is dropped";
        // Even past the deadline, the refused announcement is never listed.
        v.Pass(Session::kProofDeadlineMs);
        EXPECT_TRUE(v.announced.empty());
        break;
      case Outcome::UnverifiedAfterGrace:
        EXPECT_TRUE(v.announced.empty());
        // This checks the grace boundary: one millisecond before kLegacyGraceMs nothing is listed,
        // and at kLegacyGraceMs the announcement goes through unverified.
        v.Pass(Session::kLegacyGraceMs - 1);
        EXPECT_TRUE(v.announced.empty());
        v.Pass(1);
        EXPECT_TRUE(v.Listed(20, "10.0.0.20", false));
        EXPECT_FALSE(v.session.Pins().Find(20)) << "nothing proven, nothing pinned";
        break;
      case Outcome::RefusedAfterDeadline:
        // At the grace time a pinned id is neither listed nor refused. The second Pass brings the
        // total elapsed time to kProofDeadlineMs, where the id is refused and its connection
        // closed.
        v.Pass(Session::kLegacyGraceMs);
        EXPECT_TRUE(v.announced.empty()) << "a pinned id is never listed unproven";
        EXPECT_TRUE(v.refused.empty());
        v.Pass(Session::kProofDeadlineMs - Session::kLegacyGraceMs);
        EXPECT_TRUE(v.announced.empty());
        ASSERT_EQ(v.refused.size(), 1u);
        EXPECT_EQ(std::get<2>(v.refused[0]), c.why);
        EXPECT_TRUE(v.Closed("10.0.0.20"));
        break;
    }
  }
}

TEST(IdentityCheck, RecordsAfterTheAnnouncementWaitForItsProofInOrder) {
  const IdentityKey owner = IdentityKey::Generate();
  Verifier v;
  std::vector<uint16_t> order;
  // A rename sent after the announcement is held back with it and must arrive marked verified.
  v.session.Records().Register(RecordOwner::Lobby, MSG_RENAME,
                               [&](const uint8_t*, std::size_t, const RecordSource& s) {
                                 order.push_back(MSG_RENAME);
                                 EXPECT_TRUE(s.verified);
                               });
  const ProofNonce n = v.Connect("10.0.0.20");
  v.Receive("10.0.0.20", ArrivingBytes(Announce(20)));
  v.Receive("10.0.0.20", ArrivingBytes(MakeRecord<RenameRecord>(MSG_RENAME, 20)));
  EXPECT_TRUE(order.empty());
  v.Receive("10.0.0.20", ArrivingBytes(Proof(owner, 20, n, kOwnIp)));
  EXPECT_TRUE(v.Listed(20, "10.0.0.20", true));
  EXPECT_EQ(order, std::vector<uint16_t>{MSG_RENAME});
  // Senders reports no refusals while the rename waited behind the announcement.
  EXPECT_EQ(v.session.Senders().Refused(), 0u);
}

TEST(IdentityCheck, TheProvenOwnerTakesHisIdOverFromAStaleOrUnprovenConnection) {
  const IdentityKey owner = IdentityKey::Generate();
  // The first listing is either proven, or unproven once grace has passed. In both cases it must
  // give way to the proven owner.
  for (bool firstProven : {true, false}) {
    SCOPED_TRACE(firstProven ? "stale connection of the owner" : "a copy without keys came first");
    Verifier v;
    const ProofNonce n1 = v.Connect("10.0.0.20");
    v.Receive("10.0.0.20", ArrivingBytes(Announce(20)));
    if (firstProven) v.Receive("10.0.0.20", ArrivingBytes(Proof(owner, 20, n1, kOwnIp)));
    else v.Pass(Session::kLegacyGraceMs);
    ASSERT_TRUE(v.Listed(20, "10.0.0.20", firstProven));

    // An unproven claim of the id elsewhere changes nothing.
    v.Connect("10.0.0.30");
    v.Receive("10.0.0.30", ArrivingBytes(Announce(20)));
    v.Pass(Session::kProofDeadlineMs);
    EXPECT_FALSE(v.Listed(20, "10.0.0.30", false));
    EXPECT_EQ(v.session.Senders().BoundId("10.0.0.20", kPeerPort), 20u);

    // The owner, restarted on another address, proves his key: he wins.
    const ProofNonce n2 = v.Connect("10.0.0.21");
    v.Receive("10.0.0.21", ArrivingBytes(Announce(20)));
    // A valid proof from a new address replaces the holder: his connection is closed, userReplaced
    // fires for 20, and his binding is removed.
    v.Receive("10.0.0.21", ArrivingBytes(Proof(owner, 20, n2, kOwnIp)));
    EXPECT_TRUE(v.Listed(20, "10.0.0.21", true));
    EXPECT_TRUE(v.Closed("10.0.0.20"));
    EXPECT_EQ(v.replaced, std::vector<uint32_t>{20});
    EXPECT_FALSE(v.session.Senders().BoundId("10.0.0.20", kPeerPort));
  }
}

TEST(IdentityCheck, ASecondConnectionsProofMayOvertakeItsAnnouncement) {
  // Both sides connected at once: the second connection's proof arrives
  // before the announcement sent over it, and before the first connection's
  // announcement when the first proof took the other connection.
  const IdentityKey owner = IdentityKey::Generate();
  Verifier v;
  const ProofNonce n1 = v.Connect("10.0.0.20");
  // The proof arrives before the announcement. It is kept, and the later announcement is listed as
  // verified.
  v.Receive("10.0.0.20", ArrivingBytes(Proof(owner, 20, n1, kOwnIp)));
  v.Receive("10.0.0.20", ArrivingBytes(Announce(20)));
  EXPECT_TRUE(v.Listed(20, "10.0.0.20", true)) << "a proof that came first is kept for its announcement";
  // A second connection from the same address proves again and then sends a reply-type
  // announcement. Nothing is refused and the id stays bound.
  const ProofNonce n2 = v.Connect("10.0.0.20");
  v.Receive("10.0.0.20", ArrivingBytes(Proof(owner, 20, n2, kOwnIp)));
  auto reply = Announce(20);
  reply.h.type = MSG_ANNOUNCE_REPLY;
  v.Receive("10.0.0.20", ArrivingBytes(reply));
  v.Pass(Session::kProofDeadlineMs);
  EXPECT_TRUE(v.refused.empty());
  EXPECT_EQ(v.session.Senders().BoundId("10.0.0.20", kPeerPort), 20u);
  EXPECT_EQ(v.session.Senders().Refused(), 0u);
}

TEST(IdentityCheck, AChallengeIsAnsweredWithAProofForTheAddressItCameFrom) {
  Verifier v;
  auto challenge = MakeRecord<IdentityRecord>(MSG_IDENTITY, 20);
  challenge.senderId = 20;
  // The challenge bytes are 1 to 32.
  for (int i = 0; i < 32; ++i) challenge.challenge[i] = static_cast<uint8_t>(i + 1);
  v.Connect("10.0.0.20");
  v.Receive("10.0.0.20", ArrivingBytes(challenge));
  v.Receive("10.0.0.20", ArrivingBytes(challenge));  // answered once
  std::vector<SentRecord> sent = v.link.Take();
  ASSERT_EQ(sent.size(), 1u);
  const auto proof = sent[0].as<IdentityRecord>();
  EXPECT_EQ(proof.flags, kIdentityHasProof);
  ProofNonce nonce{}, wanted{};
  std::memcpy(nonce.data(), proof.answered, 32);
  std::memcpy(wanted.data(), challenge.challenge, 32);
  EXPECT_EQ(nonce, wanted);
  ProofSignature sig{};
  std::memcpy(sig.data(), proof.signature, 64);
  // The proof is signed with our id 10 and the challenger's address as audience, so it fails for
  // any other address, such as 10.0.0.21.
  EXPECT_TRUE(VerifyIdentityProof(v.me.key->publicKey, 10, *ParseIpv4("10.0.0.20"), nonce, sig));
  EXPECT_FALSE(VerifyIdentityProof(v.me.key->publicKey, 10, *ParseIpv4("10.0.0.21"), nonce, sig));
}

TEST(IdentityCheck, WithoutChecksAnAnnouncementBindsAtOnce) {
  Verifier v;
  // checkPeers is cleared after the Verifier is built, and the announcement is then expected in
  // the lobby at once, unverified.
  v.me.checkPeers = false;
  v.Connect("10.0.0.20");
  v.Receive("10.0.0.20", ArrivingBytes(Announce(20)));
  EXPECT_TRUE(v.Listed(20, "10.0.0.20", false));
}

// ---- the files ----

TEST(IdentityKeyFile, IsMadeOnceOwnerOnlyAndADamagedOneIsLeftAlone) {
  TempDirFixture dir;
  const std::string path = dir.dir() + "/Logininfo/identity.key";
  std::string error;
  // The first call creates the key file together with its Logininfo directory. The file must have
  // mode 0600, and a second call loads the same key.
  auto made = LoadOrCreateIdentityKey(path, error);
  ASSERT_TRUE(made) << error;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  auto again = LoadOrCreateIdentityKey(path, error);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->publicKey, made->publicKey);

  // Empty, bad-hex and unknown contents each fail with an error message and leave the file byte
  // for byte as it was, instead of replacing it with a new key.
  for (const char* damage : {"", "quorlux-identity-key-1\nnot hex\n", "something else\n"}) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << damage;
    error.clear();
    EXPECT_FALSE(LoadOrCreateIdentityKey(path, error)) << damage;
    EXPECT_FALSE(error.empty());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damage) << "left untouched";
  }
}

TEST(KnownKeysFile, PinsPersistAndDamagedLinesAreSkipped) {
  TempDirFixture dir;
  const std::string path = dir.dir() + "/Logininfo/known_keys";
  const PublicKey a = IdentityKey::Generate().publicKey, b = IdentityKey::Generate().publicKey;
  {
    KnownKeys k(path);
    k.Load();
    EXPECT_EQ(k.Size(), 0u);
    EXPECT_TRUE(k.Pin(20, a));
    // This second id lies above the signed 32-bit range.
    EXPECT_TRUE(k.Pin(4000000000u, b));
  }
  {
    // A fresh KnownKeys on the same path finds both pins, so they were written to the file. Forget
    // succeeds only while the pin is present.
    KnownKeys k(path);
    k.Load();
    EXPECT_EQ(k.Find(20), a);
    EXPECT_EQ(k.Find(4000000000u), b);
    EXPECT_TRUE(k.Forget(20));
    EXPECT_FALSE(k.Forget(20));
  }
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  // Garbage around one good line: the good pin survives, nothing crashes.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "# comment\n20\n21 zz\n99999999999 " << HexText(a.data(), 32) << "\n22 " << HexText(a.data(), 32)
      << " extra\n\x01\x02\xff\n23 " << HexText(b.data(), 32) << "\r\n" << std::string(5000, 'x');
  KnownKeys k(path);
  k.Load();
  EXPECT_EQ(k.Size(), 1u);
  EXPECT_EQ(k.Find(23), b);
}

}  // namespace
