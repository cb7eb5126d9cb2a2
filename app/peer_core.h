#pragma once
// Everything a running copy keeps about the network, wired together: the
// roster, the record dispatch, the pop-ups, and the receive loop's handling
// of what the network thread delivers. The program (windows) and the
// headless peer each own one. App thread only.

#include "base/clock.h"
#include "base/ui_port.h"
#include "files/file_transfer.h"
#include "lobby/groups.h"
#include "session/local_identity.h"
#include "transport/net_event.h"
#include "transport/peer_link.h"
#include "lobby/popups.h"
#include "session/record_handler.h"
#include "lobby/roster.h"
#include "session/sender_binding.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quorlux {

inline constexpr const char* kReceiveStartedLog = "消息接收线程启动成功";
inline constexpr const char* kAppEndedLog = "应用结束";


class PeerCore {
 public:
  PeerCore(LocalIdentity& me, PeerLink& link, UiPort& ui, const Clock& clock);

  // The lobby node, the start log entry and the first discovery ping.
  void Start();

  // The receive loop's classification of one delivered event.
  void OnNetEvent(const NetEvent& e);

  // The network part of closing that the core owns: the logout broadcast.
  void BroadcastLogout();

  Roster& roster() { return roster_; }
  Groups& groups() { return groups_; }
  Popups& popups() { return popups_; }
  RecordHandler& records() { return records_; }
  ReceiveHooks& receiveHooks() { return receiveHooks_; }
  FileTransfer& files() { return files_; }
  LocalIdentity& me() { return me_; }
  const SenderBinding& senders() const { return senders_; }

 private:
  void OnPong(const std::string& ip, uint16_t port);
  void SendAnnounce(const std::string& ip, uint16_t port);
  void RegisterRosterRecords();
  void RegisterGroupRecords();
  void RegisterOtherRecords();

  LocalIdentity& me_;
  PeerLink& link_;
  UiPort& ui_;
  const Clock& clock_;
  Roster roster_;
  Popups popups_;
  Groups groups_;
  RecordHandler records_;
  ReceiveHooks receiveHooks_;
  FileTransfer files_;
  SenderBinding senders_;
};

}  // namespace quorlux
