#pragma once
// The one composition of a running copy: the session with its peers, the
// lobby (roster, pop-ups, groups), file transfer and the links through which
// the canvas, the chat and the pictures reach the group; voice, the board
// (with its sync) and the chat join when the front end has them. The
// windowed program, the headless peer and the fuzz harness all build their
// copy here and add only their user interface.
//
// App thread only.

#include "app/group_links.h"
#include "base/clock.h"
#include "canvas/board_records.h"
#include "canvas/board_sync.h"
#include "canvas/picture_sharing.h"
#include "canvas/whiteboard.h"
#include "chat/chat_service.h"
#include "files/file_transfer.h"
#include "lobby/class_controls.h"
#include "lobby/lobby.h"
#include "session/session.h"
#include "voice/voice_engine.h"
#include "voice/voice_service.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quorlux {

// The front end's observers of what the board receives; empty ones do
// nothing.
struct BoardObservers {
  // A picture from a fellow member is on its way (the arrival marker).
  std::function<void()> pictureComing;
  // It arrived and was decoded, just before it is placed on the board
  // (app thread, after the decoder's worker, when it has one).
  std::function<void(const std::string& path, uint32_t sender, int64_t number, uint8_t display)> pictureArrived;
  // Around the drawing records (testing aids).
  DrawingRecordHooks drawing;
};

class RunningCopy {
 public:
  // `link`: the network (the ENet layer, or a fake); `running`: its running
  // flag; `clock`: the pop-ups' and transfers' time; `sessionClock`: the
  // identity check's deadlines (null: real time, also under a manual clock).
  RunningCopy(LocalIdentity& me, PeerLink& link, LobbyUi& lobbyUi, FilesUi& filesUi, const Clock& clock,
              std::function<bool()> running, const Clock* sessionClock = nullptr);
  ~RunningCopy();
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  // Voice through `engine` (which outlives the copy): channels follow the
  // group, 187 and 188 are handled.
  void AttachVoice(VoiceEngine& engine);
  // The front end's whiteboard and pictures (both outlive the copy) join the
  // group: new users get drawer slots, drawing and board-sync records reach
  // them, and pictures from fellow members are placed.
  void AttachBoard(Whiteboard& board, PictureSharing& pictures, BoardObservers observers = {});
  // Received chat lines go to `chat` (which outlives the copy).
  void AttachChat(ChatService& chat);

  // The lobby node, the start log entry and the first discovery ping.
  void Start();
  void OnNetEvent(const NetEvent& e) { session_.OnNetEvent(e); }
  // The network part of closing that the core owns: the logout broadcast.
  void BroadcastLogout() { session_.BroadcastLogout(); }

  // The board sync's duties (nothing before AttachBoard), on its own
  // monotonic clock, the classroom controls' (class_controls.h) and the
  // session's identity deadlines.
  void TickBoard();
  int64_t MsUntilBoardTick() const;
  int64_t BoardNowMs() const { return boardClock_.NowMs(); }

  Session& session() { return session_; }
  const Session& session() const { return session_; }
  LocalIdentity& me() { return session_.Me(); }
  const LocalIdentity& me() const { return session_.Me(); }
  Lobby& lobby() { return lobby_; }
  Roster& roster() { return lobby_.roster(); }
  const Roster& roster() const { return lobby_.roster(); }
  Groups& groups() { return lobby_.groups(); }
  const Groups& groups() const { return lobby_.groups(); }
  Popups& popups() { return lobby_.popups(); }
  ClassControls& classControls() { return classControls_; }
  const ClassControls& classControls() const { return classControls_; }
  FileTransfer& files() { return files_; }
  VoiceService* voice() { return voice_.get(); }
  BoardSync* boardSync() { return boardSync_.get(); }
  const BoardSync* boardSync() const { return boardSync_.get(); }

  DrawingLink& drawingLink() { return drawingLink_; }
  ChatLink& chatLink() { return chatLink_; }
  PictureLink& pictureLink() { return pictureLink_; }

 private:
  Session session_;
  Lobby lobby_;
  SteadyClock classClock_;  // the pointer's pace is real time even under a manual clock
  ClassControls classControls_;
  FileTransfer files_;
  RosterDrawingLink drawingLink_;
  RosterChatLink chatLink_;
  RosterPictureLink pictureLink_;
  SteadyClock boardClock_;
  std::unique_ptr<VoiceService> voice_;
  std::unique_ptr<BoardSync> boardSync_;
};

}  // namespace quorlux
