#pragma once
// A running copy's session with its peers: who the local user is, which
// user speaks over which connection (the sender binding), and the one path
// by which everything the network thread delivers reaches the features.
//
// The session announces the local user on every connection that comes up
// (in either direction) and to itself when its own pong returns, binds the
// connection on the peer's first announcement and refuses records that do
// not come from the user they name. What is left goes through the record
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

#include <cstdint>
#include <functional>
#include <string>

namespace quorlux {

inline constexpr const char* kReceiveStartedLog = "消息接收线程启动成功";
inline constexpr const char* kAppEndedLog = "应用结束";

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
};

class Session {
 public:
  Session(LocalIdentity& me, PeerLink& link);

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

 private:
  void OnPong(const std::string& ip, uint16_t port);
  void OnRecord(const NetEvent& e);
  void SendAnnounce(const std::string& ip, uint16_t port);

  LocalIdentity& me_;
  PeerLink& link_;
  SenderBinding senders_;
  RecordRegistry records_;
  SessionHooks hooks_;
};

}  // namespace quorlux
