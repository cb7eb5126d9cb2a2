/*
 * Assembles one running copy. The session, lobby, class controls, file transfer and the drawing,
 * chat and picture links are built together over one link, and the board, voice and chat are
 * attached afterwards. Start starts the lobby before the session. TickBoard advances the session,
 * class controls and board sync in turn, and MsUntilBoardTick says when the next of them is due.
 */
#include "app/running_copy.h"

#include <algorithm>
#include <utility>

namespace quorlux {

RunningCopy::RunningCopy(LocalIdentity& me, PeerLink& link, LobbyUi& lobbyUi, FilesUi& filesUi,
                         const Clock& clock, std::function<bool()> running, const Clock* sessionClock)
    : session_(me, link, sessionClock),
      lobby_(session_, lobbyUi, clock),
      classControls_(lobby_.roster(), lobby_.groups(), link, classClock_),
      files_(lobby_.roster(), link, filesUi, lobby_.popups(), clock),
      drawingLink_(lobby_.roster(), lobby_.groups(), classControls_, link, running),
      chatLink_(lobby_.roster(), lobby_.groups(), link, std::move(running)),
      pictureLink_(lobby_.roster(), files_) {
  // The file transfer's handlers go into the session's record table.
  files_.Register(session_);
  classControls_.Register(session_.Records());
}

RunningCopy::~RunningCopy() = default;

void RunningCopy::AttachVoice(VoiceEngine& engine) { voice_ = std::make_unique<VoiceService>(lobby_, session_, engine); }

void RunningCopy::AttachBoard(Whiteboard& board, PictureSharing& pictures, BoardObservers observers) {
  boardSync_ = std::make_unique<BoardSync>(board, drawingLink_);
  // The lambda keeps a reference to board, so board must outlive the roster hooks.
  lobby_.roster().Hooks().addDrawerSlot = [&board](uint32_t) { board.AddDrawerSlot(); };
  RegisterBoardRecords(session_.Records(), board, *boardSync_, [this] { return boardClock_.NowMs(); },
                       std::move(observers.drawing));
  FileTransferHooks& hooks = files_.Hooks();
  hooks.arrivalMarker = std::move(observers.pictureComing);
  hooks.pictureArrived = [&pictures, arrived = std::move(observers.pictureArrived)](
                             const std::string& path, uint32_t sender, int64_t number, uint8_t display,
                             uint32_t clock) {
    // The observer hears of it when the picture is about to be placed,
    // after its decode, not when the file is complete.
    std::function<void()> decoded;
    // Without an observer, decoded stays empty and OnPictureArrived gets no callback.
    if (arrived) decoded = [arrived, path, sender, number, display] { arrived(path, sender, number, display); };
    pictures.OnPictureArrived(path, sender, number, display, clock, std::move(decoded));
  };
}

void RunningCopy::AttachChat(ChatService& chat) { chat.Register(session_.Records()); }

void RunningCopy::Start() {
  lobby_.Start();
  session_.Start();
}

void RunningCopy::TickBoard() {
  session_.Tick();
  classControls_.Refresh();
  // Board sync runs only once AttachBoard has created it.
  if (boardSync_) boardSync_->Tick(boardClock_.NowMs());
}

int64_t RunningCopy::MsUntilBoardTick() const {
  // Example: with no board and the session due in 250 ms, the result is min(60000, 250) = 250.
  const int64_t board = boardSync_ ? boardSync_->MsUntilNextTick(boardClock_.NowMs()) : 60000;
  return std::min(board, session_.MsUntilTick());
}

}  // namespace quorlux
