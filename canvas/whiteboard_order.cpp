// The one order of Whiteboard's shapes and the slot-level operations the
// board sync (board_sync.h) uses.

#include "canvas/whiteboard.h"

#include "canvas/shape_codec.h"
#include "drawing/shape_images.h"
#include "drawing/shape_text.h"

#include <limits>

namespace quorlux {

uint32_t Whiteboard::OrderStored(std::size_t slot, uint32_t clock, bool remote) {
  const ShapeList& list = store_.ShapesOf(slot);
  if (list.empty() || list.back()->order != 0) return 0;
  // Keys must rise within a slot; a record whose clock does not (a copy that
  // sends none, or a broken one) gets the next local clock instead.
  uint32_t floor = list.size() >= 2 ? ClockOf(KeyOf(*list[list.size() - 2])) : 0;
  if (clock == 0 || clock <= floor) clock = std::max(clock_, floor) + 1;
  clock_ = std::max(clock_, clock);
  Shape& shape = *list.back();
  shape.order = MakeOrderKey(clock, AuthorOf(slot));
  const bool behind = shape.order <= renderer_.RenderedThrough();
  renderer_.Invalidate(shape.order);
  // Drawn live on top of everything, it belongs under shapes already shown.
  if (remote && behind) Paint();
  return clock;
}

uint32_t Whiteboard::AuthorOf(std::size_t slot) const {
  if (slot == 0) return link_.LocalUserId();
  return slot < slotAuthor_.size() ? slotAuthor_[slot] : 0;
}

std::optional<std::size_t> Whiteboard::SlotForAuthor(uint32_t author) {
  if (author == 0) return std::nullopt;
  if (author == link_.LocalUserId()) return 0;
  for (std::size_t i = 1; i < slotAuthor_.size(); ++i)
    if (slotAuthor_[i] == author) return i;
  auto free = [&](std::size_t i) {
    return i > 0 && i < slotAuthor_.size() && slotAuthor_[i] == 0 && store_.ShapesOf(i).empty();
  };
  std::optional<std::size_t> slot = link_.SlotOf(author);
  if (!slot || !free(*slot)) {
    slot.reset();
    for (std::size_t i = 1; i < slotAuthor_.size() && !slot; ++i)
      if (free(i)) slot = i;
  }
  if (slot) slotAuthor_[*slot] = author;
  return slot;
}

void Whiteboard::ReplaceSlot(std::size_t slot, ShapeList shapes, int32_t undoDepth) {
  if (slot >= drawers_.size()) return;
  if (!shapes.empty()) ClearSplashIfShown();
  OrderKey lowest = std::numeric_limits<OrderKey>::max();
  const ShapeList& list = store_.ShapesOf(slot);
  if (slot == 0) selectedPicture_ = nullptr;
  while (!list.empty()) {
    lowest = std::min(lowest, KeyOf(*list.back()));
    store_.RemoveShapeAt(slot, list.size() - 1);
  }
  for (std::unique_ptr<Shape>& shape : shapes) {
    if (shape->serial == 0) shape->serial = NextSerial();  // shapes kept from this board keep theirs
    lowest = std::min(lowest, KeyOf(*shape));
    ObserveClock(ClockOf(shape->order));
    if (slot == 0 && shape->kind == kKindText)
      textCounter_ = std::max(textCounter_, static_cast<TextShape*>(shape.get())->textId + 1);
    store_.AppendShape(slot, std::move(shape));
  }
  drawers_[slot].undoDepth = std::clamp(undoDepth, 0, static_cast<int32_t>(list.size()));
  renderer_.Invalidate(lowest);
  // The bound live drawing keeps before each new shape, applied to the
  // whole slot at once: at most kMaxHistoryShapes shapes, and those before
  // the newest within kMaxHistoryBytes. Forgotten shapes cannot be undone.
  std::size_t drop = list.size() > kMaxHistoryShapes ? list.size() - kMaxHistoryShapes : 0;
  std::size_t bytes = store_.SlotBytes(slot);
  for (std::size_t i = 0; i < drop; ++i) bytes -= list[i]->MemoryBytes();
  while (drop + 1 < list.size() && bytes - list.back()->MemoryBytes() > kMaxHistoryBytes) bytes -= list[drop++]->MemoryBytes();
  if (drop == 0) return;
  for (std::size_t i = 0; i < drop; ++i)
    if (list[i].get() == selectedPicture_) selectedPicture_ = nullptr;
  store_.RemoveOldest(slot, drop);
  drawers_[slot].undoDepth = std::min(drawers_[slot].undoDepth, static_cast<int32_t>(list.size()));
}

void Whiteboard::FreeSlot(std::size_t slot) {
  if (slot == 0 || slot >= drawers_.size()) return;
  const ShapeList& list = store_.ShapesOf(slot);
  if (!list.empty()) renderer_.Invalidate(KeyOf(*list.front()));
  for (const auto& shape : list)
    if (shape.get() == selectedPicture_) selectedPicture_ = nullptr;
  store_.RemoveOldest(slot, list.size());
  drawers_[slot].undoDepth = 0;
  slotAuthor_[slot] = 0;
}

void Whiteboard::ClearBoard() {
  selectedPicture_ = nullptr;
  pages_.clear();
  pages_.resize(1);
  page_ = 0;
  for (std::size_t slot = 0; slot < drawers_.size(); ++slot) {
    const ShapeList& list = store_.ShapesOf(slot);
    while (!list.empty()) store_.RemoveShapeAt(slot, list.size() - 1);
    drawers_[slot].undoDepth = 0;
  }
  renderer_.InvalidateAll();
  if (!splash_) Paint();
}

}  // namespace quorlux
