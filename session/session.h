#pragma once
// A running copy's session with its peers: who the local user is, which
// user speaks over which connection (the sender binding), and the one path
// by which everything the network thread delivers reaches the features.
//
// The session announces the local user on every connection that comes up
// (in either direction) and to itself when its own pong returns, binds the
// connection on the peer's first announcement and refuses records that do
// not come from the user they name.
//
// With identity checks on (LocalIdentity::checkPeers) it also challenges
// every new connection and answers the peer's challenge with a proof of the
// local user's id (1103, docs/protocol.md "Identity keys"). A peer's
// announcement, and everything after it over that connection, is held until
// the peer proves the key pinned for his id (or, an id not pinned yet, any
// key, which is then pinned). Without a proof an unpinned id is accepted
// after kLegacyGraceMs as unverified (a copy without keys), and a pinned one
// is refused after kProofDeadlineMs. A proven owner takes his id over from
// any other connection; a wrong key or a false proof is refused and its
// connection dropped. What is left goes through the record
// registry, where each feature has registered the codes it owns;
// connection events and file-stream events go to the hooks the features
// fill in.
//
// App thread only.

#include "session/local_identity.h"
#include "session/record_registry.h"
#include "session/sender_binding.h"
#include "transport/net_event.h"
#include "transport/peer_link.h"

#include "base/clock.h"
#include "session/identity_key.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlux {

inline constexpr const char* kReceiveStartedLog = "消息接收线程启动成功";
inline constexpr const char* kAppEndedLog = "应用结束";

// Why a connection's claim to a user id was refused.
enum class IdentityRefusal {
  WrongKey,  // proved a key other than the one pinned for the id
  NoProof,   // the id is pinned and no proof came within kProofDeadlineMs
  BadProof,  // a proof that does not hold (signature, id, nonce)
};
const char* IdentityRefusalName(IdentityRefusal r);  // "wrong_key", "no_proof", "bad_proof"

// Calls features fill in; an empty one does nothing.
struct SessionHooks {
  // A pong's sender could not be connected to.
  std::function<void(const std::string& ip)> connectFailed;
  // An established connection to `ip` was lost.
  std::function<void(const std::string& ip)> peerLost;
  // A restarted copy announced another id over a bound connection: the
  // user of the old id is gone.
  std::function<void(uint32_t userId)> userReplaced;
  // The file streams' events: FileChunk, FilePushed, FileSendFailed,
  // FileSendBroken, FileSendDone, FileVerified.
  std::function<void(const NetEvent&)> fileEvent;
  // The network thread hit an error (already logged); `what` says which.
  std::function<void(const std::string& what)> networkFailed;
  // A connection from `ip` claimed `userId` and was refused and dropped.
  std::function<void(uint32_t userId, const std::string& ip, IdentityRefusal why)> identityRefused;
  // A listed user's proof arrived after he was accepted without one.
  std::function<void(uint32_t userId)> identityVerified;
};

class Session {
 public:
  // An unpinned id's announcement without a proof waits this long before
  // it is accepted unverified, a pinned id's that long before it is refused.
  static constexpr int64_t kLegacyGraceMs = 2000;
  static constexpr int64_t kProofDeadlineMs = 10000;
  // Per connection: records held while its claim waits, nonces kept, and
  // challenges answered and proofs checked between two connects.
  static constexpr std::size_t kMaxHeldRecords = 256;
  static constexpr std::size_t kMaxHeldBytes = 1 << 20;
  static constexpr std::size_t kNoncesKept = 4;
  static constexpr int64_t kNonceLifeMs = 30000;
  static constexpr int kProofWorkPerConnect = 8;

  // `clock`: the identity check's deadlines (null: real time); it outlives
  // the session.
  Session(LocalIdentity& me, PeerLink& link, const Clock* clock = nullptr);

  LocalIdentity& Me() { return me_; }
  const LocalIdentity& Me() const { return me_; }
  PeerLink& Link() { return link_; }
  RecordRegistry& Records() { return records_; }
  const RecordRegistry& Records() const { return records_; }
  SenderBinding& Senders() { return senders_; }
  const SenderBinding& Senders() const { return senders_; }
  SessionHooks& Hooks() { return hooks_; }

  // The start log entry and the first discovery ping (after the features
  // are ready for the announcements that follow).
  void Start();

  // One event the network thread delivered.
  void OnNetEvent(const NetEvent& e);

  // The network part of closing: the logout broadcast.
  void BroadcastLogout();

  // The identity check's deadlines; MsUntilTick says when the next falls due.
  void Tick();
  int64_t MsUntilTick() const;

  // The pinned keys. ForgetPin drops one (a reinstalled machine) and pings,
  // so that a copy refused under that id connects again at once.
  const KnownKeys& Pins() const { return pins_; }
  KnownKeys& Pins() { return pins_; }
  bool ForgetPin(uint32_t userId);
  // Connections refused for their identity so far.
  uint64_t IdentityRefusals() const { return identityRefusals_; }
  // Whether the user bound to ip:port proved his key there.
  bool Verified(const std::string& ip, uint16_t port) const;

 private:
  using Key = std::pair<std::string, uint16_t>;
  struct SentNonce {
    ProofNonce value{};
    int64_t atMs = 0;
    bool used = false;
  };
  struct Claim {
    uint32_t id = 0;
    int64_t sinceMs = 0;
    std::vector<std::vector<uint8_t>> held;  // the announcement first
    std::size_t heldBytes = 0;
  };
  // What the identity check knows of one connection (address and port).
  struct Peer {
    std::deque<SentNonce> nonces;   // ours, newest last
    std::deque<ProofNonce> answered;  // the peer's we signed
    std::optional<Claim> claim;
    // A valid proof that came before the announcement it proves.
    std::optional<std::pair<uint32_t, PublicKey>> early;
    bool verified = false;  // the bound id proved its key here
    int work = 0;           // challenges answered and proofs checked since the last connect
  };

  void OnPong(const std::string& ip, uint16_t port);
  void OnRecord(const NetEvent& e);
  void SendAnnounce(const std::string& ip, uint16_t port);
  // Admit and dispatch, as without identity checks.
  void Deliver(const uint8_t* d, std::size_t n, RecordSource source);
  bool Checking(const RecordSource& s) const { return me_.checkPeers && !s.fromCentral; }
  void SendChallenge(const std::string& ip, uint16_t port);
  void OnIdentity(const uint8_t* d, std::size_t n, const RecordSource& source);
  // A proof of `key` for `id` that holds (or not: `valid`) arrived over `k`.
  void OnProof(const Key& k, uint32_t id, const PublicKey& key, bool valid);
  // Whether `key` is the one pinned for `id`; an unpinned id pins it.
  bool MayProve(uint32_t id, const PublicKey& key);
  void StartClaim(const Key& k, uint32_t id, const uint8_t* d, std::size_t n);
  void Accept(const Key& k, bool verified);
  void Refuse(const Key& k, uint32_t id, IdentityRefusal why);
  // Drops the binding of `k` (its user leaves the roster silently) and its connection.
  void Drop(const Key& k);

  LocalIdentity& me_;
  PeerLink& link_;
  std::unique_ptr<Clock> ownClock_;
  const Clock& clock_;
  SenderBinding senders_;
  RecordRegistry records_;
  SessionHooks hooks_;
  KnownKeys pins_;
  std::map<Key, Peer> peers_;
  uint64_t identityRefusals_ = 0;
};

}  // namespace quorlux
