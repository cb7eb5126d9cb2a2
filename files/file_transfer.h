#pragma once
// Sending files to ticked users and receiving them: offers (170), replies
// (201) and break-offs (172) on the record channel, the data on a TCP
// stream per transfer (transport/file_stream.h, chunks as in
// wire/file_chunk.h), one progress dialog per transfer. The same machinery
// receives pictures that fellow group members place on the canvas, without
// asking, into "RecvFile/".
//
// App thread only. The sending stream's thread pushes the data and reports
// how far it got (FilePushed events); received chunks arrive as FileChunk
// events.

#include "base/clock.h"
#include "files/files_ui.h"
#include "files/folder_usage.h"
#include "transport/net_event.h"
#include "transport/peer_link.h"
#include "lobby/popups.h"
#include "lobby/roster.h"
#include "files/transfer_texts.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorlux {

class Session;

inline constexpr const char* kRecvFileFolder = "RecvFile";
inline constexpr int kFileOfferSeconds = 30;
inline constexpr const char* kSendingCaption = "正在向 %s 发送文件";
inline constexpr const char* kReceivingCaption = "正在接收 %s 发来的文件";
inline constexpr const char* kCannotReadFile = "无法读取文件 %s";
inline constexpr const char* kFileTooLarge = "文件 %s 超过4G，无法发送";
inline constexpr const char* kCannotWriteFile = "无法写入文件 %s";
inline constexpr const char* kFileCorrupt = "文件 %s 在传输中损坏，已删除";

// Pictures received without asking: at most this many bytes each, and the
// folder "RecvFile/" never grows beyond kRecvFileQuotaBytes through them (an
// offer that would pass it is ignored).
inline constexpr uint64_t kMaxPictureBytes = 256ull << 20;
inline constexpr uint64_t kRecvFileQuotaBytes = 1ull << 30;
// Sends waiting for the stream to one peer (pictures shared while a file
// or another picture is on its way to him).
inline constexpr std::size_t kMaxQueuedSends = 16;

// Argument A of a break-off (172): which of the sender's transfers with the
// receiver it ends. 0 (copies that do not say) ends the first transfer with
// that peer, started ones first.
inline constexpr int64_t kCancelOwnSend = 1;     // the file the sender was sending
inline constexpr int64_t kCancelOwnReceive = 2;  // the file the sender was receiving

struct FileTransferHooks {
  // An automatic offer arrived: the canvas shows its arrival marker.
  std::function<void()> arrivalMarker;
  // An automatic transfer is complete: the canvas places the picture.
  // `clock`: the author's clock for the picture (the offer's reserved
  // field; 0 from copies that send none).
  std::function<void(const std::string& path, uint32_t senderId, int64_t pictureNo, uint8_t displayFlag,
                     uint32_t clock)>
      pictureArrived;
};

class FileTransfer {
 public:
  FileTransfer(Roster& roster, PeerLink& link, FilesUi& ui, Popups& popups, const Clock& clock)
      : roster_(roster), link_(link), ui_(ui), popups_(popups), clock_(clock) {}
  ~FileTransfer();
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;

  FileTransferHooks& Hooks() { return hooks_; }

  // Registers the handlers of 170, 172 and 201 and takes the file
  // streams' events.
  void Register(Session& session);

  // "传文件": asks for a file and offers it to every ticked user.
  void OfferFile();
  // Offers the prepared picture (PreparePicture) to one fellow member
  // without asking and sends it (pictures placed on the canvas). `clock`
  // travels in the offer's reserved field (the picture's order on the
  // board). One stream runs per peer: while another file or picture is on
  // its way to him, this one waits its turn (at most kMaxQueuedSends per
  // peer), offer included. False when the data cannot be sent to him (not
  // connected, nothing prepared, too many waiting).
  bool OfferPicture(const std::string& ip, int port, int64_t pictureNo, uint8_t displayFlag, uint32_t clock = 0);
  // Makes `path` the file that "传文件" offers and sends refer to. False when
  // it is not a readable regular file of less than 4 GiB (the user was told).
  bool PrepareSendFile(const std::string& path);
  // The same for the picture the next OfferPicture calls send, to
  // `audience` members; a file offered and not yet answered keeps its own.
  bool PreparePicture(const std::string& path, std::size_t audience = 1);

  // Records and file-stream events (what Register routes here).
  void OnOffer(const uint8_t* data, std::size_t len, const std::string& ip, int port);
  void OnReply(const uint8_t* data, std::size_t len);
  void OnCancel(const uint8_t* data, std::size_t len, const std::string& ip, int port);
  void OnFileEvent(const NetEvent& e);

  // The dialog's button ("中止" / "完成") and its close box.
  void PressButton(int dialogId);
  void CloseWindow(int dialogId);

  // Runs every one-second tick of the running dialogs that is due.
  void Tick();
  std::optional<int64_t> MsUntilNextTick() const;

  // While a started dialog exists (until its button is pressed, or it is
  // broken off), incoming offers are ignored.
  bool Busy() const;
  const std::list<TransferDialog>& Dialogs() const { return dialogs_; }
  const TransferDialog* Find(int dialogId) const;
  // Percent of the current receive, 0..100.
  int ReceiveProgress() const { return receiveProgress_; }

 private:
  struct ReceiveSet {
    std::string ip;
    int port = 0;
    std::string path;      // where the file ends up
    std::string partPath;  // written while the data arrives
    std::FILE* file = nullptr;
    bool automatic = false;
    uint32_t size = 0;          // the offered size
    uint32_t partsDone = 0;
    uint32_t resumedParts = 0;  // parts that were in the part file before this transfer
    bool complete = false;      // every part written; waiting for the content check
  };

  TransferDialog& NewDialog(int64_t peerId, const std::string& name, uint32_t size, const std::string& ip,
                            int port, TransferDirection direction);
  TransferDialog* FindByPeer(int64_t peerId, TransferDirection direction);
  TransferDialog* FindDialog(int dialogId);
  void Start(TransferDialog& d);
  void TickOne(TransferDialog& d);
  void Remove(int dialogId);
  void Changed(const TransferDialog& d) { ui_.TransferChanged(d); }
  bool ReceiveInto(const std::string& path, const std::string& ip, int port, bool automatic, uint32_t size);
  int ResumedPercent() const;
  void OnVerified(const NetEvent& e);
  void DropReceiveSet();
  // Breaks off a transfer: the peer is told (when `tellPeer`) and the data
  // stops in both directions.
  void Abort(const TransferDialog& d, bool tellPeer);
  void FailReceive(const std::string& text);
  void SendCancel(const std::string& ip, int port, TransferDirection ownDirection);
  void OnAutomaticOffer(const FileOfferRecord& offer, const FriendNode& sender, const std::string& name,
                        const std::string& ip, int port);
  void SendReply(const std::string& ip, int port, bool accepted);
  void OnChunk(const NetEvent& e);

  Roster& roster_;
  PeerLink& link_;
  FilesUi& ui_;
  Popups& popups_;
  const Clock& clock_;
  FileTransferHooks hooks_;
  FolderUsage recvFolder_{kRecvFileFolder};  // the quota check's view of RecvFile/

  std::list<TransferDialog> dialogs_;
  std::map<int, int64_t> nextTickMs_;  // running dialogs' next tick
  int nextDialogId_ = 1;

  struct OutgoingFile {
    std::string path, name;
    uint32_t size = 0;
    // Offered to more than one user at once: the network may carry it to
    // all of them in one multicast transmission (they answer within a few
    // seconds of each other, a picture's members at once).
    bool toMany = false;
  };
  // A file or picture waiting for the stream to its peer to be free; a
  // picture's offer goes out when its turn comes.
  struct QueuedSend {
    OutgoingFile file;
    std::optional<FileOfferRecord> pictureOffer;
  };
  std::optional<OutgoingFile> CheckedFile(const std::string& path);
  bool StartSend(const std::string& key, const std::string& ip, int port, QueuedSend send);
  // The stream to ip:port is over: the next waiting send starts.
  void SendEnded(const std::string& ip, int port);
  // Ends the sending of the user's file to ip:port, running or waiting, or
  // with `picture`, a picture's running send.
  void StopSend(const std::string& ip, int port, bool picture);

  OutgoingFile file_;                    // the prepared file
  std::optional<OutgoingFile> picture_;  // the prepared picture
  // Peers ("ip:port") a stream is running to (true: a picture's), and what
  // waits for each.
  std::map<std::string, bool> pushing_;
  std::map<std::string, std::deque<QueuedSend>> queued_;

  std::optional<ReceiveSet> receive_;
  int receiveProgress_ = 0;
  // How far the push to each peer got: the offset of the chunk last handed
  // to the network, per "ip:port".
  std::map<std::string, uint64_t> pushOffset_;

  std::map<int, int> offerPopups_;  // dialog id -> the pop-up asking about its offer
  uint32_t autoSenderId_ = 0;
  int64_t autoPictureNo_ = 0;
  uint32_t autoClock_ = 0;
  uint8_t displayFlag_ = 0;
};

}  // namespace quorlux
