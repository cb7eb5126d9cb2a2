// Undo, redo and clear of Whiteboard: each slot's own history.

#include "canvas/whiteboard.h"

#include "drawing/shape_images.h"

#include <algorithm>

namespace quorlux {

void Whiteboard::DiscardUndone(std::size_t slot) {
  DrawerState& s = drawers_[slot];
  // Undone shapes are not drawn, so dropping them changes no pixel.
  while (s.undoDepth >= 1) {
    const ShapeList& list = store_.ShapesOf(slot);
    store_.RemoveShapeAt(slot, list.size() - static_cast<std::size_t>(s.undoDepth));
    --s.undoDepth;
  }
  // Every new shape of a slot comes right after this call.
  KeepHistoryBounded(slot);
}

void Whiteboard::KeepHistoryBounded(std::size_t slot) {
  const ShapeList& list = store_.ShapesOf(slot);
  std::size_t drop = 0;
  if (list.size() >= kMaxHistoryShapes) drop = kHistoryTrim;
  // By memory: the oldest go until the slot is under its limit again (the
  // shape about to be added may pass it; it is never dropped itself).
  std::size_t bytes = store_.SlotBytes(slot);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i >= drop && bytes <= kMaxHistoryBytes) break;
    bytes -= list[i]->MemoryBytes();
    drop = std::max(drop, i + 1);
  }
  if (drop == 0) return;
  drop = std::min(drop, list.size());
  for (std::size_t i = 0; i < drop; ++i)
    if (list[i].get() == selectedPicture_) selectedPicture_ = nullptr;
  renderer_.Invalidate(list.front()->serial);
  store_.RemoveOldest(slot, drop);
}

void Whiteboard::UndoSlot(std::size_t slot) {
  DrawerState& s = drawers_[slot];
  const ShapeList& list = store_.ShapesOf(slot);
  if (static_cast<std::size_t>(s.undoDepth) < list.size()) {
    ++s.undoDepth;
    renderer_.Invalidate(KeyOf(*list[list.size() - static_cast<std::size_t>(s.undoDepth)]));
  }
  Paint();
}

void Whiteboard::RedoSlot(std::size_t slot) {
  DrawerState& s = drawers_[slot];
  const ShapeList& list = store_.ShapesOf(slot);
  if (s.undoDepth > 0) {
    renderer_.Invalidate(KeyOf(*list[list.size() - static_cast<std::size_t>(s.undoDepth)]));
    --s.undoDepth;
  }
  Paint();
}

void Whiteboard::Undo() {
  if (!link_.MayDrawLocally()) return;  // a locked member changes no board
  if (Tool() == kToolText) {
    CommitPendingText();
    textActive_ = false;
  }
  const ShapeList& own = store_.ShapesOf(0);
  if (static_cast<std::size_t>(Slot0().undoDepth) == own.size()) return;
  // A shape the group never got is undone here only.
  if (!own[own.size() - 1 - static_cast<std::size_t>(Slot0().undoDepth)]->localOnly)
    Send(MakeDrawRecord<DrawSenderRecord>(MSG_DRAW_UNDO));
  UndoSlot(0);
}

void Whiteboard::Redo() {
  if (!link_.MayDrawLocally()) return;  // a locked member changes no board
  if (Tool() == kToolText) {
    CommitPendingText();
    textActive_ = false;
  }
  if (Slot0().undoDepth == 0) return;
  const ShapeList& own = store_.ShapesOf(0);
  if (!own[own.size() - static_cast<std::size_t>(Slot0().undoDepth)]->localOnly)
    Send(MakeDrawRecord<DrawSenderRecord>(MSG_DRAW_REDO));
  RedoSlot(0);
}

void Whiteboard::Clear() {
  if (!link_.MayDrawLocally()) return;  // a locked member changes no board
  if (Tool() == kToolText) {
    CommitPendingText();
    textActive_ = false;
  }
  CanvasClear();
}

void Whiteboard::CanvasClear() {
  auto clear = MakeDrawRecord<DrawSenderRecord>(MSG_DRAW_CLEAR);
  clear.h.reserved = clock_ + 1;
  if (!silentClear_) Send(clear);
  screen_.Clear(kWhite);
  if (!silentClear_) {
    DiscardUndone(0);
    store_.AddClear(NextSerial(), 0);
    OrderStored(0, clear.h.reserved, false);
  }
  silentClear_ = false;
  Changed();
}

void Whiteboard::ClearSplashIfShown() {
  if (!splash_) return;
  splash_ = false;
  silentClear_ = true;
  CanvasClear();
}

}  // namespace quorlux
