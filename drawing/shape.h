#pragma once
// The base of every whiteboard shape. A shape is created once, when a drawing
// operation is finished, and is not edited afterwards (apart from the few
// documented normalisations and a moved picture's position). Shapes are owned
// by the store (shape_store.h) and drawn on every repaint in serial order.

#include <cstddef>
#include <cstdint>

namespace quorlux {

class RasterSurface;

// The canvas's document rectangle: origin (0, 0), `width` x `height` pixels.
// Drawing a picture larger than it may enlarge it (PictureShape); the clear marker
// paints all of it.
struct DocumentArea {
  int32_t width = 0;
  int32_t height = 0;
};

// The largest document a canvas keeps, on every copy: exactly what one
// RasterSurface can hold (the two caps are the same numbers, checked at
// compile time), so the rendered document always exists and a peer's
// coordinates can never make a copy paint white or fail to save.
inline constexpr int32_t kMaxDocumentSide = 16384;
inline constexpr int64_t kMaxDocumentPixels = int64_t(64) * 1024 * 1024;

// `area` grown to cover `width` x `height` (a side never shrinks), within
// the caps above: the width grows first, then the height takes what the
// pixel cap leaves. Every growth of a document goes through here.
DocumentArea GrownArea(DocumentArea area, int64_t width, int64_t height);

// Values of Shape::kind.
inline constexpr int32_t kKindPlain = 0;
inline constexpr int32_t kKindPicture = 1;
inline constexpr int32_t kKindText = 3;

class Shape {
 public:
  explicit Shape(int32_t serialValue, int32_t kindValue = kKindPlain)
      : serial(serialValue), kind(kindValue) {}
  virtual ~Shape() = default;
  Shape(const Shape&) = delete;
  Shape& operator=(const Shape&) = delete;

  // Renders the shape onto `surface` in document coordinates. The document
  // rectangle is the surface's own size; a growth asked for by a picture is
  // dropped (use the other overload where the document may grow).
  void Draw(RasterSurface& surface);
  // Same, with the canvas's document rectangle, which a picture may enlarge.
  void Draw(RasterSurface& surface, DocumentArea& document) { DoDraw(surface, document); }

  // About how much memory the shape holds (itself, its points, its image,
  // its text), for the history limit of the store.
  virtual std::size_t MemoryBytes() const { return kShapeBaseBytes; }
  static constexpr std::size_t kShapeBaseBytes = 64;

  int32_t serial;  // position in the canvas's global order; unique across slots
  int32_t kind;    // kKindPicture, kKindText, else kKindPlain
  // The place in the order every copy of the board draws in, set by the
  // canvas when the shape is stored (author's clock and user id); 0 until
  // then, and the serial orders.
  uint64_t order = 0;
  // Kept on this copy only (a picture too large to share): the group never
  // hears of it, so the board sync leaves it out of the slot it compares
  // and sends.
  bool localOnly = false;

 private:
  virtual void DoDraw(RasterSurface& surface, DocumentArea& document) = 0;
};

}  // namespace quorlux
