#include "files/file_transfer.h"

#include "base/log_file.h"
#include "base/text_codec.h"
#include "session/session.h"
#include "wire/file_chunk.h"
#include "wire/file_stream.h"
#include "wire/msg_bodies.h"
#include "wire/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <utility>

namespace quorlux {

namespace {

std::string Key(const std::string& ip, int port) { return ip + ":" + std::to_string(port); }

std::string NamePart(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Bytes the regular files directly in `folder` take.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// `path` itself when neither it nor (with `sideFileToo`) its side file
// exists, else the first such free "name (n).ext" beside it: a received
// picture never replaces a file.
std::string FreeName(const std::string& path, bool sideFileToo) {
  auto free = [&](const std::string& p) { return !Exists(p) && !(sideFileToo && Exists(p + ".part")); };
  if (free(path)) return path;
  std::filesystem::path p(path);
  std::string stem = p.stem().string();
  std::string ext = p.extension().string();
  for (int n = 1; n < 10000; ++n) {
    std::string candidate = (p.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext)).string();
    if (free(candidate)) return candidate;
  }
  return {};
}

}  // namespace

FileTransfer::~FileTransfer() { DropReceiveSet(); }

void FileTransfer::Register(Session& session) {
  RecordRegistry& records = session.Records();
  records.Register(RecordOwner::Files, MSG_FILE_OFFER, [this](const uint8_t* d, std::size_t n, const RecordSource& s) {
    OnOffer(d, n, s.ip, s.port);
  });
  records.Register(RecordOwner::Files, MSG_FILE_REPLY, [this](const uint8_t* d, std::size_t n, const RecordSource&) { OnReply(d, n); });
  records.Register(RecordOwner::Files, MSG_FILE_CANCEL, [this](const uint8_t* d, std::size_t n, const RecordSource& s) {
    OnCancel(d, n, s.ip, s.port);
  });
  session.Hooks().fileEvent = [this](const NetEvent& e) { OnFileEvent(e); };
}

// ------------------------------------------------------------------ sending

std::optional<FileTransfer::OutgoingFile> FileTransfer::CheckedFile(const std::string& path) {
  struct stat st{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool readable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fd >= 0) ::close(fd);
  if (!readable) {
    ui_.MessageBox(Fill(kCannotReadFile, {path}), Buttons::Ok);
    return std::nullopt;
  }
  if (static_cast<uint64_t>(st.st_size) > std::numeric_limits<uint32_t>::max()) {
    ui_.MessageBox(Fill(kFileTooLarge, {NamePart(path)}), Buttons::Ok);
    return std::nullopt;
  }
  return OutgoingFile{path, NamePart(path), static_cast<uint32_t>(st.st_size)};
}

bool FileTransfer::PrepareSendFile(const std::string& path) {
  std::optional<OutgoingFile> f = CheckedFile(path);
  if (!f) return false;
  file_ = std::move(*f);
  return true;
}

bool FileTransfer::PreparePicture(const std::string& path, std::size_t audience) {
  picture_ = CheckedFile(path);
  if (picture_) picture_->toMany = audience > 1;
  return picture_.has_value();
}

bool FileTransfer::StartSend(const std::string& key, const std::string& ip, int port, QueuedSend send) {
  if (pushing_.count(key)) {
    std::deque<QueuedSend>& waiting = queued_[key];
    if (waiting.size() >= kMaxQueuedSends) return false;
    waiting.push_back(std::move(send));
    return true;
  }
  if (send.pictureOffer && !SendTo(link_, *send.pictureOffer, ip, port)) return false;
  if (!(send.file.toMany ? link_.SendFileToMany(send.file.path, send.file.size, ip, port)
                          : link_.SendFile(send.file.path, send.file.size, ip, port)))
    return false;
  pushing_[key] = send.pictureOffer.has_value();
  return true;
}

void FileTransfer::StopSend(const std::string& ip, int port, bool picture) {
  const std::string key = Key(ip, port);
  if (!picture) {
    if (auto q = queued_.find(key); q != queued_.end()) {
      auto& waiting = q->second;
      auto it = std::find_if(waiting.begin(), waiting.end(), [](const QueuedSend& s) { return !s.pictureOffer; });
      if (it != waiting.end()) {
        waiting.erase(it);
        return;
      }
    }
  }
  auto running = pushing_.find(key);
  if (running == pushing_.end() || running->second != picture) return;
  link_.StopFileSend(ip, port);
  SendEnded(ip, port);
}

void FileTransfer::SendEnded(const std::string& ip, int port) {
  const std::string key = Key(ip, port);
  pushing_.erase(key);
  auto it = queued_.find(key);
  while (it != queued_.end() && !it->second.empty()) {
    QueuedSend next = std::move(it->second.front());
    it->second.pop_front();
    if (StartSend(key, ip, port, std::move(next))) break;
    AppLog().Write("文件发送失败：对方未连接", 4);
  }
  if (it != queued_.end() && it->second.empty()) queued_.erase(it);
}

void FileTransfer::OfferFile() {
  std::optional<std::string> path = ui_.ChooseFileToSend();
  if (!path || path->empty()) return;
  if (!PrepareSendFile(*path)) return;
  // The file's digest is computed while the users decide, not after.
  if (!roster_.Selection().empty()) link_.PrepareFileSend(file_.path);
  file_.toMany = std::count_if(roster_.Selection().begin(), roster_.Selection().end(),
                               [](const FriendNode& user) { return user.port > 0; }) > 1;
  for (const FriendNode& user : roster_.Selection()) {
    if (user.port <= 0) continue;
    auto offer = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, roster_.Me().userId);
    SetField(offer.fileName, file_.name);
    offer.ask = 1;
    offer.fileSize = file_.size;
    SendTo(link_, offer, user.ip, user.port);
    NewDialog(user.userId, file_.name, file_.size, user.ip, user.port, TransferDirection::Sending);
  }
}

bool FileTransfer::OfferPicture(const std::string& ip, int port, int64_t pictureNo, uint8_t displayFlag,
                                uint32_t clock) {
  if (!picture_) return false;
  auto offer = MakeRecord<FileOfferRecord>(MSG_FILE_OFFER, roster_.Me().userId);
  offer.h.reserved = clock;
  offer.h.argA = pictureNo;
  SetField(offer.fileName, picture_->name);
  offer.displayFlag = displayFlag;
  offer.ask = 0;
  offer.fileSize = picture_->size;
  return StartSend(Key(ip, port), ip, port, {*picture_, offer});
}

void FileTransfer::OnReply(const uint8_t* data, std::size_t len) {
  auto r = ReadRecord<HeaderOnlyRecord>(data, len);
  if (!r) return;
  uint32_t replier = HeaderSender(r->h);
  TransferDialog* d = FindByPeer(replier, TransferDirection::Sending);
  if (!d || d->started) return;
  if (r->h.argA == 1) {
    Start(*d);
    if (!StartSend(Key(d->peerIp, d->peerPort), d->peerIp, d->peerPort, {file_, {}}))
      AppLog().Write("文件发送失败：对方未连接", 4);
  } else {
    Remove(d->id);
  }
}

// ------------------------------------------------------------------ receiving

void FileTransfer::OnOffer(const uint8_t* data, std::size_t len, const std::string& ip, int port) {
  if (Busy()) return;
  auto offer = ReadRecord<FileOfferRecord>(data, len);
  if (!offer) return;
  std::string name = SafeFileName(FieldUtf8(offer->fileName));
  if (name.empty()) return;
  uint32_t senderId = HeaderSender(offer->h);
  const FriendNode* sender = roster_.FindFriend(senderId);
  // Only known users may hand us files, automatic ones included.
  if (!sender) return;
  if (offer->ask == 0) {
    OnAutomaticOffer(*offer, *sender, name, ip, port);
    return;
  }
  // One offer per sender waits for the user; repeats are dropped (the
  // sender's hidden dialog waits in vain, as for an offer while busy).
  if (FindByPeer(senderId, TransferDirection::Receiving) || popups_.OpenFrom(senderId, PopupKind::FileOffer))
    return;
  displayFlag_ = offer->displayFlag;
  ui_.FlashCaption();
  uint32_t size = offer->fileSize;
  TransferDialog& d = NewDialog(senderId, name, size, ip, port, TransferDirection::Receiving);
  int dialogId = d.id;
  PopupRequest req;
  req.kind = PopupKind::FileOffer;
  req.seconds = kFileOfferSeconds;
  req.text = FileOfferQuestion(sender->name, name, size);
  req.argText = name;
  offerPopups_[dialogId] = popups_.ShowFrom(senderId, std::move(req), [this, dialogId, name, ip, port, size](PopupButton b) {
    if (!Find(dialogId)) return;
    if (b == PopupButton::Agree) {
      std::optional<std::string> path = ui_.ChooseSavePath(name);
      // The save dialog is modal: the sender may have broken off meanwhile.
      if (!Find(dialogId)) return;
      if (path && !path->empty() && ReceiveInto(*path, ip, port, false, size)) {
        SendReply(ip, port, true);
        if (TransferDialog* dlg = FindDialog(dialogId)) Start(*dlg);
        return;
      }
      SendReply(ip, port, false);
    } else if (b == PopupButton::Disagree) {
      SendReply(ip, port, false);
    }
    // Declined or left alone: the hidden dialog has nothing more to show.
    Remove(dialogId);
  });
}

void FileTransfer::OnAutomaticOffer(const FileOfferRecord& offer, const FriendNode& sender,
                                    const std::string& name, const std::string& ip, int port) {
  // Pictures come only from fellow members of the local user's group, within
  // the size and folder limits; anything else is dropped without a word.
  if (!roster_.IsFellow(sender)) return;
  if (offer.fileSize > kMaxPictureBytes) return;
  // Another sender's picture still arriving is not cut off by this one.
  if (receive_ && (receive_->ip != ip || receive_->port != port)) return;
  std::error_code ec;
  std::filesystem::create_directories(kRecvFileFolder, ec);
  if (recvFolder_.Bytes() + offer.fileSize > kRecvFileQuotaBytes) {
    AppLog().Write("共享图片超出接收目录配额，已忽略", 4);
    return;
  }
  std::string path = FreeName(std::string(kRecvFileFolder) + "/" + name, true);
  if (path.empty()) return;
  displayFlag_ = offer.displayFlag;
  autoSenderId_ = HeaderSender(offer.h);
  autoPictureNo_ = offer.h.argA;
  autoClock_ = offer.h.reserved;
  if (!ReceiveInto(path, ip, port, true, offer.fileSize)) return;
  if (hooks_.arrivalMarker) hooks_.arrivalMarker();
}

void FileTransfer::SendReply(const std::string& ip, int port, bool accepted) {
  auto reply = MakeRecord<HeaderOnlyRecord>(MSG_FILE_REPLY, roster_.Me().userId);
  reply.h.argA = accepted ? 1 : 0;
  SendTo(link_, reply, ip, port);
}

bool FileTransfer::ReceiveInto(const std::string& path, const std::string& ip, int port, bool automatic,
                               uint32_t size) {
  DropReceiveSet();
  ReceiveSet set;
  set.ip = ip;
  set.port = port;
  set.path = path;
  // The data goes to a side file first: a broken-off transfer never leaves a
  // truncated file under the chosen name, nor destroys a file it replaces.
  set.partPath = path + ".part";
  set.automatic = automatic;
  set.size = size;
  // A part left by an earlier try of the same offer (the program was
  // restarted, the link broke) is kept as far as it goes in whole chunks;
  // the sender continues after it when its own file starts with the same
  // bytes (the stream compares SHA-256 of the prefix), else from the start.
  uint32_t resume = 0;
  std::error_code ec;
  if (!automatic && std::filesystem::is_regular_file(set.partPath, ec)) {
    uint64_t held = std::filesystem::file_size(set.partPath, ec);
    if (!ec && held > 0) resume = FileResumeOffset(held, size);
  }
  set.file = std::fopen(set.partPath.c_str(), resume > 0 ? "r+b" : "wb");
  if (set.file && resume > 0 &&
      (ftruncate(fileno(set.file), resume) != 0 || std::fseek(set.file, resume, SEEK_SET) != 0)) {
    std::fclose(set.file);
    set.file = std::fopen(set.partPath.c_str(), "wb");
    resume = 0;
  }
  if (!set.file) {
    // A picture nobody asked for is not worth a box; a chosen path is.
    if (automatic) AppLog().Write(Fill(kCannotWriteFile, {path}), 2);
    else ui_.MessageBox(Fill(kCannotWriteFile, {path}), Buttons::Ok);
    return false;
  }
  set.partsDone = resume / kFileChunkBytes;
  set.resumedParts = set.partsDone;
  receive_ = std::move(set);
  receiveProgress_ = ResumedPercent();
  link_.ExpectFile(ip, port, size, receive_->partPath, resume);
  return true;
}

int FileTransfer::ResumedPercent() const {
  if (!receive_) return 0;
  return static_cast<int>(uint64_t{receive_->partsDone} * 100 / FileChunkCount(receive_->size));
}

void FileTransfer::DropReceiveSet() {
  if (!receive_) return;
  link_.ForgetFile(receive_->ip, receive_->port);
  if (receive_->file) std::fclose(receive_->file);
  std::remove(receive_->partPath.c_str());
  receive_.reset();
}

void FileTransfer::SendCancel(const std::string& ip, int port, TransferDirection ownDirection) {
  auto cancel = MakeRecord<HeaderOnlyRecord>(MSG_FILE_CANCEL, roster_.Me().userId);
  cancel.h.argA = ownDirection == TransferDirection::Sending ? kCancelOwnSend : kCancelOwnReceive;
  SendTo(link_, cancel, ip, port);
}

void FileTransfer::FailReceive(const std::string& text) {
  if (!receive_) return;
  std::string ip = receive_->ip;
  int port = receive_->port;
  bool automatic = receive_->automatic;
  DropReceiveSet();
  SendCancel(ip, port, TransferDirection::Receiving);
  for (const TransferDialog& d : dialogs_) {
    if (d.direction == TransferDirection::Receiving && d.started && d.peerIp == ip) {
      Remove(d.id);
      break;
    }
  }
  if (automatic) AppLog().Write(text, 2);
  else ui_.MessageBox(text, Buttons::Ok);
}

void FileTransfer::OnFileEvent(const NetEvent& e) {
  switch (e.kind) {
    case NetEvent::Kind::FileChunk:
      OnChunk(e);
      return;
    case NetEvent::Kind::FilePushed:
      pushOffset_[Key(e.ip, e.port)] = e.offset;
      return;
    case NetEvent::Kind::FileVerified:
      OnVerified(e);
      return;
    case NetEvent::Kind::FileSendDone:
      SendEnded(e.ip, e.port);
      return;
    case NetEvent::Kind::FileSendBroken:
      // The receiver went away (killed, unplugged): this send is over. Offered
      // again, the file continues where the receiver's part ends.
      for (const TransferDialog& d : dialogs_) {
        if (d.direction == TransferDirection::Sending && d.started && d.peerIp == e.ip && d.peerPort == e.port) {
          AppLog().Write("文件发送中断：" + e.ip, 4);
          Remove(d.id);
          break;
        }
      }
      SendEnded(e.ip, e.port);
      return;
    case NetEvent::Kind::FileSendFailed:
      for (const TransferDialog& d : dialogs_) {
        if (d.direction == TransferDirection::Sending && d.started && d.peerIp == e.ip && d.peerPort == e.port) {
          // The stream is over already: the peer is told, nothing is stopped.
          int id = d.id;
          SendCancel(d.peerIp, d.peerPort, TransferDirection::Sending);
          Remove(id);
          ui_.MessageBox(Fill(kCannotReadFile, {file_.path}), Buttons::Ok);
          break;
        }
      }
      SendEnded(e.ip, e.port);
      return;
    default:
      return;
  }
}

void FileTransfer::OnChunk(const NetEvent& e) {
  if (!receive_ || receive_->ip != e.ip || receive_->port != e.port || receive_->complete) return;
  if (e.writeFailed) {
    FailReceive(Fill(kCannotWriteFile, {receive_->path}));
    return;
  }
  // A chunk the stream has written into the part file itself comes as its
  // header alone.
  auto h = e.written ? ParseFileChunkHeader(e.data.data(), e.data.size()) : ParseFileChunk(e.data.data(), e.data.size());
  if (!h) return;
  ReceiveSet& set = *receive_;
  // The sender did not take up the resume (its file differs): start over
  // (a writing stream has emptied the part itself).
  if (h->partIndex == 0 && set.partsDone > 0) {
    if (!e.written && (ftruncate(fileno(set.file), 0) != 0 || std::fseek(set.file, 0, SEEK_SET) != 0)) {
      FailReceive(Fill(kCannotWriteFile, {set.path}));
      return;
    }
    set.partsDone = set.resumedParts = 0;
  }
  // Chunks arrive in order on one stream; anything else, or a size other
  // than the one offered, is not this transfer's data.
  if (h->partIndex != set.partsDone || set.size != h->fileSize) {
    FailReceive(Fill(kCannotWriteFile, {set.path}));
    return;
  }
  if (!e.written && h->length > 0 &&
      std::fwrite(e.data.data() + sizeof(FileChunkHeader), 1, h->length, set.file) != h->length) {
    FailReceive(Fill(kCannotWriteFile, {set.path}));
    return;
  }
  ++set.partsDone;
  // 100 % only once the content check has passed.
  receiveProgress_ = std::min(99, static_cast<int>(uint64_t{set.partsDone} * 100 / h->partTotal));
  if (set.partsDone < h->partTotal) return;
  bool ok = std::fclose(set.file) == 0;
  set.file = nullptr;
  if (!ok) {
    FailReceive(Fill(kCannotWriteFile, {set.path}));
    return;
  }
  set.complete = true;
}

void FileTransfer::OnVerified(const NetEvent& e) {
  if (!receive_ || receive_->ip != e.ip || receive_->port != e.port || !receive_->complete) return;
  ReceiveSet& set = *receive_;
  if (!e.verified) {
    AppLog().Write("文件校验失败：" + set.path, 2);
    FailReceive(Fill(kFileCorrupt, {set.path}));
    return;
  }
  if (set.automatic) {
    // The name was free when the offer came; a file may have appeared since.
    std::string path = FreeName(set.path, false);
    if (path.empty()) {
      FailReceive(Fill(kCannotWriteFile, {set.path}));
      return;
    }
    set.path = path;
  }
  std::error_code ec;
  std::filesystem::rename(set.partPath, set.path, ec);
  if (ec) {
    FailReceive(Fill(kCannotWriteFile, {set.path}));
    return;
  }
  receiveProgress_ = 100;
  bool automatic = set.automatic;
  std::string path = set.path;
  link_.ForgetFile(set.ip, set.port);
  receive_.reset();
  if (automatic && hooks_.pictureArrived) hooks_.pictureArrived(path, autoSenderId_, autoPictureNo_, displayFlag_, autoClock_);
}

// ------------------------------------------------------------------ dialogs

TransferDialog& FileTransfer::NewDialog(int64_t peerId, const std::string& name, uint32_t size,
                                        const std::string& ip, int port, TransferDirection direction) {
  TransferDialog d;
  d.id = nextDialogId_++;
  d.peerId = peerId;
  d.fileName = name;
  d.fileLabel = "文件名：" + name;
  d.size = size;
  d.peerIp = ip;
  d.peerPort = port;
  d.direction = direction;
  dialogs_.push_back(std::move(d));
  Changed(dialogs_.back());
  return dialogs_.back();
}

TransferDialog* FileTransfer::FindByPeer(int64_t peerId, TransferDirection direction) {
  for (TransferDialog& d : dialogs_)
    if (!d.closed && d.peerId == peerId && d.direction == direction) return &d;
  return nullptr;
}

const TransferDialog* FileTransfer::Find(int dialogId) const {
  for (const TransferDialog& d : dialogs_)
    if (d.id == dialogId) return &d;
  return nullptr;
}

TransferDialog* FileTransfer::FindDialog(int dialogId) {
  return const_cast<TransferDialog*>(std::as_const(*this).Find(dialogId));
}

bool FileTransfer::Busy() const {
  for (const TransferDialog& d : dialogs_)
    if (d.started && !d.closed) return true;
  return false;
}

void FileTransfer::Start(TransferDialog& d) {
  d.caption = Fill(d.direction == TransferDirection::Sending ? kSendingCaption : kReceivingCaption,
                   {roster_.NameOf(static_cast<uint32_t>(d.peerId))});
  d.started = true;
  d.running = true;
  pushOffset_.erase(Key(d.peerIp, d.peerPort));
  d.percent = d.lastPercent = d.elapsed = d.stall = 0;
  // A resumed receive shows the share it already holds from the start.
  if (d.direction == TransferDirection::Receiving) d.percent = d.lastPercent = receiveProgress_ = ResumedPercent();
  d.done = 0;
  d.buttonText = kAbortButtonText;
  nextTickMs_[d.id] = clock_.NowMs() + kTransferTickMs;
  Changed(d);
}

void FileTransfer::Tick() {
  int64_t now = clock_.NowMs();
  // One due tick at a time: a tick can end its dialog (completion, a
  // stalled transfer broken off), which changes the schedule.
  for (;;) {
    auto due = std::find_if(nextTickMs_.begin(), nextTickMs_.end(), [&](const auto& t) { return t.second <= now; });
    if (due == nextTickMs_.end()) return;
    due->second += kTransferTickMs;
    if (TransferDialog* d = FindDialog(due->first)) TickOne(*d);
  }
}

std::optional<int64_t> FileTransfer::MsUntilNextTick() const {
  std::optional<int64_t> best;
  int64_t now = clock_.NowMs();
  for (const auto& [id, due] : nextTickMs_) {
    int64_t ms = std::max<int64_t>(0, due - now);
    if (!best || ms < *best) best = ms;
  }
  return best;
}

void FileTransfer::TickOne(TransferDialog& d) {
  ++d.elapsed;
  uint64_t done = 0;
  if (d.direction == TransferDirection::Sending) {
    auto it = pushOffset_.find(Key(d.peerIp, d.peerPort));
    if (it != pushOffset_.end()) {
      done = it->second + kFileChunkBytes;
      if (done < d.size) {
        d.percent = static_cast<int>(static_cast<float>(done) / static_cast<float>(d.size) * 100.0f);
      } else {
        d.percent = 100;
        done = d.size;
      }
    }
  } else {
    d.percent = receiveProgress_;
    done = static_cast<uint64_t>(d.percent) * (d.size / 100);
    if (d.percent >= 100) done = d.size;
  }
  d.done = done;

  if (d.percent == d.lastPercent && d.percent < 100) {
    if (++d.stall >= kTransferStallTicks) {
      PressButton(d.id);
      return;
    }
  } else {
    d.lastPercent = d.percent;
    d.stall = 0;
  }

  d.sizeText = TransferSizeText(d.size, done, d.percent);
  float speed = d.elapsed > 0 ? static_cast<float>(done) / static_cast<float>(d.elapsed) : 0.0f;
  d.speedText = TransferSpeedText(speed);
  d.timeText = TransferTimeText(d.elapsed, d.size, done, speed);
  if (d.percent >= 100) {
    d.running = false;
    d.buttonText = kDoneButtonText;
    nextTickMs_.erase(d.id);
  }
  Changed(d);
}

void FileTransfer::Abort(const TransferDialog& d, bool tellPeer) {
  if (tellPeer) SendCancel(d.peerIp, d.peerPort, d.direction);
  if (d.direction == TransferDirection::Sending) {
    StopSend(d.peerIp, d.peerPort, false);
  } else if (receive_ && receive_->ip == d.peerIp && receive_->port == d.peerPort) {
    DropReceiveSet();
  }
}

void FileTransfer::PressButton(int dialogId) {
  const TransferDialog* d = Find(dialogId);
  if (!d) return;
  if (d->started && d->percent != 100) Abort(*d, true);
  Remove(dialogId);
}

void FileTransfer::CloseWindow(int dialogId) { PressButton(dialogId); }

void FileTransfer::OnCancel(const uint8_t* data, std::size_t len, const std::string& ip, int port) {
  auto r = ReadRecord<HeaderOnlyRecord>(data, len);
  if (!r) return;
  uint32_t sender = HeaderSender(r->h);
  // The peer's own direction is the opposite of ours.
  std::optional<TransferDirection> ours;
  if (r->h.argA == kCancelOwnSend) ours = TransferDirection::Receiving;
  else if (r->h.argA == kCancelOwnReceive) ours = TransferDirection::Sending;
  TransferDialog* match = nullptr;
  for (TransferDialog& d : dialogs_) {
    if (d.closed || d.peerId != sender || (ours && d.direction != *ours)) continue;
    if (!match || (d.started && !match->started)) match = &d;
  }
  if (match) {
    match->closed = true;
    Abort(*match, false);
    Remove(match->id);
    return;
  }
  // Pictures travel without a dialog: a sender breaking off ends our receive
  // of his, a receiver breaking off stops our push of ours.
  if (ours != TransferDirection::Sending && receive_ && receive_->automatic && receive_->ip == ip &&
      receive_->port == port)
    DropReceiveSet();
  if (ours == TransferDirection::Sending) StopSend(ip, port, true);
}

void FileTransfer::Remove(int dialogId) {
  nextTickMs_.erase(dialogId);
  if (auto it = offerPopups_.find(dialogId); it != offerPopups_.end()) {
    int popup = it->second;
    offerPopups_.erase(it);
    popups_.Withdraw(popup);  // a withdrawn offer takes its question along
  }
  for (auto it = dialogs_.begin(); it != dialogs_.end(); ++it) {
    if (it->id == dialogId) {
      dialogs_.erase(it);
      ui_.TransferGone(dialogId);
      return;
    }
  }
}

}  // namespace quorlux
