/*
 * Keeps a list of slots, at most kMaxSlots. Each slot owns an ordered shape list, a running byte
 * total, and two pending point buffers that stroke shapes copy when they are added. Every Add
 * checks the slot, builds one shape and appends it, adding that shape's MemoryBytes to the total;
 * each removal subtracts the same call's result. Out-of-range reads give an empty list, nullptr or
 * nullopt instead of failing. Points must be staged through StrokePoints or PatternPoints, and a
 * picture's image in pictureBitmap, before the matching Add call.
 */
#include "drawing/shape_store.h"

#include <algorithm>
#include <new>

#include "drawing/raster_surface.h"
#include "drawing/shape_figures.h"
#include "drawing/shape_images.h"
#include "drawing/shape_patterned.h"
#include "drawing/shape_strokes.h"
#include "drawing/shape_text.h"

namespace quorlux {

namespace {
// ShapesOf returns this for a missing slot, so callers always get a valid empty list.
const ShapeList kNoShapes;

// Builds any two-point figure in the shared constructor order, which keeps the figure Add methods
// to one line each.
template <class Figure>
std::unique_ptr<Shape> TwoPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial,
                                   Colour colour, int32_t width, uint32_t penStyle) {
  return std::make_unique<Figure>(x1, y1, x2, y2, serial, colour, width, penStyle);
}
}  // namespace

// Slot 0 exists from construction, so a new store accepts shapes before any AddSlot.
ShapeStore::ShapeStore() { slots_.emplace_back(); }
ShapeStore::~ShapeStore() = default;

bool ShapeStore::AddSlot() {
  // At the cap nothing is added and false is returned.
  if (slots_.size() >= kMaxSlots) return false;
  slots_.emplace_back();
  return true;
}

const ShapeList& ShapeStore::ShapesOf(std::size_t slot) const {
  return slot < slots_.size() ? slots_[slot].shapes : kNoShapes;
}

Shape* ShapeStore::ShapeAt(std::size_t slot, std::size_t index) const {
  if (slot >= slots_.size() || index >= slots_[slot].shapes.size()) return nullptr;
  // The shape stays owned by the slot and is destroyed when it is removed or taken.
  return slots_[slot].shapes[index].get();
}

bool ShapeStore::RemoveShapeAt(std::size_t slot, std::size_t index) {
  if (slot >= slots_.size() || index >= slots_[slot].shapes.size()) return false;
  ShapeList& list = slots_[slot].shapes;
  // The size is subtracted before the erase, while the shape still exists to report it.
  slots_[slot].bytes -= list[index]->MemoryBytes();
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

ShapeList ShapeStore::TakeShapes(std::size_t slot) {
  if (slot >= slots_.size()) return {};
  // The whole list moves to the caller. The slot is left with no shapes and a zero byte count, and
  // its pending point buffers are untouched.
  slots_[slot].bytes = 0;
  ShapeList out;
  out.swap(slots_[slot].shapes);
  return out;
}

void ShapeStore::RemoveOldest(std::size_t slot, std::size_t count) {
  if (slot >= slots_.size()) return;
  ShapeList& list = slots_[slot].shapes;
  // A count past the end removes everything instead of failing; for example, 5 on a 3-shape list
  // removes 3.
  count = std::min(count, list.size());
  for (std::size_t i = 0; i < count; ++i) slots_[slot].bytes -= list[i]->MemoryBytes();
  list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
}

// The static casts below rely on kind being kKindPicture only on a PictureShape and kKindText only
// on a TextShape. If an id repeats, the first match wins.
std::optional<std::size_t> ShapeStore::FindKind(std::size_t slot, int32_t kind, int32_t id,
                                           std::size_t liveCount) const {
  const ShapeList& list = ShapesOf(slot);
  // Only the first liveCount shapes are searched. For example, liveCount 10 on a 4-shape list
  // scans 4, and liveCount 0 finds nothing.
  const std::size_t end = liveCount < list.size() ? liveCount : list.size();
  for (std::size_t i = 0; i < end; ++i) {
    const Shape* g = list[i].get();
    if (g->kind != kind) continue;
    if (kind == kKindPicture && static_cast<const PictureShape*>(g)->pictureId == id) return i;
    if (kind == kKindText && static_cast<const TextShape*>(g)->textId == id) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> ShapeStore::FindPicture(std::size_t slot, int32_t pictureId,
                                              std::size_t liveCount) const {
  return FindKind(slot, kKindPicture, pictureId, liveCount);
}

std::optional<std::size_t> ShapeStore::FindText(std::size_t slot, int32_t textId,
                                           std::size_t liveCount) const {
  return FindKind(slot, kKindText, textId, liveCount);
}

std::vector<Point>& ShapeStore::StrokePoints(std::size_t slot) {
  if (slot < slots_.size()) return slots_[slot].strokePoints;
  // For an unknown slot, a cleared shared scratch buffer is returned. Writes to it reach no slot,
  // since every Add rejects that slot.
  scratch_.clear();
  return scratch_;
}

std::vector<Point>& ShapeStore::PatternPoints(std::size_t slot) {
  if (slot < slots_.size()) return slots_[slot].patternPoints;
  scratch_.clear();
  return scratch_;
}

bool ShapeStore::Append(std::size_t slot, std::unique_ptr<Shape> shape) {
  // A null shape or a missing slot is rejected without touching the list.
  if (slot >= slots_.size() || !shape) return false;
  // push_back gives the strong guarantee: on allocation failure the list is
  // unchanged and the shape is released by its unique_ptr.
  const std::size_t bytes = shape->MemoryBytes();
  slots_[slot].shapes.push_back(std::move(shape));
  // The size was read before the move because the unique_ptr is empty afterwards.
  slots_[slot].bytes += bytes;
  return true;
}

bool ShapeStore::AddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
                    int32_t width, uint32_t penStyle, std::size_t slot) {
  // Each figure Add checks the slot only to return before building a shape; Append would reject
  // the slot as well.
  if (slot >= slots_.size()) return false;
  return Append(slot, TwoPoint<LineShape>(x1, y1, x2, y2, serial, colour, width, penStyle));
}
bool ShapeStore::AddArrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
                     int32_t width, uint32_t penStyle, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  return Append(slot, TwoPoint<ArrowShape>(x1, y1, x2, y2, serial, colour, width, penStyle));
}
bool ShapeStore::AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial,
                         Colour colour, int32_t width, uint32_t penStyle, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  return Append(slot, TwoPoint<RectangleShape>(x1, y1, x2, y2, serial, colour, width, penStyle));
}
bool ShapeStore::AddEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial,
                       Colour colour, int32_t width, uint32_t penStyle, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  return Append(slot, TwoPoint<EllipseShape>(x1, y1, x2, y2, serial, colour, width, penStyle));
}
bool ShapeStore::AddCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
                      int32_t width, uint32_t penStyle, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  return Append(slot, TwoPoint<CircleShape>(x1, y1, x2, y2, serial, colour, width, penStyle));
}
bool ShapeStore::AddPolygonEdge(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial,
                           Colour colour, int32_t width, uint32_t penStyle, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  return Append(slot, TwoPoint<PolygonEdge>(x1, y1, x2, y2, serial, colour, width, penStyle));
}

bool ShapeStore::AddHand(int32_t serial, Colour colour, int32_t width, uint32_t penStyle,
                    std::size_t slot) {
  if (slot >= slots_.size()) return false;
  auto shape = std::make_unique<FreehandStroke>(serial, colour, width, penStyle);
  // Copies the slot's stroke buffer and, unlike AddPatterned, leaves the buffer as it was.
  shape->points = slots_[slot].strokePoints;
  return Append(slot, std::move(shape));
}

bool ShapeStore::AddSpray(int32_t serial, Colour colour, int32_t width, uint32_t penStyle,
                     std::size_t slot) {
  if (slot >= slots_.size()) return false;
  auto shape = std::make_unique<SprayStroke>(serial, colour, width, penStyle);
  shape->points = slots_[slot].strokePoints;
  return Append(slot, std::move(shape));
}

bool ShapeStore::AddEraser(int32_t serial, Colour colour, int32_t size, int32_t width,
                      uint32_t penStyle, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  auto shape = std::make_unique<EraserStroke>(serial, colour, size, width, penStyle);
  shape->points = slots_[slot].strokePoints;
  return Append(slot, std::move(shape));
}

bool ShapeStore::AddFill(int32_t x, int32_t y, int32_t serial, Colour colour, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  return Append(slot, std::make_unique<FloodFillShape>(x, y, serial, colour));
}

bool ShapeStore::AddPicture(int32_t serial, std::size_t slot, int32_t pictureId, bool stretch,
                       int32_t x, int32_t y) {
  if (slot >= slots_.size()) return false;
  // Built without an image. The constructor already sets kind to kKindPicture, so setting it again
  // below changes nothing.
  auto shape = std::make_unique<PictureShape>(serial, nullptr, stretch, x, y);
  shape->pictureId = pictureId;
  shape->kind = kKindPicture;
  // Reserve first so that taking the image is the last thing that can fail.
  ShapeList& list = slots_[slot].shapes;
  // If reserve throws, pictureBitmap still holds the image and the slot is unchanged.
  list.reserve(list.size() + 1);
  // The byte count is taken after the image is attached, so it includes the image's pixels.
  shape->image = std::move(pictureBitmap);
  slots_[slot].bytes += shape->MemoryBytes();
  // After the reserve above this push_back needs no allocation, so the bytes just added always
  // match a stored shape.
  list.push_back(std::move(shape));
  return true;
}

bool ShapeStore::AddStamp(int32_t serial, int32_t x, int32_t y, std::unique_ptr<RasterSurface> image,
                     std::size_t slot) {
  if (slot >= slots_.size()) return false;
  // The owned image becomes a shared const image, so other shapes may later share it.
  return Append(slot, std::make_unique<StampShape>(serial, x, y, std::move(image)));
}

bool ShapeStore::AddText(int32_t serial, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    const TextRecord& record, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  auto shape = std::make_unique<TextShape>(serial, x1, y1, x2, y2, record);
  // Sets the kind that FindText matches on.
  shape->kind = kKindText;
  return Append(slot, std::move(shape));
}

bool ShapeStore::AddPatterned(int style, int32_t serial, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  std::unique_ptr<PatternedShape> shape = MakePatternedShape(style, serial);
  // An unknown style fails here and leaves the pending points in place.
  if (!shape) return false;
  std::vector<Point>& pending = slots_[slot].patternPoints;
  shape->points = pending;
  if (!Append(slot, std::move(shape))) return false;
  // Pending points are cleared only once the shape is stored, so a failed append keeps them.
  pending.clear();
  return true;
}

bool ShapeStore::AddClear(int32_t serial, std::size_t slot) {
  if (slot >= slots_.size()) return false;
  // Nothing is removed here. The marker hides earlier shapes only when the slot is drawn in order.
  return Append(slot, std::make_unique<ClearMarker>(serial));
}

}  // namespace quorlux
