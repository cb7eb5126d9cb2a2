#pragma once
// ShapeStore: the shape store of one canvas. It keeps, per drawer slot (slot 0 is
// the local user, the others are group members in the order the roster added
// them), the ordered list of that drawer's shapes, the points of the stroke
// the drawer is making now, and the points of the patterned stroke being
// made. Shapes are only ever appended; history and text editing remove by
// position.
//
// Threads: the store has no lock. It is touched by the app thread only (local
// drawing, received operations, repaint), which serialises every access.
//
// Slot indexes come from our own code (SlotOf), so an index at or above
// SlotCount() is a programming error: the add operations then store nothing
// and return false, and the point-list accessors hand out a scratch list that
// is emptied on every such call.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "drawing/colour.h"
#include "drawing/geometry.h"
#include "drawing/shape.h"

namespace quorlux {

struct TextRecord;

using ShapeList = std::vector<std::unique_ptr<Shape>>;

class ShapeStore {
 public:
  static constexpr std::size_t kMaxSlots = 257;

  // A new store has exactly one slot, slot 0, for the local user.
  ShapeStore();
  ~ShapeStore();
  ShapeStore(const ShapeStore&) = delete;
  ShapeStore& operator=(const ShapeStore&) = delete;

  // Appends one empty slot; false (and no change) at kMaxSlots slots.
  bool AddSlot();
  std::size_t SlotCount() const { return slots_.size(); }

  // The slot's shapes in the order they were added. Empty for a bad slot.
  const ShapeList& ShapesOf(std::size_t slot) const;
  // The shape at `index` of the slot, or nullptr.
  Shape* ShapeAt(std::size_t slot, std::size_t index) const;
  // Removes and destroys the shape at `index`, shifting the later ones
  // forward. False when slot or index is out of range.
  bool RemoveShapeAt(std::size_t slot, std::size_t index);
  // Removes and destroys the slot's `count` oldest shapes (all when fewer).
  void RemoveOldest(std::size_t slot, std::size_t count);
  // What the slot's shapes hold, by Shape::MemoryBytes (0 for a bad slot).
  std::size_t SlotBytes(std::size_t slot) const { return slot < slots_.size() ? slots_[slot].bytes : 0; }

  // Position of the picture (kind 1) with `pictureId`, or of the text (kind
  // 3) with `textId`, among the first `liveCount` shapes of the slot (the
  // ones not undone); the first match from the front.
  std::optional<std::size_t> FindPicture(std::size_t slot, int32_t pictureId,
                                         std::size_t liveCount) const;
  std::optional<std::size_t> FindText(std::size_t slot, int32_t textId,
                                      std::size_t liveCount) const;

  // The points of the freehand, spray or eraser stroke the slot is drawing.
  std::vector<Point>& StrokePoints(std::size_t slot);
  // The points of the patterned stroke the slot is drawing (every slot has
  // its own list).
  std::vector<Point>& PatternPoints(std::size_t slot);

  // The image of the picture being added; AddPicture takes it.
  std::unique_ptr<RasterSurface> pictureBitmap;

  bool AddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
               int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddArrow(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
                int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial,
                    Colour colour, int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddEllipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
                  int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddCircle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial, Colour colour,
                 int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddPolygonEdge(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t serial,
                      Colour colour, int32_t width, uint32_t penStyle, std::size_t slot);

  // Copy the slot's stroke point list into the new shape; the caller empties
  // the list afterwards.
  bool AddHand(int32_t serial, Colour colour, int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddSpray(int32_t serial, Colour colour, int32_t width, uint32_t penStyle, std::size_t slot);
  bool AddEraser(int32_t serial, Colour colour, int32_t size, int32_t width, uint32_t penStyle,
                 std::size_t slot);

  bool AddFill(int32_t x, int32_t y, int32_t serial, Colour colour, std::size_t slot);

  // Hands pictureBitmap to a new picture (the holder is left empty). A
  // picture without an image is still stored, so that later moves find it;
  // it draws nothing.
  bool AddPicture(int32_t serial, std::size_t slot, int32_t pictureId, bool stretch, int32_t x,
                  int32_t y);
  // The stamp takes `image`, which may be empty (a received stamp whose file
  // is missing here): it is stored and draws nothing. On failure the image
  // is released.
  bool AddStamp(int32_t serial, int32_t x, int32_t y, std::unique_ptr<RasterSurface> image,
                std::size_t slot);
  bool AddText(int32_t serial, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               const TextRecord& record, std::size_t slot);

  // Creates the shape of patterned style `style` (4 to 18) from the slot's
  // pattern point list and then empties that list. False for a bad slot or a
  // style that is not patterned (the list is then left alone).
  bool AddPatterned(int style, int32_t serial, std::size_t slot);

  bool AddClear(int32_t serial, std::size_t slot);

  // Hands out every shape of the slot (a page put aside); the slot is left
  // empty. Empty for a bad slot.
  ShapeList TakeShapes(std::size_t slot);

  // Appends a shape made elsewhere (a slot received whole from a peer).
  bool AppendShape(std::size_t slot, std::unique_ptr<Shape> shape) { return Append(slot, std::move(shape)); }

 private:
  struct Slot {
    ShapeList shapes;
    std::vector<Point> strokePoints;
    std::vector<Point> patternPoints;
    std::size_t bytes = 0;  // sum of the shapes' MemoryBytes
  };

  bool Append(std::size_t slot, std::unique_ptr<Shape> shape);
  std::optional<std::size_t> FindKind(std::size_t slot, int32_t kind, int32_t id,
                                      std::size_t liveCount) const;

  std::vector<Slot> slots_;
  std::vector<Point> scratch_;  // handed out for a bad slot index
};

}  // namespace quorlux
