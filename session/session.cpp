#include "session/session.h"

#include "base/ipv4.h"
#include "base/log_file.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <algorithm>
#include <cstring>

namespace quorlux {

namespace {

bool IsWholeAnnouncement(const uint8_t* d, std::size_t n) {
  if (n < sizeof(MsgHeader) || CheckRecord(d, n) != RecordCheck::Ok) return false;
  uint16_t code = ReadHeader(d).type;
  return code == MSG_ANNOUNCE || code == MSG_ANNOUNCE_REPLY;
}

template <std::size_t N>
std::array<uint8_t, N> ArrayOf(const uint8_t (&field)[N]) {
  std::array<uint8_t, N> a{};
  std::memcpy(a.data(), field, N);
  return a;
}

}  // namespace

const char* IdentityRefusalName(IdentityRefusal r) {
  switch (r) {
    case IdentityRefusal::WrongKey: return "wrong_key";
    case IdentityRefusal::NoProof: return "no_proof";
    case IdentityRefusal::BadProof: return "bad_proof";
  }
  return "";
}

Session::Session(LocalIdentity& me, PeerLink& link, const Clock* clock)
    : me_(me),
      link_(link),
      ownClock_(clock ? nullptr : std::make_unique<SteadyClock>()),
      clock_(clock ? *clock : *ownClock_),
      senders_(me.userId),
      pins_(me.knownKeysPath) {
  senders_.BindLoopback(me.ipText, kPeerPort);
  pins_.Load();
  // The session answers the identity record itself, before any feature; a
  // copy without identity checks drops it like an older copy.
  records_.Register(RecordOwner::Session, MSG_IDENTITY, [](const uint8_t*, std::size_t, const RecordSource&) {});
}

void Session::Start() {
  AppLog().Write(kReceiveStartedLog, 4);
  link_.DiscoverPeers();
}

void Session::SendAnnounce(const std::string& ip, uint16_t port) {
  auto r = MakeRecord<AnnounceRecord>(MSG_ANNOUNCE, me_.userId);
  r.user = me_.record;
  SendTo(link_, r, ip, port);
}

void Session::OnPong(const std::string& ip, uint16_t port) {
  if (!link_.ConnectPeer(ip, port)) {
    if (hooks_.connectFailed) hooks_.connectFailed(ip);
    return;
  }
  // Our own pong: announce ourselves to ourselves through the loopback, so
  // the local user enters his own roster like everyone else.
  if (ip == me_.ipText) SendAnnounce(ip, port);
}

void Session::OnNetEvent(const NetEvent& e) {
  switch (e.kind) {
    case NetEvent::Kind::Connected:
      senders_.Reopened(e.ip, e.port);
      SendAnnounce(e.ip, e.port);
      if (me_.checkPeers && !e.fromCentral && e.ip != me_.ipText) SendChallenge(e.ip, e.port);
      return;
    case NetEvent::Kind::Lost:
      senders_.Forget(e.ip, e.port);
      peers_.erase({e.ip, e.port});
      if (hooks_.peerLost) hooks_.peerLost(e.ip);
      return;
    case NetEvent::Kind::Pong:
      OnPong(e.ip, e.port);
      return;
    case NetEvent::Kind::FileChunk:
    case NetEvent::Kind::FilePushed:
    case NetEvent::Kind::FileSendFailed:
    case NetEvent::Kind::FileSendBroken:
    case NetEvent::Kind::FileSendDone:
    case NetEvent::Kind::FileVerified:
      if (hooks_.fileEvent) hooks_.fileEvent(e);
      return;
    case NetEvent::Kind::Record:
      OnRecord(e);
      return;
    case NetEvent::Kind::Failed:
      if (hooks_.networkFailed) hooks_.networkFailed(e.error);
      return;
  }
}

void Session::Deliver(const uint8_t* d, std::size_t n, RecordSource source) {
  if (!senders_.Admit(d, n, source)) return;
  // A restarted copy came back under another id: its old user is gone
  // (silently, as with a lost connection; the new connection stays).
  if (auto gone = senders_.TakeReplaced(); gone && hooks_.userReplaced) hooks_.userReplaced(*gone);
  source.verified = Verified(source.ip, source.port);
  records_.Dispatch(d, n, source);
}

bool Session::Verified(const std::string& ip, uint16_t port) const {
  auto bound = senders_.BoundId(ip, port);
  if (!bound) return false;
  if (*bound == me_.userId) return true;
  auto it = peers_.find({ip, port});
  return it != peers_.end() && it->second.verified;
}

void Session::OnRecord(const NetEvent& e) {
  if (e.data.empty()) return;
  RecordSource source{e.ip, e.port, e.fromCentral};
  const uint8_t* d = e.data.data();
  std::size_t n = e.data.size();
  if (!Checking(source) || n < sizeof(MsgHeader)) return Deliver(d, n, source);

  const Key k{e.ip, e.port};
  const MsgHeader h = ReadHeader(d);
  if (h.type == MSG_IDENTITY) return OnIdentity(d, n, source);

  auto it = peers_.find(k);
  if (it != peers_.end() && it->second.claim) {
    // Everything after a claim waits for it, in order; another id
    // announced meanwhile is refused as on a bound connection.
    Claim& c = *it->second.claim;
    if ((IsWholeAnnouncement(d, n) && HeaderSender(h) != c.id) || c.held.size() >= kMaxHeldRecords ||
        c.heldBytes + n > kMaxHeldBytes) {
      senders_.CountRefused();
      return;
    }
    c.held.emplace_back(d, d + n);
    c.heldBytes += n;
    return;
  }

  if (IsWholeAnnouncement(d, n)) {
    const uint32_t id = HeaderSender(h);
    const auto body = ReadRecord<AnnounceRecord>(d, n);
    const auto bound = senders_.BoundId(k.first, k.second);
    const bool reopened = senders_.IsReopened(k.first, k.second);
    // What the binding refuses anyway (another id in the body, the local
    // user's id, a second id on a connection that did not reopen) and what
    // it merely confirms (the same id again) need no proof.
    const bool confirms = bound == id && !reopened;
    const bool refused = body->user.userId != id || id == me_.userId || (bound && *bound != id && !reopened);
    if (!confirms && !refused) return StartClaim(k, id, d, n);
  }
  Deliver(d, n, source);
}

void Session::SendChallenge(const std::string& ip, uint16_t port) {
  Peer& p = peers_[{ip, port}];
  p.nonces.push_back({NewProofNonce(), clock_.NowMs(), false});
  while (p.nonces.size() > kNoncesKept) p.nonces.pop_front();
  p.early.reset();  // a proof before this connect may come from the copy it replaces
  p.work = 0;
  auto r = MakeRecord<IdentityRecord>(MSG_IDENTITY, me_.userId);
  r.senderId = me_.userId;
  if (me_.key) std::memcpy(r.publicKey, me_.key->publicKey.data(), sizeof r.publicKey);
  std::memcpy(r.challenge, p.nonces.back().value.data(), sizeof r.challenge);
  SendTo(link_, r, ip, port);
}

void Session::OnIdentity(const uint8_t* d, std::size_t n, const RecordSource& source) {
  const Key k{source.ip, source.port};
  auto r = ReadRecord<IdentityRecord>(d, n);
  if (!r || r->senderId != HeaderSender(r->h)) {
    senders_.CountRefused();
    return;
  }
  Peer& p = peers_[k];
  if (p.work >= kProofWorkPerConnect) {
    senders_.CountRefused();
    return;
  }
  const uint32_t id = r->senderId;

  // The peer's challenge: signed once per nonce, for the address we see
  // it at, whoever it claims to be (its announcement may come later).
  const ProofNonce challenge = ArrayOf(r->challenge);
  auto audience = ParseIpv4(source.ip);
  if (me_.key && audience && challenge != ProofNonce{} &&
      std::find(p.answered.begin(), p.answered.end(), challenge) == p.answered.end()) {
    ++p.work;
    p.answered.push_back(challenge);
    while (p.answered.size() > kNoncesKept) p.answered.pop_front();
    auto proof = MakeRecord<IdentityRecord>(MSG_IDENTITY, me_.userId);
    proof.senderId = me_.userId;
    proof.flags = kIdentityHasProof;
    std::memcpy(proof.publicKey, me_.key->publicKey.data(), sizeof proof.publicKey);
    if (!p.nonces.empty()) std::memcpy(proof.challenge, p.nonces.back().value.data(), sizeof proof.challenge);
    std::memcpy(proof.answered, challenge.data(), sizeof proof.answered);
    const ProofSignature sig = SignIdentityProof(*me_.key, me_.userId, *audience, challenge);
    std::memcpy(proof.signature, sig.data(), sizeof proof.signature);
    SendTo(link_, proof, source.ip, source.port);
  }

  if (!(r->flags & kIdentityHasProof)) return;
  ++p.work;
  // The proof must sign a nonce we sent over this connection, lately and
  // not yet used, for our address.
  const ProofNonce answered = ArrayOf(r->answered);
  const int64_t now = clock_.NowMs();
  SentNonce* nonce = nullptr;
  for (SentNonce& x : p.nonces)
    if (x.value == answered && !x.used && now - x.atMs <= kNonceLifeMs) nonce = &x;
  auto own = ParseIpv4(me_.ipText);
  const PublicKey key = ArrayOf(r->publicKey);
  const bool valid = nonce && own && VerifyIdentityProof(key, id, *own, answered, ArrayOf(r->signature));
  if (valid) nonce->used = true;
  OnProof(k, id, key, valid);
}

void Session::OnProof(const Key& k, uint32_t id, const PublicKey& key, bool valid) {
  Peer& p = peers_[k];
  if (p.claim) {
    // A proof for another id than the connection claims is as false as a
    // forged one.
    if (!valid || id != p.claim->id) return Refuse(k, p.claim->id, IdentityRefusal::BadProof);
    if (!MayProve(id, key)) return Refuse(k, id, IdentityRefusal::WrongKey);
    return Accept(k, true);
  }
  if (!valid) {
    senders_.CountRefused();
    return;
  }
  if (senders_.BoundId(k.first, k.second) != id) {
    // Before the announcement it proves (it may travel over the other of
    // two connections that came up at once): kept for it.
    p.early.emplace(id, key);
    return;
  }
  // The bound user proves himself again over a connection that came up
  // since (both sides connected at once, a restarted copy): his later
  // announcements over it just confirm; or he proves late (listed without a
  // proof) and is marked verified.
  if (!MayProve(id, key)) return Refuse(k, id, IdentityRefusal::WrongKey);
  senders_.Confirm(k.first, k.second);
  if (!p.verified) {
    p.verified = true;
    if (hooks_.identityVerified) hooks_.identityVerified(id);
  }
}

bool Session::MayProve(uint32_t id, const PublicKey& key) {
  const auto pinned = pins_.Find(id);
  if (pinned) return *pinned == key;
  pins_.Pin(id, key);
  return true;
}

void Session::StartClaim(const Key& k, uint32_t id, const uint8_t* d, std::size_t n) {
  Peer& p = peers_[k];
  p.claim = Claim{};  // not emplace(): clang sees no default constructor of a nested struct with member initialisers here
  p.claim->id = id;
  p.claim->sinceMs = clock_.NowMs();
  p.claim->held.emplace_back(d, d + n);
  p.claim->heldBytes = n;
  if (p.early && p.early->first == id) {
    auto [earlyId, key] = *p.early;
    p.early.reset();
    OnProof(k, earlyId, key, true);
  }
}

void Session::Accept(const Key& k, bool verified) {
  Peer& p = peers_[k];
  Claim claim = std::move(*p.claim);
  p.claim.reset();
  if (auto other = senders_.ConnectionOf(claim.id); other && *other != k) {
    // The id speaks over another connection (a stale one, an impostor's, a
    // copy without keys that came first). Only a proven owner takes it
    // over; anyone else waits, as before identity keys.
    if (!verified) {
      senders_.CountRefused();
      return;
    }
    Drop(*other);
  }
  p.verified = verified;
  AppLog().Write("用户 " + std::to_string(claim.id) + " (" + k.first + ") " + (verified ? "已证明身份" : "未证明身份"), 5);
  for (const std::vector<uint8_t>& bytes : claim.held) Deliver(bytes.data(), bytes.size(), {k.first, k.second, false});
}

void Session::Drop(const Key& k) {
  if (auto id = senders_.BoundId(k.first, k.second); id && *id != me_.userId) {
    senders_.Forget(k.first, k.second);
    if (hooks_.userReplaced) hooks_.userReplaced(*id);
  }
  peers_.erase(k);
  link_.ClosePeer(k.first, k.second);
}

void Session::Refuse(const Key& k, uint32_t id, IdentityRefusal why) {
  ++identityRefusals_;
  AppLog().Write("拒绝来自 " + k.first + " 的用户 " + std::to_string(id) + ": " + IdentityRefusalName(why), 2);
  Drop(k);
  if (hooks_.identityRefused) hooks_.identityRefused(id, k.first, why);
}

void Session::Tick() {
  const int64_t now = clock_.NowMs();
  std::vector<std::pair<Key, bool>> due;  // accept (true) or refuse
  for (const auto& [k, p] : peers_) {
    if (!p.claim) continue;
    const bool pinned = pins_.Find(p.claim->id).has_value();
    const int64_t age = now - p.claim->sinceMs;
    if (!pinned && age >= kLegacyGraceMs) due.emplace_back(k, true);
    else if (pinned && age >= kProofDeadlineMs) due.emplace_back(k, false);
  }
  for (const auto& [k, accept] : due) {
    auto it = peers_.find(k);
    if (it == peers_.end() || !it->second.claim) continue;
    if (accept) Accept(k, false);
    else Refuse(k, it->second.claim->id, IdentityRefusal::NoProof);
  }
}

int64_t Session::MsUntilTick() const {
  const int64_t now = clock_.NowMs();
  int64_t next = 60000;
  for (const auto& [k, p] : peers_) {
    if (!p.claim) continue;
    const int64_t wait = pins_.Find(p.claim->id) ? kProofDeadlineMs : kLegacyGraceMs;
    next = std::min(next, std::max<int64_t>(0, p.claim->sinceMs + wait - now));
  }
  return next;
}

bool Session::ForgetPin(uint32_t userId) {
  if (!pins_.Forget(userId)) return false;
  AppLog().Write("忘记用户 " + std::to_string(userId) + " 的密钥", 4);
  link_.DiscoverPeers();
  return true;
}

void Session::BroadcastLogout() {
  SendToAll(link_, MakeRecord<HeaderOnlyRecord>(MSG_LOGOUT, me_.userId));
}

}  // namespace quorlux
