#pragma once
// Everything a running copy keeps about the network, wired together: the
// roster, the record dispatch, the pop-ups, and the receive loop's handling
// of what the network thread delivers. The program (windows) and the
// headless peer each own one. App thread only.

#include "base/clock.h"
#include "base/ui_port.h"
#include "net/file_transfer.h"
#include "net/groups.h"
#include "net/local_identity.h"
#include "net/net_event.h"
#include "net/peer_link.h"
#include "net/popups.h"
#include "net/record_handler.h"
#include "net/roster.h"
#include "net/sender_binding.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quorlux {

inline constexpr const char* kReceiveStartedLog = "消息接收线程启动成功";
inline constexpr const char* kAppEndedLog = "应用结束";

// Receive-loop routes other features fill in; an empty one drops the record.
struct ReceiveHooks {
  using Route = std::function<void(const uint8_t* data, std::size_t len, const RecordSource&)>;
  Route fileOffer;   // 170
  Route fileCancel;  // 172
  Route fileReply;   // 201
  Route chat;        // 150
  Route drawing;     // 151-153, 165-169, 173, 250, board sync 190-192
  Route voice;       // 187, 188
  // File-channel events: FileChunk, FilePushed, FileSendFailed.
  std::function<void(const NetEvent&)> fileData;
};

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
