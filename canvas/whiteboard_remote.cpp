// Replaying the group's drawing records in their senders' slots.

#include "canvas/whiteboard.h"

#include "base/log_file.h"
#include "drawing/shape_images.h"
#include "drawing/shape_text.h"
#include "wire/record.h"

#include <cstdlib>

namespace quorlux {

void Whiteboard::HandleRecord(const uint8_t* data, std::size_t len) {
  if (CheckRecord(data, len) != RecordCheck::Ok) return;
  // The sender is read where each record keeps it; a record from someone
  // outside the local user's group, or for a slot that does not exist
  // (yet), is ignored.
  // Each sender keeps the slot he was first given (SlotForAuthor), so that
  // his history stays his when the roster order changes.
  auto slotOf = [&](uint32_t sender) -> std::optional<std::size_t> {
    std::optional<std::size_t> slot = link_.SlotOf(sender);
    if (!slot || *slot == 0 || !link_.AcceptsDrawingFrom(sender)) return std::nullopt;
    slot = SlotForAuthor(sender);
    if (!slot || *slot == 0 || *slot >= drawers_.size()) return std::nullopt;
    return slot;
  };
  // Records that end a shape carry the author's clock in the header's
  // reserved field (0 from copies that send none).
  const uint32_t clock = ReadHeader(data).reserved;
  if (ReadHeader(data).type == MSG_BOARD_PAGE) return OnPageRecord(data, len);
  // Drawn on a page this copy does not show (a page turn crossed it): the
  // board sync mends that page when it is shown.
  if (RecordPage(ReadHeader(data)) != page_) return;
  switch (ReadHeader(data).type) {
    case MSG_DRAW_BEGIN: {
      auto r = *ReadRecord<DrawBeginRecord>(data, len);
      if (auto slot = slotOf(static_cast<uint32_t>(r.senderId))) OnPointerDown(*slot, r);
      break;
    }
    case MSG_DRAW_MOVE:
    case MSG_DRAW_END: {
      auto r = *ReadRecord<DrawPointRecord>(data, len);
      auto slot = slotOf(static_cast<uint32_t>(r.senderId));
      if (!slot) break;
      if (r.h.type == MSG_DRAW_MOVE)
        OnPointerMove(*slot, {r.x, r.y});
      else {
        OnPointerUp(*slot, {r.x, r.y});
        OrderStored(*slot, clock, true);
      }
      break;
    }
    case MSG_DRAW_RBUTTON: {
      auto r = *ReadRecord<DrawPointRecord>(data, len);
      if (auto slot = slotOf(static_cast<uint32_t>(r.senderId))) drawers_[*slot].polygonRestart = true;
      break;
    }
    case MSG_DRAW_UNDO:
    case MSG_DRAW_REDO:
    case MSG_DRAW_CLEAR: {
      auto r = *ReadRecord<DrawSenderRecord>(data, len);
      auto slot = slotOf(static_cast<uint32_t>(r.senderId));
      if (!slot) break;
      if (r.h.type == MSG_DRAW_UNDO) {
        UndoSlot(*slot);
      } else if (r.h.type == MSG_DRAW_REDO) {
        RedoSlot(*slot);
      } else {
        screen_.Clear(kWhite);
        DiscardUndone(*slot);
        store_.AddClear(NextSerial(), *slot);
        OrderStored(*slot, clock, true);
        Changed();
      }
      break;
    }
    case MSG_DRAW_STAMP: {
      auto r = *ReadRecord<DrawStampRecord>(data, len);
      if (auto slot = slotOf(static_cast<uint32_t>(r.senderId))) {
        OnStampPlaced(*slot, r);
        OrderStored(*slot, clock, true);
      }
      break;
    }
    case MSG_DRAW_PICTURE_MOVE: {
      auto r = *ReadRecord<DrawPictureMoveRecord>(data, len);
      if (auto slot = slotOf(HeaderSender(r.h))) OnPictureMoved(*slot, r);
      break;
    }
    case MSG_DRAW_TEXT: {
      auto r = *ReadRecord<TextRecord>(data, len);
      if (auto slot = slotOf(r.senderId)) OnTextCommitted(*slot, r);
      break;
    }
    default:
      break;
  }
}

void Whiteboard::OnPointerDown(std::size_t slot, const DrawBeginRecord& r) {
  ClearSplashIfShown();
  CanvasPoint doc{r.x, r.y};
  view_.GrowDocument(doc);
  DrawerState& s = drawers_[slot];
  s.penColour = r.colour & 0x00FFFFFF;
  s.lineWidth = std::clamp(r.width, 0, 1000);
  if (r.tool < 0 || r.tool > kLastTool)
    AppLog().Write("类型错误", 5);
  else
    s.tool = r.tool;
  s.penStyle = r.subType;
  if (s.tool == kToolShape) s.shapeKind = r.subType;
  if (s.tool == kToolEraser) s.eraserSizeIndex = std::clamp(r.subType, 0, 3);
  s.rubberBandCount = 0;
  ToolPress(slot, doc, false);
  Changed();
}

void Whiteboard::OnPointerMove(std::size_t slot, CanvasPoint doc) {
  view_.GrowDocument(doc);
  ToolMove(slot, doc, false);
  Changed();
}

void Whiteboard::OnPointerUp(std::size_t slot, CanvasPoint doc) {
  view_.GrowDocument(doc);
  ToolRelease(slot, doc, false);
  Changed();
}

void Whiteboard::OnStampPlaced(std::size_t slot, const DrawStampRecord& r) {
  ClearSplashIfShown();
  DrawerState& s = drawers_[slot];
  s.tool = kToolStamp;
  s.stampNumber = r.stamp;
  std::unique_ptr<RasterSurface> image = stamps_ ? stamps_(r.stamp) : nullptr;
  if (image) {
    CanvasPoint v = ToView({r.x, r.y});
    StampShape live(0, v.x, v.y, std::make_unique<RasterSurface>(*image));
    live.Draw(screen_);
  }
  DiscardUndone(slot);
  store_.AddStamp(NextSerial(), r.x, r.y, std::move(image), slot);
  Changed();
}

void Whiteboard::OnPictureMoved(std::size_t slot, const DrawPictureMoveRecord& r) {
  const ShapeList& list = store_.ShapesOf(slot);
  std::size_t live = list.size() - std::min<std::size_t>(list.size(), drawers_[slot].undoDepth);
  std::optional<std::size_t> at = store_.FindPicture(slot, r.picture, live);
  if (!at) {
    // The picture's file is still on its way: the move waits for it.
    const std::pair<uint32_t, int32_t> key{AuthorOf(slot), r.picture};
    std::erase_if(earlyMoves_, [&](const auto& m) { return m.first == key; });
    if (earlyMoves_.size() >= kMaxEarlyMoves) earlyMoves_.erase(earlyMoves_.begin());
    earlyMoves_.push_back({key, {r.x, r.y}});
    return;
  }
  auto* picture = static_cast<PictureShape*>(list[*at].get());
  picture->x = r.x;
  picture->y = r.y;
  renderer_.Invalidate(KeyOf(*picture));
  Paint();
}

void Whiteboard::OnTextCommitted(std::size_t slot, const TextRecord& r) {
  const ShapeList& list = store_.ShapesOf(slot);
  if (r.h.senderId == 1) {
    std::size_t live = list.size() - std::min<std::size_t>(list.size(), drawers_[slot].undoDepth);
    // The replaced number travels widened to 64 bits; text numbers are 16-bit.
    if (r.h.argA >= 0 && r.h.argA <= 0xFFFF) {
      if (auto at = store_.FindText(slot, static_cast<int32_t>(r.h.argA), live)) {
        renderer_.Invalidate(KeyOf(*list[*at]));
        store_.RemoveShapeAt(slot, *at);
        Paint();
      }
    }
  }
  DiscardUndone(slot);
  int32_t serial = NextSerial();
  store_.AddText(serial, r.x, r.y, r.farX, r.farY, r, slot);
  OrderStored(slot, r.h.reserved, true);
  Paint();
}

}  // namespace quorlux
