/*
 * Test doubles that record what the core does and answer it from values the test sets. FakeLink
 * implements PeerLink by logging each call into public vectors, mostly as "ip:port" strings, and
 * returns connectResult or sendFileResult where a result is needed. FakeUi implements both LobbyUi
 * and FilesUi: it stores what the core shows and answers dialogs from queues filled beforehand. A
 * test drives the core, then reads these members; Take and SentRecord let it pick apart the
 * records sent.
 */
#pragma once
// A recording network and a scripted user interface for core tests.

#include "app/startup.h"
#include "files/files_ui.h"
#include "lobby/lobby_ui.h"
#include "transport/peer_link.h"
#include "wire/msg_header.h"
#include "wire/record.h"

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorlux::test {

// A record as it arrives from the transport: its bytes and the extra byte
// every record travels with.
template <class R>
std::vector<uint8_t> ArrivingBytes(const R& r) {
  // Copies the object's in-memory bytes unchanged, so R must be a plain record layout; the zero
  // byte is appended after them.
  const auto* p = reinterpret_cast<const uint8_t*>(&r);
  std::vector<uint8_t> out(p, p + sizeof r);
  out.push_back(0);
  return out;
}

struct SentRecord {
  std::vector<uint8_t> bytes;
  std::string ip;
  int port = 0;
  bool toAll = false;
  // Both readers decode the header from the start of bytes, so bytes must hold at least a full
  // header.
  uint16_t code() const { return ReadHeader(bytes.data()).type; }
  MsgHeader header() const { return ReadHeader(bytes.data()); }
  template <class R>
  R as() const {
    // Copies exactly sizeof R bytes, so the recorded bytes must be at least that long for the type
    // asked.
    R r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
  }
};

class FakeLink : public PeerLink {
 public:
  bool SendRecord(std::span<const uint8_t> record, const std::string& ip, int port, bool toAll) override {
    // Copies the span, so the record stays readable after the caller's buffer is gone; sending
    // always reports success.
    sent.push_back({{record.begin(), record.end()}, ip, port, toAll});
    return true;
  }
  bool ConnectPeer(const std::string& ip, int port) override {
    connects.push_back(ip + ":" + std::to_string(port));
    // Every attempt is logged, and tests set connectResult to make the connection fail.
    return connectResult;
  }
  void ClosePeer(const std::string& ip, int port) override {
    closed.push_back(ip + ":" + std::to_string(port));
  }
  void DiscoverPeers() override { ++pings; }
  bool SendFile(const std::string& path, uint32_t size, const std::string& ip, int port) override {
    filePushes.push_back(path + "|" + std::to_string(size) + "|" + ip + ":" + std::to_string(port));
    return sendFileResult;
  }
  void StopFileSend(const std::string& ip, int port) override {
    fileStops.push_back(ip + ":" + std::to_string(port));
  }
  void ExpectFile(const std::string& ip, int port, uint32_t size, const std::string& partPath,
                  uint32_t resumeOffset) override {
    expectedFiles.push_back(ip + ":" + std::to_string(port) + "|" + std::to_string(size) + "|" + partPath + "|" +
                            std::to_string(resumeOffset));
  }

  std::vector<std::string> expectedFiles;  // "ip:port|size|part|resume"

  // Swapping with an empty vector returns everything in send order and clears sent, so the next
  // check sees only newer records.
  std::vector<SentRecord> Take() {
    std::vector<SentRecord> out;
    out.swap(sent);
    return out;
  }

  std::vector<SentRecord> sent;
  std::vector<std::string> connects, closed;
  bool connectResult = true;
  int pings = 0;
  std::vector<std::string> filePushes, fileStops;
  bool sendFileResult = true;
};

class FakeUi : public LobbyUi, public FilesUi {
 public:
  Answer MessageBox(std::string_view text, Buttons buttons) override {
    boxes.emplace_back(text);
    // Ok-only boxes always answer Ok; others take the next queued answer, or No once the queue is
    // empty. With answers {Yes}, two Yes/No boxes get Yes, then No.
    if (buttons == Buttons::Ok || answers.empty()) return buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void NoticesChanged(const std::vector<std::string>& newestFirst) override { notices = newestFirst; }
  void NoticeTextChanged(std::string_view text) override { noticeText = text; }
  // Popups are keyed by id, so showing the same id again replaces its request and HidePopup
  // removes it.
  void ShowPopup(int id, const PopupRequest& r) override { popups[id] = r; }
  void HidePopup(int id) override { popups.erase(id); }
  void FlashCaption() override { ++flashes; }
  void OpenLink(std::string_view link) override { opened.emplace_back(link); }
  std::optional<GroupDialogResult> GroupDialog(std::string_view preset) override {
    presets.emplace_back(preset);
    // An empty queue stands for the dialog being cancelled.
    if (dialogs.empty()) return std::nullopt;
    auto r = dialogs.front();
    dialogs.pop_front();
    return r;
  }

  std::optional<std::string> ChooseFileToSend() override { return openPath; }
  // duringSave runs before savePath is returned, so events it injects reach the core while it is
  // still waiting for the chosen path.
  std::optional<std::string> ChooseSavePath(std::string_view preset) override {
    savePresets.emplace_back(preset);
    if (duringSave) duringSave();  // what arrives while the modal dialog is open
    return savePath;
  }
  // Only each dialog's latest state is kept; gone keeps the order in which dialogs were removed.
  void TransferChanged(const TransferDialog& d) override { transfers[d.id] = d; }
  void TransferGone(int id) override {
    transfers.erase(id);
    gone.push_back(id);
  }

  std::optional<std::string> openPath, savePath;
  std::function<void()> duringSave;
  std::vector<std::string> savePresets;
  std::map<int, TransferDialog> transfers;
  std::vector<int> gone;
  std::vector<std::string> boxes;
  std::deque<Answer> answers;
  std::vector<std::string> notices;
  std::string noticeText;
  std::map<int, PopupRequest> popups;
  std::vector<std::string> opened, presets;
  std::deque<GroupDialogResult> dialogs;
  int flashes = 0;
};

// An identity for tests: id, name, address; in the lobby.
inline LocalIdentity TestIdentity(uint32_t id, const std::string& name, const std::string& ip) {
  LocalIdentity me;
  me.userId = id;
  me.displayName = name;
  me.ipText = ip;
  me.hostName = "testhost";
  // The MAC text and host name are fixed, so identities differ only by id, name and address.
  me.record = MakeUserRecord(id, name, "02-00-00-00-00-01", ip);
  return me;
}

}  // namespace quorlux::test
