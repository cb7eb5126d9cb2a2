#pragma once
// The headless peer's whiteboard and chat: a canvas and a chat service
// wired to the roster, with commands that draw and chat as a user would.

#include "app/running_copy.h"
#include "canvas/picture_decoder.h"
#include "canvas/picture_sharing.h"
#include "canvas/board_autosave.h"
#include "canvas/board_sync.h"
#include "canvas/whiteboard.h"
#include "chat/chat_service.h"
#include "io.h"

#include <memory>
#include <string>

namespace quorlux::peer {

class PeerWhiteboard : public CanvasHost, public ChatBubble {
 public:
  // A canvas of `width` x `height` pixels (the view) and a chat, attached
  // to `copy`.
  PeerWhiteboard(RunningCopy& copy, UiPort& ui, int width, int height);
  // A clean exit leaves no autosaved board behind.
  ~PeerWhiteboard();

  // Runs a whiteboard or chat command; false when `name` is none of them.
  bool Handle(const std::string& name, const Json& cmd);

  // CanvasHost
  void ScreenChanged() override;
  void ScrollBarsChanged(const ScrollBarState&, const ScrollBarState&) override {}
  void CursorChanged(CanvasCursor) override {}
  // ChatBubble
  void ShowLine(const std::string& bubbleText) override;

  Whiteboard& canvas() { return canvas_; }
  PictureSharing& pictures() { return pictures_; }
  BoardSync& sync() { return *copy_.boardSync(); }

  // The board sync's and the autosave's duties; call after every batch of
  // events. The first call restores an autosaved board (`board_restored`).
  void Tick();
  // Milliseconds until Tick is due again.
  int MsUntilNextTick() const;
  // Received pictures are decoded on a worker: readable while decoded ones
  // wait, and PumpPictures places them.
  int PictureWakeFd() const { return decoder_.WakeFd(); }
  void PumpPictures() { decoder_.Pump(); }

 private:
  void OnDrawingApplied(const uint8_t* data, std::size_t len);
  void ApplyOptions(const Json& cmd);
  bool HandlePicture(const std::string& name, const Json& cmd);
  // Pages, board documents and PDF (peer_document.cpp).
  bool HandleDocument(const std::string& name, const Json& cmd);

  RunningCopy& copy_;
  MemoryTextBox textBox_;
  Whiteboard canvas_;
  ThreadedPictureDecoder decoder_;
  PictureSharing pictures_;
  ChatService chat_;
  bool watch_ = false;  // emit a `drawn` event for every applied drawing record
  uint32_t watchSender_ = 0;  // ... of this sender only (0: of everyone)
  int64_t dropUntilMs_ = 0;
  std::unique_ptr<BoardAutosave> autosave_;
  bool restoreTried_ = false;  // testing aid: incoming drawing records are dropped until then
};

}  // namespace quorlux::peer
